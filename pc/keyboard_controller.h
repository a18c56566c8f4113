// 8042 keyboard controller, as far as the programs use it.
//
//   60h read:  the scan code (set 1) in the output buffer; reading it lets the
//              next queued code arrive (at the earliest 1 ms later, about
//              what the keyboard's serial line takes).
//   64h read:  status; bit 0 = output buffer full, bit 1 = input buffer full
//              (always 0), bit 2 = system flag (1), bit 4 = not inhibited (1).
//   60h/64h write: commands are accepted and ignored.
//
// Each code arriving in the output buffer raises IRQ1.
#pragma once

#include <cstdint>
#include <deque>

#include "pc/event_queue.h"
#include "pc/io_map.h"

namespace pc {

class Machine;

class KeyboardController : public PortDevice {
public:
    static constexpr std::uint16_t kDataPort = 0x60;
    static constexpr std::uint16_t kStatusPort = 0x64;

    KeyboardController(Machine& machine, IoMap& io);

    std::uint8_t In(std::uint16_t port) override;
    void Out(std::uint16_t port, std::uint8_t value) override;

    // The host queues a scan code byte that the keyboard sends at `arrival`
    // (or as soon after it as the previous code has been read).
    void Queue(Tick arrival, std::uint8_t scanCode);
    // True while codes are queued or waiting in the output buffer.
    bool Busy() const { return outputFull_ || !queue_.empty(); }

private:
    struct Pending {
        Tick arrival;
        std::uint8_t code;
    };
    void ScheduleNext();
    void Deliver(Tick when);

    Machine& machine_;
    std::deque<Pending> queue_;
    std::uint8_t output_ = 0;
    bool outputFull_ = false;
    Tick earliestNext_ = 0;
    bool eventQueued_ = false;
};

}  // namespace pc
