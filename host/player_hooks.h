// Host observation of the player's sequencer: --trace-rows writes one line
// per row tick ("order row speed", decimal), --once presses Esc for the user
// when the song has played once through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "pc/machine.h"

namespace host {

// Decides when the first pass through a song is over: at the first row tick
// that comes back to an order position played before (the wrap at the end
// or a jump back), or when the sequencer halts. A jump to the order position
// being played is seen as its rows coming round again more often than a
// pattern loop can repeat them.
class FirstPass {
public:
    // A row tick of `orderPosition`: returns true when it ends the first
    // pass (once). Pattern loops and delays repeat rows inside one visit and
    // never end it.
    bool RowTick(int orderPosition);
    // The sequencer moved to a position: a second visit ends the pass, also
    // the visit of a one-position song that wraps onto itself.
    bool PositionEntered(int orderPosition);
    bool Halted();
    bool Over() const { return over_; }

private:
    bool Finish();
    bool Visit(int orderPosition);
    std::vector<bool> played_ = std::vector<bool>(256, false);
    int order_ = -1;
    bool over_ = false;
};

// The player's row observer, handed to it as the machine's debug observer.
class PlayerHooks : public engine::RowObserver {
public:
    // `trace`: where --trace-rows writes (nullptr: no trace).
    PlayerHooks(pc::Machine& machine, std::ostream* trace, bool once);

    void RowTick(int orderPosition, int row, int speed) override;
    void PositionEntered(int orderPosition) override;
    void SequencerHalted() override;
    bool EscPressed() const { return escPressed_; }

private:
    void PressEsc();

    pc::Machine& machine_;
    std::ostream* trace_;
    bool once_;
    FirstPass firstPass_;
    bool escPressed_ = false;
};

}  // namespace host
