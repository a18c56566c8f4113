#include "pc/pic.h"

namespace pc {

Pic::Pic(IoMap& io) {
    io.Claim(kCommandPort, 2, this);
}

std::uint8_t Pic::In(std::uint16_t port) {
    if (port == kMaskPort) return mask_;
    return readIsr_ ? isr_ : irr_;
}

void Pic::Out(std::uint16_t port, std::uint8_t value) {
    if (port == kMaskPort) {
        if (initStep_ > 0) {
            // ICW2..ICW4: the vector base stays 8 in this machine.
            if (--initStep_ == 0) mask_ = 0;
            return;
        }
        mask_ = value;
    } else if (value & 0x10) {  // ICW1
        initStep_ = (value & 0x01) ? 3 : 2;
        isr_ = 0;
        irr_ = 0;
        readIsr_ = false;
    } else if ((value & 0x18) == 0x08) {  // OCW3
        if (value & 0x02) readIsr_ = (value & 0x01) != 0;
    } else if (value == kNonSpecificEoi) {
        isr_ = std::uint8_t(isr_ & (isr_ - 1));  // clears the lowest set bit: the highest priority
    } else if ((value & 0xE0) == 0x60) {  // specific EOI
        isr_ = std::uint8_t(isr_ & ~(1u << (value & 7)));
    }
    Update();
}

int Pic::Acknowledge() {
    if (!deliverable_) return -1;
    unsigned requests = irr_ & ~unsigned(mask_) & 0xFF;
    int line = __builtin_ctz(requests);
    irr_ = std::uint8_t(irr_ & ~(1u << line));
    isr_ = std::uint8_t(isr_ | (1u << line));
    Update();
    return line;
}

}  // namespace pc
