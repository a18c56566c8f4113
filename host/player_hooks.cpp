/*
 * Feeds the sequencer's row ticks, position changes and halt to FirstPass; the event that ends the
 * first pass queues Esc on the machine's keyboard if once_ is set. Row ticks are traced even after
 * that.
 */
#include "host/player_hooks.h"

#include <ostream>

#include "host/key_script.h"

namespace host {
namespace {

constexpr std::uint8_t kEscMake = 0x01;
constexpr std::uint8_t kEscBreak = 0x81;

}  // namespace

// True on the first call only, so the end is reported once.
bool FirstPass::Finish() {
    if (over_) return false;
    over_ = true;
    return true;
}

bool FirstPass::Visit(int orderPosition) {
    // The mask keeps the index within played_'s 256 entries: 256 becomes 0.
    const auto order = std::size_t(orderPosition & 0xFF);
    if (played_[order]) return Finish();
    played_[order] = true;
    order_ = int(order);
    return false;
}

bool FirstPass::RowTick(int orderPosition) {
    if (over_) return false;
    // The song's first position is never "entered": its first row tells it.
    if ((orderPosition & 0xFF) != order_) return Visit(orderPosition);
    // Rows of the position in order_, even one PositionEntered just marked, are no second visit.
    return false;
}

bool FirstPass::PositionEntered(int orderPosition) {
    if (over_) return false;
    return Visit(orderPosition);
}

bool FirstPass::Halted() { return Finish(); }

PlayerHooks::PlayerHooks(pc::Machine& machine, std::ostream* trace, bool once)
    : machine_(machine), trace_(trace), once_(once) {}

void PlayerHooks::RowTick(int orderPosition, int row, int speed) {
    if (trace_) *trace_ << orderPosition << ' ' << row << ' ' << speed << '\n';
    if (firstPass_.RowTick(orderPosition) && once_) PressEsc();
}

void PlayerHooks::PositionEntered(int orderPosition) {
    if (firstPass_.PositionEntered(orderPosition) && once_) PressEsc();
}

void PlayerHooks::SequencerHalted() {
    if (firstPass_.Halted() && once_) PressEsc();
}

void PlayerHooks::PressEsc() {
    if (escPressed_) return;
    escPressed_ = true;
    const pc::Tick now = machine_.Now();
    machine_.keyboard.Queue(now, kEscMake);
    // Stamped kKeyHoldTicks after the make, from the same `now`.
    machine_.keyboard.Queue(now + kKeyHoldTicks, kEscBreak);
}

}  // namespace host
