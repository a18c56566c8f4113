// Host observation of the player's sequencer: --trace-rows writes one line
// per row tick ("order row speed", decimal); --once and --loop N press Esc
// for the user when the song has played N times through, once the last row
// has sounded whole; the position and time for the song display; the
// loader's error code when a module cannot be loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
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
    // Starts the next pass at the position the song came back to.
    void Restart(int orderPosition);
    // Positions played in the pass so far, the one playing included.
    int Played() const { return playedCount_; }

private:
    bool Finish();
    bool Visit(int orderPosition);
    std::vector<bool> played_ = std::vector<bool>(256, false);
    int order_ = -1;
    int playedCount_ = 0;
    bool over_ = false;
};

// The player's row observer, handed to it as the machine's debug observer.
class PlayerHooks : public engine::RowObserver {
public:
    // `trace`: where --trace-rows writes (nullptr: no trace). `passes`: the
    // passes after which Esc is pressed (0: never).
    PlayerHooks(pc::Machine& machine, std::ostream* trace, int passes);

    void RowTick(int orderPosition, int row, int speed) override;
    void PositionEntered(int orderPosition) override;
    void SequencerHalted() override;
    void ModuleLoadFailed(engine::LoadError code) override { loadError_ = code; }

    bool EscPressed() const { return escPressed_; }
    int PassesPlayed() const { return passesPlayed_; }
    // Positions played in the pass under way, the one playing included (a
    // recording's progress).
    int PositionsPlayed() const { return pass_.Played(); }
    // The position playing, or -1 before the first row.
    int OrderPosition() const { return order_; }
    int Row() const { return row_; }
    // Virtual time of the first row (the song's start), if it came.
    std::optional<pc::Tick> SongStart() const { return songStart_; }
    // When the host pressed Esc for the user, if it did.
    std::optional<pc::Tick> EscTime() const { return escTime_; }
    // The loader's error code of a failed load, or 0.
    int LoadError() const { return loadError_; }

private:
    void PassOver(bool atRowTick);
    void PressEsc(pc::Tick when);

    pc::Machine& machine_;
    std::ostream* trace_;
    int passes_;
    FirstPass pass_;
    int passesPlayed_ = 0;
    bool escPending_ = false;  // at the next row tick: the last row has sounded
    bool escPressed_ = false;
    int order_ = -1;
    int row_ = 0;
    int speed_ = 6;
    std::optional<pc::Tick> songStart_;
    std::optional<pc::Tick> escTime_;
    int loadError_ = 0;
};

}  // namespace host
