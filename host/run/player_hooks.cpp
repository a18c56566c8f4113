#include "host/run/player_hooks.h"

#include <ostream>

#include "engine/engine.h"
#include "host/run/key_script.h"

namespace host {
namespace {

constexpr std::uint8_t kEscMake = 0x01;
constexpr std::uint8_t kEscBreak = 0x81;
// The player's sequencer ticks once every samplesPerTick timer interrupts.
constexpr pc::Tick kInterruptsPerSequencerTick = engine::Engine::kSamplesPerTick;

}  // namespace

bool FirstPass::Finish() {
    if (over_) return false;
    over_ = true;
    return true;
}

std::uint64_t FirstPass::Key(const engine::RowPlace& place) {
    std::uint64_t key = std::uint64_t(place.orderPosition & 0xFF) << 6 | std::uint64_t(place.row & 0x3F);
    key = key << 5 | (place.patternDelayCount & 0x1Fu);
    for (std::size_t c = 0; c < place.loopRow.size(); ++c) {
        // A loop row counts only inside a running loop: outside one, the
        // next E60 sets it anew, and a row the song left behind would make
        // its second time round look new.
        const unsigned loopRow = place.loopCount[c] != 0 ? place.loopRow[c] & 0x3Fu : 0;
        key = key << 10 | std::uint64_t(loopRow) << 4 | (place.loopCount[c] & 0x0Fu);
    }
    return key;
}

void FirstPass::CountPosition(int orderPosition) {
    const auto order = std::size_t(orderPosition & 0xFF);
    order_ = int(order);
    if (played_[order]) return;
    played_[order] = true;
    ++playedCount_;
}

bool FirstPass::RowTick(const engine::RowPlace& place) {
    if (over_) return false;
    // The song's first position is never "entered": its first row tells it.
    if ((place.orderPosition & 0xFF) != order_) {
        ++visit_;
        CountPosition(place.orderPosition);
    }
    const auto [seen, first] = places_.try_emplace(Key(place), visit_);
    if (first) return false;
    endlessLoop_ = seen->second == visit_;
    return Finish();
}

void FirstPass::PositionEntered(int orderPosition) {
    if (over_) return;
    // A new visit, also of the position playing (a jump onto itself).
    ++visit_;
    CountPosition(orderPosition);
}

bool FirstPass::Halted() { return Finish(); }

void FirstPass::Restart(const engine::RowPlace& place) {
    places_.clear();
    played_.assign(played_.size(), false);
    playedCount_ = 0;
    over_ = false;
    endlessLoop_ = false;
    order_ = -1;
    RowTick(place);
}

PlayerHooks::PlayerHooks(pc::Machine& machine, std::ostream* trace, int passes)
    : machine_(machine), trace_(trace), passes_(passes) {}

void PlayerHooks::RowTick(int orderPosition, int row, int speed) {
    RowReached(engine::RowPlace{orderPosition, row, speed, 0, {}, {}});
}

void PlayerHooks::RowReached(const engine::RowPlace& place) {
    if (trace_) *trace_ << place.orderPosition << ' ' << place.row << ' ' << place.speed << '\n';
    if (!songStart_) songStart_ = machine_.Now();
    order_ = place.orderPosition;
    row_ = place.row;
    speed_ = place.speed;
    if (pass_.RowTick(place)) PassOver(place);
}

void PlayerHooks::PositionEntered(int orderPosition) { pass_.PositionEntered(orderPosition); }

void PlayerHooks::SequencerHalted() {
    if (!pass_.Halted()) return;
    ++passesPlayed_;
    // No row comes after a halt: the last one is given its ticks of time.
    const std::uint32_t period = machine_.pit.Channel0Period();
    const pc::Tick tick = pc::Tick(period == 0 ? 65536 : period) * kInterruptsPerSequencerTick;
    const pc::Tick end = machine_.Now() + pc::Tick(speed_) * tick;
    // No pass follows a halt: the passes asked for end here.
    if (passes_ > 0) PressEsc(end);
    if (passEnd_) passEnd_(end, passesPlayed_);
}

// The row tick at `place` starts the song's repeat: the last row of the pass
// has sounded for all its ticks.
void PlayerHooks::PassOver(const engine::RowPlace& place) {
    ++passesPlayed_;
    if (pass_.EndlessLoop()) endlessLoop_ = true;
    if (passes_ <= 0 || passesPlayed_ < passes_) {
        pass_.Restart(place);
    } else {
        PressEsc(machine_.Now());
    }
    if (passEnd_) passEnd_(machine_.Now(), passesPlayed_);
}

void PlayerHooks::PressEsc(pc::Tick when) {
    if (escPressed_) return;
    escPressed_ = true;
    escTime_ = when;
    machine_.keyboard.Queue(when, kEscMake);
    machine_.keyboard.Queue(when + kKeyHoldTicks, kEscBreak);
}

}  // namespace host
