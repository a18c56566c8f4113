/*
 * Latches data and control writes and forwards each data byte, stamped with the clock's time, to
 * whatever sink is attached at that moment.
 */
#include "pc/lpt.h"

namespace pc {

namespace {
constexpr std::uint8_t kStatusIdle = 0xDF;
}

Lpt::Lpt(const EventQueue& clock, const AudioOut& audio, IoMap& io, std::uint16_t base)
    : clock_(clock), audio_(audio), io_(io), base_(base) {
    io_.Claim(base_, 3, this);
}

Lpt::~Lpt() { io_.Release(base_, 3); }

std::uint8_t Lpt::In(std::uint16_t port) {
    switch (port - base_) {
        case 0: return data_;
        case 1: return kStatusIdle;
        // The upper three bits read as ones: the initial 0Ch comes back as ECh.
        default: return std::uint8_t(control_ | 0xE0);
    }
}

void Lpt::Out(std::uint16_t port, std::uint8_t value) {
    if (port == base_) {
        data_ = value;
        if (AudioSink* sink = audio_.sink) sink->DacByte(clock_.Now(), value, DacSource::Parallel);
    } else if (port == base_ + 2) {
        control_ = value;
    }
}

}  // namespace pc
