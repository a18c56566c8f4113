/*
 * Models the timer's down counters without ticking them: a channel keeps a count and a load time,
 * and its value or output at a given moment is worked out from the ticks elapsed since. A control
 * word other than a latch request sets access and mode and stops the channel; count bytes then
 * pass through WriteCount to LoadCount, which starts it. Channel 0 runs on the event queue's timer
 * and comes back through FireChannel0 to raise IRQ0, while channel 2 schedules nothing and reports
 * its changes to the audio sink.
 */
#include "pc/pit.h"

#include "pc/system_port.h"

namespace pc {

namespace {
constexpr std::uint8_t kModeMask = 0x0E;

std::uint8_t NormaliseMode(std::uint8_t mode) { return mode >= 6 ? std::uint8_t(mode - 4) : mode; }
}  // namespace

Pit::Pit(EventQueue& events, Pic& pic, const SystemPort& systemPort, const AudioOut& audio, IoMap& io)
    : events_(events), pic_(pic), systemPort_(systemPort), audio_(audio) {
    io.Claim(kChannel0Port, 4, this);
}

std::uint8_t Pit::In(std::uint16_t port) {
    int index = port - kChannel0Port;
    if (index == 1 || index == 3) return 0xFF;
    Counter& c = channels_[index];
    std::uint16_t value = c.latched ? c.latch : CurrentCount(index, events_.Now());
    std::uint8_t result;
    if (c.access == 1) {
        result = std::uint8_t(value);
        c.latched = false;
    } else if (c.access == 2) {
        result = std::uint8_t(value >> 8);
        c.latched = false;
    } else {
        // Without a latch each half is taken from the count at its own read. A latched value is
        // released only after the high half, so both bytes belong to one moment.
        result = c.readHigh ? std::uint8_t(value >> 8) : std::uint8_t(value);
        if (c.readHigh) c.latched = false;
        c.readHigh = !c.readHigh;
    }
    return result;
}

void Pit::Out(std::uint16_t port, std::uint8_t value) {
    int index = port - kChannel0Port;
    if (index == 1) return;
    if (index != 3) {
        WriteCount(index, value);
        return;
    }
    int channel = value >> 6;
    if (channel == 3 || channel == 1) return;  // read-back and refresh channel: not modelled
    Counter& c = channels_[channel];
    std::uint8_t access = (value >> 4) & 3;
    if (access == 0) {
        // A second latch command before the first value has been read is ignored, so the older
        // count stays.
        if (!c.latched) {
            c.latch = CurrentCount(channel, events_.Now());
            c.latched = true;
            c.readHigh = false;
        }
        return;
    }
    // A control word stops the channel until a new count arrives.
    c.access = access;
    c.mode = NormaliseMode(std::uint8_t((value & kModeMask) >> 1));
    c.counting = false;
    c.writeHigh = false;
    c.readHigh = false;
    c.latched = false;
    c.outputWhenIdle = c.mode != 0;
    if (channel == 0) {
        events_.StopTimer();
    } else {
        NotifySpeaker();
    }
}

void Pit::WriteCount(int index, std::uint8_t value) {
    Counter& c = channels_[index];
    switch (c.access) {
        case 1: LoadCount(index, value); break;
        case 2: LoadCount(index, std::uint32_t(value) << 8); break;
        default:
            if (!c.writeHigh) {
                c.pendingLow = value;
                c.writeHigh = true;
            } else {
                c.writeHigh = false;
                // Bytes A9h then 04h load 04A9h, a period of 1193 ticks.
                LoadCount(index, std::uint32_t(value) << 8 | c.pendingLow);
            }
    }
}

void Pit::LoadCount(int index, std::uint32_t count) {
    Counter& c = channels_[index];
    // This also keeps the count nonzero, which the modulo in CurrentCount and Channel2OutputAt
    // needs.
    if (count == 0) count = 65536;
    bool periodic = c.mode == 2 || c.mode == 3;
    // A running rate generator takes a new count at the end of its period.
    if (periodic && c.counting && index == 0) {
        // loadTime and the timer stay as they are; at the next firing Channel0Fired sees that the
        // timer does not match the new count and reschedules.
        c.count = count;
        return;
    }
    c.count = count;
    c.counting = true;
    c.loadTime = events_.Now();
    if (index == 0) {
        ScheduleChannel0();
    } else {
        NotifySpeaker();
    }
}

void Pit::ScheduleChannel0() {
    Counter& c = channels_[0];
    bool periodic = c.mode == 2 || c.mode == 3;
    events_.StartTimer(c.loadTime + c.count, periodic ? c.count : 0, FireChannel0, this);
}

void Pit::FireChannel0(void* pit, Tick when) { static_cast<Pit*>(pit)->Channel0Fired(when); }

Pit::ChannelView Pit::Channel(int index) const {
    const Counter& c = channels_[index];
    return ChannelView{c.mode, c.access, c.count, c.counting, c.loadTime};
}

std::uint16_t Pit::CurrentCount(int index, Tick time) const {
    const Counter& c = channels_[index];
    if (!c.counting) return std::uint16_t(c.count);
    Tick elapsed = time >= c.loadTime ? time - c.loadTime : 0;
    // Count 1000 after 2300 ticks reads 1000 - 300 = 700; a full 65536 reads as 0.
    if (c.mode == 2 || c.mode == 3) return std::uint16_t(c.count - elapsed % c.count);
    return std::uint16_t(c.count - elapsed);  // wraps like the real counter past zero
}

void Pit::SetChannel2Gate(bool gate) {
    if (gate == gate2_) return;
    gate2_ = gate;
    Counter& c = channels_[2];
    // The square wave restarts with its high half; loadTime must move before the sink gets the
    // state.
    if (gate && c.counting && c.mode == 3) c.loadTime = events_.Now();
    NotifySpeaker();
}

SpeakerState Pit::Channel2State() const {
    const Counter& c = channels_[2];
    SpeakerState s;
    s.gate = gate2_;
    // Read live from the port, so SystemPort has to store its new value before it calls
    // SetChannel2Gate.
    s.data = (systemPort_.Value() & SystemPort::kSpeakerData) != 0;
    s.mode = c.mode;
    s.count = c.count;
    s.loadTime = c.loadTime;
    s.counting = c.counting;
    s.outputWhenIdle = c.outputWhenIdle;
    return s;
}

bool Pit::Channel2OutputAt(const SpeakerState& s, Tick time) {
    if (!s.counting) return s.outputWhenIdle;
    Tick elapsed = time >= s.loadTime ? time - s.loadTime : 0;
    switch (s.mode) {
        case 0: return elapsed >= s.count;
        case 2: return !s.gate || elapsed % s.count != s.count - 1;
        // An odd count gives the extra tick to the high half: 5 is 3 ticks high, 2 low.
        case 3: return !s.gate || elapsed % s.count < (s.count + 1) / 2;
        default: return true;
    }
}

void Pit::NotifySpeaker() {
    if (AudioSink* sink = audio_.sink) sink->SpeakerChanged(events_.Now(), Channel2State());
}

}  // namespace pc
