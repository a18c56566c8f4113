#include "host/run/player_hooks.h"

#include <ostream>

#include "host/run/key_script.h"

namespace host {
namespace {

constexpr std::uint8_t kEscMake = 0x01;
constexpr std::uint8_t kEscBreak = 0x81;
// The player's sequencer ticks once every 244 timer interrupts.
constexpr pc::Tick kInterruptsPerSequencerTick = 244;

}  // namespace

bool FirstPass::Finish() {
    if (over_) return false;
    over_ = true;
    return true;
}

bool FirstPass::Visit(int orderPosition) {
    const auto order = std::size_t(orderPosition & 0xFF);
    if (played_[order]) return Finish();
    played_[order] = true;
    ++playedCount_;
    order_ = int(order);
    return false;
}

bool FirstPass::RowTick(int orderPosition) {
    if (over_) return false;
    // The song's first position is never "entered": its first row tells it.
    if ((orderPosition & 0xFF) != order_) return Visit(orderPosition);
    return false;
}

bool FirstPass::PositionEntered(int orderPosition) {
    if (over_) return false;
    return Visit(orderPosition);
}

bool FirstPass::Halted() { return Finish(); }

void FirstPass::Restart(int orderPosition) {
    played_.assign(played_.size(), false);
    playedCount_ = 0;
    over_ = false;
    order_ = -1;
    Visit(orderPosition);
}

PlayerHooks::PlayerHooks(pc::Machine& machine, std::ostream* trace, int passes)
    : machine_(machine), trace_(trace), passes_(passes) {}

void PlayerHooks::RowTick(int orderPosition, int row, int speed) {
    if (trace_) *trace_ << orderPosition << ' ' << row << ' ' << speed << '\n';
    if (!songStart_) songStart_ = machine_.Now();
    order_ = orderPosition;
    row_ = row;
    speed_ = speed;
    // This tick starts the row after the last one of the pass: the last row
    // has sounded for all its ticks.
    if (escPending_) {
        escPending_ = false;
        PressEsc(machine_.Now());
    }
    if (pass_.RowTick(orderPosition)) PassOver(true);
}

void PlayerHooks::PositionEntered(int orderPosition) {
    // Reported as the last row of a position is read, before it sounds.
    if (pass_.PositionEntered(orderPosition)) {
        PassOver(false);
        pass_.Restart(orderPosition);
    }
}

void PlayerHooks::SequencerHalted() {
    if (!pass_.Halted()) return;
    ++passesPlayed_;
    if (passes_ <= 0 || escPressed_) return;
    // No row comes after a halt: the last one is given its ticks of time.
    const std::uint32_t period = machine_.pit.Channel0Period();
    const pc::Tick tick = pc::Tick(period == 0 ? 65536 : period) * kInterruptsPerSequencerTick;
    PressEsc(machine_.Now() + pc::Tick(speed_) * tick);
}

void PlayerHooks::PassOver(bool atRowTick) {
    ++passesPlayed_;
    if (passes_ <= 0 || passesPlayed_ < passes_) {
        if (atRowTick) pass_.Restart(order_);
        return;
    }
    if (atRowTick) {
        PressEsc(machine_.Now());
    } else {
        escPending_ = true;
    }
}

void PlayerHooks::PressEsc(pc::Tick when) {
    if (escPressed_) return;
    escPressed_ = true;
    escTime_ = when;
    machine_.keyboard.Queue(when, kEscMake);
    machine_.keyboard.Queue(when + kKeyHoldTicks, kEscBreak);
}

}  // namespace host
