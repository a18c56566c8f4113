#include "pc/keyboard_controller.h"

#include "pc/machine.h"

namespace pc {

namespace {
constexpr std::uint8_t kOutputFull = 0x01;
constexpr std::uint8_t kSystemFlag = 0x04;
constexpr std::uint8_t kNotInhibited = 0x10;
// One scan code byte takes about a millisecond on the keyboard's serial line.
constexpr Tick kByteTicks = kPitHz / 1000;
}  // namespace

KeyboardController::KeyboardController(Machine& machine, IoMap& io) : machine_(machine) {
    io.Claim(kDataPort, 1, this);
    io.Claim(kStatusPort, 1, this);
}

std::uint8_t KeyboardController::In(std::uint16_t port) {
    if (port == kStatusPort) {
        return std::uint8_t((outputFull_ ? kOutputFull : 0) | kSystemFlag | kNotInhibited);
    }
    if (outputFull_) {
        outputFull_ = false;
        earliestNext_ = machine_.Now() + kByteTicks;
        ScheduleNext();
    }
    return output_;
}

void KeyboardController::Out(std::uint16_t, std::uint8_t) {}

void KeyboardController::Queue(Tick arrival, std::uint8_t scanCode) {
    // Codes arrive in order: one queued for an earlier time than the last one
    // waits behind it.
    if (!queue_.empty() && arrival < queue_.back().arrival) arrival = queue_.back().arrival;
    queue_.push_back(Pending{arrival, scanCode});
    ScheduleNext();
}

void KeyboardController::ScheduleNext() {
    if (outputFull_ || queue_.empty() || eventQueued_) return;
    Tick when = std::max(queue_.front().arrival, earliestNext_);
    eventQueued_ = true;
    machine_.events.Add(when, [this](Tick t) { Deliver(t); });
}

void KeyboardController::Deliver(Tick) {
    eventQueued_ = false;
    if (outputFull_ || queue_.empty()) return;
    output_ = queue_.front().code;
    queue_.pop_front();
    outputFull_ = true;
    machine_.RaiseIrq(1);
}

}  // namespace pc
