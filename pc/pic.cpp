#include "pc/pic.h"

namespace pc {

Pic::Pic(IoMap& io) {
    io.Claim(kCommandPort, 2, this);
    // Every interrupt handler ends with an EOI here.
    io.Bind(
        kCommandPort, this, [](PortDevice* d, std::uint16_t port) { return static_cast<Pic*>(d)->In(port); },
        [](PortDevice* d, std::uint16_t, std::uint8_t value) { static_cast<Pic*>(d)->Command(value); },
        IoMap::Hot::PicCommand);
}

std::uint8_t Pic::In(std::uint16_t port) {
    if (port == kMaskPort) return mask_;
    return readIsr_ ? isr_ : irr_;
}

void Pic::Out(std::uint16_t port, std::uint8_t value) {
    if (port != kMaskPort) {
        Command(value);
        return;
    }
    if (initStep_ > 0) {
        // ICW2..ICW4: the vector base stays 8 in this machine.
        if (--initStep_ == 0) mask_ = 0;
        return;
    }
    mask_ = value;
    Update();
}

void Pic::Command(std::uint8_t value) {
    if (value == kNonSpecificEoi) {
        isr_ = std::uint8_t(isr_ & (isr_ - 1));  // clears the lowest set bit: the highest priority
    } else if (value & 0x10) {                   // ICW1
        initStep_ = (value & 0x01) ? 3 : 2;
        isr_ = 0;
        irr_ = 0;
        readIsr_ = false;
    } else if ((value & 0x18) == 0x08) {  // OCW3
        if (value & 0x02) readIsr_ = (value & 0x01) != 0;
    } else if ((value & 0xE0) == 0x60) {  // specific EOI
        isr_ = std::uint8_t(isr_ & ~(1u << (value & 7)));
    }
    Update();
}

}  // namespace pc
