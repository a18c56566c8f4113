// A parallel printer port with an 8-bit DAC (a "Covox") on its data lines.
//
//   base+0 write: data register; the byte is the DAC's output from now on.
//   base+0 read:  the last byte written.
//   base+1 read:  status (DFh: not busy, no error, selected).
//   base+2 read/write: control register, stored.
#pragma once

#include <cstdint>

#include "pc/audio_sink.h"
#include "pc/event_queue.h"
#include "pc/io_map.h"

namespace pc {

class Lpt : public PortDevice {
public:
    Lpt(const EventQueue& clock, const AudioOut& audio, IoMap& io, std::uint16_t base);
    ~Lpt() override;

    std::uint8_t In(std::uint16_t port) override;
    void Out(std::uint16_t port, std::uint8_t value) override;

    std::uint16_t Base() const { return base_; }
    std::uint8_t Data() const { return data_; }

private:
    const EventQueue& clock_;
    const AudioOut& audio_;
    IoMap& io_;
    std::uint16_t base_;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0x0C;
};

}  // namespace pc
