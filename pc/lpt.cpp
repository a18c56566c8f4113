#include "pc/lpt.h"

#include "pc/machine.h"

namespace pc {

namespace {
constexpr std::uint8_t kStatusIdle = 0xDF;
}

Lpt::Lpt(Machine& machine, IoMap& io, std::uint16_t base) : machine_(machine), io_(io), base_(base) {
    io_.Claim(base_, 3, this);
}

Lpt::~Lpt() { io_.Release(base_, 3); }

std::uint8_t Lpt::In(std::uint16_t port) {
    switch (port - base_) {
        case 0:
            return data_;
        case 1:
            return kStatusIdle;
        default:
            return std::uint8_t(control_ | 0xE0);
    }
}

void Lpt::Out(std::uint16_t port, std::uint8_t value) {
    if (port == base_) {
        data_ = value;
        if (AudioSink* sink = machine_.GetAudioSink()) sink->DacByte(machine_.Now(), value, DacSource::Parallel);
    } else if (port == base_ + 2) {
        control_ = value;
    }
}

}  // namespace pc
