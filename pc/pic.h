// 8259A programmable interrupt controller (the master; the machine has only
// IRQ0 timer and IRQ1 keyboard in use).
//
//   20h write: OCW2/OCW3 commands. 20h = non-specific end of interrupt (clears
//              the highest-priority in-service bit); 60h+n = specific EOI of
//              line n; 0Ah / 0Bh select IRR / ISR for the next read of 20h.
//              ICW1 (bit 4 set) starts an initialisation sequence whose ICW2..
//              ICW4 bytes on 21h are accepted and ignored (vector base stays 8).
//   20h read:  IRR or ISR as selected by OCW3 (IRR after reset).
//   21h write: interrupt mask register (bit n set = line n masked).
//   21h read:  the mask register.
//
// A request on a line that is masked, or whose line (or a higher-priority
// one) is in service, stays pending: the request register keeps one request
// per line, and further edges on that line are lost as on the chip.
#pragma once

#include <cstdint>

#include "pc/io_map.h"

namespace pc {

class Pic final : public PortDevice {
public:
    static constexpr std::uint16_t kCommandPort = 0x20;
    static constexpr std::uint16_t kMaskPort = 0x21;
    static constexpr std::uint8_t kVectorBase = 0x08;
    static constexpr std::uint8_t kNonSpecificEoi = 0x20;

    explicit Pic(IoMap& io);

    std::uint8_t In(std::uint16_t port) override;
    void Out(std::uint16_t port, std::uint8_t value) override;

    // A rising edge on line `line` (0..7).
    [[gnu::always_inline]] void Raise(int line) {
        irr_ = std::uint8_t(irr_ | (1u << (line & 7)));
        Update();
    }
    // Non-specific end of interrupt: clears the highest-priority in-service
    // bit (the lowest set one).
    [[gnu::always_inline]] void EndOfInterrupt() {
        isr_ = std::uint8_t(isr_ & (isr_ - 1));
        Update();
    }
    // True when some requested line is unmasked and not blocked by an
    // in-service line of equal or higher priority.
    bool HasDeliverable() const { return deliverable_; }
    // The processor acknowledges: the highest-priority deliverable line moves
    // from the request to the in-service register. Returns its number, or -1.
    int Acknowledge() {
        if (!deliverable_) return -1;
        const unsigned requests = irr_ & ~unsigned(mask_) & 0xFF;
        const int line = __builtin_ctz(requests);
        irr_ = std::uint8_t(irr_ & ~(1u << line));
        isr_ = std::uint8_t(isr_ | (1u << line));
        // The line now in service is the highest-priority one and blocks
        // every request left, all of lower priority: nothing is deliverable.
        deliverable_ = false;
        return line;
    }

    // IRQ0 can be raised and taken at once: nothing pending or in service,
    // no request on line 0, line 0 unmasked.
    bool TimerLaneOpen() const { return !deliverable_ && isr_ == 0 && ((irr_ | mask_) & 1) == 0; }
    // Raise(0) and Acknowledge() in that state: line 0 goes into service,
    // the request register is as before and nothing is deliverable.
    void EnterTimerInterrupt() { isr_ = 1; }

    std::uint8_t Mask() const { return mask_; }
    std::uint8_t Requests() const { return irr_; }
    std::uint8_t InService() const { return isr_; }

private:
    void Command(std::uint8_t value);
    // Fixed priority: line 0 highest. A line is blocked by any in-service
    // line of equal or higher priority, that is by any in-service bit at or
    // below it.
    [[gnu::always_inline]] void Update() {
        unsigned requests = irr_ & ~unsigned(mask_) & 0xFF;
        unsigned lowestInService = isr_ ? (isr_ & -unsigned(isr_)) : 0x100u;
        deliverable_ = (requests & (lowestInService - 1)) != 0;
    }
    std::uint8_t mask_ = 0xB8;  // as a BIOS leaves it: timer, keyboard, cascade, COM, floppy... open
    std::uint8_t irr_ = 0;
    std::uint8_t isr_ = 0;
    bool readIsr_ = false;
    int initStep_ = 0;  // >0 while an ICW sequence is being written
    bool deliverable_ = false;
};

}  // namespace pc
