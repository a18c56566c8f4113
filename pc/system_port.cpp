/*
 * Keeps the last byte written to the port, less the two bits that reads work out from the clock
 * and timer 2, and passes speaker changes on to the timer or the audio sink.
 */
#include "pc/system_port.h"

#include "pc/machine.h"

namespace pc {

namespace {
constexpr std::uint8_t kRefreshToggle = 0x10;
constexpr std::uint8_t kTimer2Output = 0x20;
constexpr Tick kRefreshTicks = 18;  // about 15 us
}  // namespace

SystemPort::SystemPort(Machine& machine, IoMap& io) : machine_(machine) { io.Claim(kPort, 1, this); }

std::uint8_t SystemPort::In(std::uint16_t) {
    Tick now = machine_.Now();
    std::uint8_t v = std::uint8_t(value_ & ~(kRefreshToggle | kTimer2Output));
    // Ticks 0-17 read 0, ticks 18-35 read 1, and so on.
    if ((now / kRefreshTicks) & 1) v |= kRefreshToggle;
    if (Pit::Channel2OutputAt(machine_.pit.Channel2State(), now)) v |= kTimer2Output;
    return v;
}

void SystemPort::Out(std::uint16_t, std::uint8_t value) {
    std::uint8_t old = value_;
    value_ = std::uint8_t(value & ~(kRefreshToggle | kTimer2Output));
    if ((old & kKeyboardAck) && !(value_ & kKeyboardAck)) ++acknowledges_;
    bool speakerBitsChanged = ((old ^ value_) & (kTimer2Gate | kSpeakerData)) != 0;
    // value_ is already stored, so when both speaker bits change this one notification carries
    // both.
    if ((old ^ value_) & kTimer2Gate) {
        machine_.pit.SetChannel2Gate((value_ & kTimer2Gate) != 0);  // notifies the sink itself
    } else if (speakerBitsChanged) {
        if (AudioSink* sink = machine_.GetAudioSink())
            sink->SpeakerChanged(machine_.Now(), machine_.pit.Channel2State());
    }
}

}  // namespace pc
