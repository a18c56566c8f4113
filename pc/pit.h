// 8253/8254 programmable interval timer, input clock 1193182 Hz.
//
//   40h: channel 0 counter (IRQ0), 41h: channel 1 (DRAM refresh, not
//   modelled: reads FFh after latching), 42h: channel 2 (speaker),
//   43h: control word, write only.
//
// Control word: bits 7-6 channel (0, 1, 2; 3 = read-back, ignored), bits 5-4
// access (0 = latch count, 1 = low byte, 2 = high byte, 3 = low then high),
// bits 3-1 mode (0..5; 6 and 7 alias 2 and 3), bit 0 BCD (accepted, counted
// as binary). A count of 0 means 65536.
//
// Channel 0 in mode 2 or 3 raises IRQ0 once per period (1193182 / count per
// second), the first time one period after the count was written; in mode 0
// it raises IRQ0 once when the count runs out. Channel 2's output goes to the
// speaker through port 61h (gate = bit 0); in mode 0 the output goes low when
// a count is written and high when it runs out, in mode 3 it is a square wave.
#pragma once

#include <array>
#include <cstdint>

#include "pc/audio_sink.h"
#include "pc/event_queue.h"
#include "pc/io_map.h"
#include "pc/pic.h"

namespace pc {

class SystemPort;

class Pit : public PortDevice {
public:
    static constexpr std::uint16_t kChannel0Port = 0x40;
    static constexpr std::uint16_t kChannel2Port = 0x42;
    static constexpr std::uint16_t kControlPort = 0x43;

    // `systemPort` gives the speaker's data bit; it may be constructed after
    // the timer.
    Pit(EventQueue& events, Pic& pic, const SystemPort& systemPort, const AudioOut& audio, IoMap& io);

    std::uint8_t In(std::uint16_t port) override;
    void Out(std::uint16_t port, std::uint8_t value) override;

    struct ChannelView {
        std::uint8_t mode = 0;
        std::uint8_t access = 3;
        std::uint32_t count = 65536;  // reload value, 1..65536
        bool counting = false;
        Tick loadTime = 0;
    };
    ChannelView Channel(int index) const;
    // Ticks between two IRQ0 requests while channel 0 runs periodically.
    std::uint32_t Channel0Period() const { return channels_[0].count; }
    // The counter's value as a latch would read it at `time`.
    std::uint16_t CurrentCount(int index, Tick time) const;

    // Channel 2 gate from port 61h bit 0: a rising edge restarts modes 1 and 5
    // and (re)starts mode 3 counting; a low gate stops counting.
    void SetChannel2Gate(bool gate);
    SpeakerState Channel2State() const;
    // The channel-2 output level at `time` for a given state (pure function).
    static bool Channel2OutputAt(const SpeakerState& state, Tick time);

    // Channel 0's output edge, the event queue's timer function: raises
    // IRQ0. The machine's waits call it directly when the timer is this one.
    static void FireChannel0(void* pit, Tick when);
    [[gnu::always_inline]] void Channel0Fired(Tick when) {
        Counter& c = channels_[0];
        pic_.Raise(0);
        if (c.mode == 2 || c.mode == 3) {
            c.loadTime = when;
            // A count written while running takes over from this period on.
            if (events_.TimerNext() != when + c.count) [[unlikely]]
                ScheduleChannel0();
        }
    }
    // True while channel 0 runs as a rate generator whose period is the
    // queue's timer period: each firing then only stamps its time and
    // raises IRQ0 (the machine's timer lane does that itself).
    bool Channel0Steady(Tick period) const {
        const Counter& c = channels_[0];
        return (c.mode == 2 || c.mode == 3) && c.count == period;
    }
    void StampChannel0(Tick when) { channels_[0].loadTime = when; }

private:
    struct Counter {
        std::uint8_t mode = 3;
        std::uint8_t access = 3;
        std::uint32_t count = 65536;
        bool counting = false;
        Tick loadTime = 0;
        bool writeHigh = false;  // next byte of a low/high write is the high one
        std::uint8_t pendingLow = 0;
        bool latched = false;
        std::uint16_t latch = 0;
        bool readHigh = false;
        bool outputWhenIdle = true;
    };
    void WriteCount(int index, std::uint8_t value);
    void LoadCount(int index, std::uint32_t count);
    void ScheduleChannel0();
    void NotifySpeaker();

    EventQueue& events_;
    Pic& pic_;
    const SystemPort& systemPort_;
    const AudioOut& audio_;
    std::array<Counter, 3> channels_{};
    bool gate2_ = false;
};

}  // namespace pc
