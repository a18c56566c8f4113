// Host observation of the player's sequencer: --trace-rows writes one line
// per row tick ("order row speed", decimal); --once and --loop N press Esc
// for the user when the song has played N times through, at the row tick
// where it starts to repeat (the last row has sounded whole); the position
// and time for the song display; the loader's error code when a module
// cannot be loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine_state.h"
#include "pc/machine.h"

namespace host {

// Decides when a pass through a song is over: at the first row tick that
// comes back to a place the pass played (order position, row and loop
// state; RowPlace), for from there the song plays the same rows again, or
// when the sequencer halts. So a pass ends exactly where the song starts to
// repeat: at the wrap, at a jump back, and also inside a pattern loop that
// never ends, which is told apart (EndlessLoop).
class FirstPass {
public:
    // A row tick at `place`: returns true when it ends the pass (once).
    bool RowTick(const engine::RowPlace& place);
    // The sequencer moved to a position (the count of positions played).
    void PositionEntered(int orderPosition);
    bool Halted();
    bool Over() const { return over_; }
    // The pass ended inside one visit of a position: a pattern loop that
    // repeats for ever, not the song coming round.
    bool EndlessLoop() const { return endlessLoop_; }
    // Starts the next pass at the place the song came back to.
    void Restart(const engine::RowPlace& place);
    // Positions played in the pass so far, the one playing included.
    int Played() const { return playedCount_; }

private:
    bool Finish();
    void CountPosition(int orderPosition);
    // The place as one number: 8 bits of position, 6 of row, 5 of delay,
    // 6 of loop row (inside a running loop) and 4 of loop count for each
    // channel (59 bits).
    static std::uint64_t Key(const engine::RowPlace& place);
    // Each place played in this pass, with the visit of its position in
    // which it was first played.
    std::unordered_map<std::uint64_t, int> places_;
    int visit_ = 0;
    std::vector<bool> played_ = std::vector<bool>(256, false);
    int order_ = -1;
    int playedCount_ = 0;
    bool over_ = false;
    bool endlessLoop_ = false;
};

// The player's row observer, handed to it as the machine's debug observer.
class PlayerHooks : public engine::RowObserver {
public:
    // `trace`: where --trace-rows writes (nullptr: no trace). `passes`: the
    // passes after which Esc is pressed (0: never).
    PlayerHooks(pc::Machine& machine, std::ostream* trace, int passes);

    void RowReached(const engine::RowPlace& place) override;
    // A row tick without its loop state (as if no pattern loop ran).
    void RowTick(int orderPosition, int row, int speed) override;
    void PositionEntered(int orderPosition) override;
    void SequencerHalted() override;
    void ModuleLoadFailed(engine::LoadError code) override { loadError_ = code; }

    bool EscPressed() const { return escPressed_; }
    int PassesPlayed() const { return passesPlayed_; }
    // A pass ended inside a pattern loop that never ends.
    bool EndlessLoop() const { return endlessLoop_; }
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

    // Told of every pass's end: when its last row has sounded whole (the
    // time Esc is pressed after the last pass; after a halt a few ticks
    // ahead) and the passes played by then.
    using PassEnd = std::function<void(pc::Tick when, int passes)>;
    void OnPassEnd(PassEnd passEnd) { passEnd_ = std::move(passEnd); }

private:
    void PassOver(const engine::RowPlace& place);
    void PressEsc(pc::Tick when);

    pc::Machine& machine_;
    std::ostream* trace_;
    int passes_;
    FirstPass pass_;
    int passesPlayed_ = 0;
    bool endlessLoop_ = false;
    bool escPressed_ = false;
    int order_ = -1;
    int row_ = 0;
    int speed_ = 6;
    std::optional<pc::Tick> songStart_;
    std::optional<pc::Tick> escTime_;
    int loadError_ = 0;
    PassEnd passEnd_;
};

}  // namespace host
