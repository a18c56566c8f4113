// Port 61h, the system control port B of the PC/AT.
//
//   write bit 0: timer channel 2 gate          read bit 0: as written
//   write bit 1: speaker data (AND with timer)  read bit 1: as written
//   write bit 7: keyboard acknowledge (pulsed   read bit 4: refresh toggle,
//                high then low by handlers)                 flips every 15 us
//   other bits are stored and read back         read bit 5: timer 2 output
//
// The speaker sounds timer 2's output when bit 1 is set: changes of either bit
// are sent to the audio sink with the timer state.
#pragma once

#include <cstdint>

#include "pc/io_map.h"

namespace pc {

class Machine;

class SystemPort : public PortDevice {
public:
    static constexpr std::uint16_t kPort = 0x61;
    static constexpr std::uint8_t kTimer2Gate = 0x01;
    static constexpr std::uint8_t kSpeakerData = 0x02;
    static constexpr std::uint8_t kKeyboardAck = 0x80;

    SystemPort(Machine& machine, IoMap& io);

    std::uint8_t In(std::uint16_t port) override;
    void Out(std::uint16_t port, std::uint8_t value) override;

    std::uint8_t Value() const { return value_; }
    // Number of keyboard acknowledge pulses (bit 7 going from 1 to 0) so far.
    std::uint64_t AcknowledgeCount() const { return acknowledges_; }

private:
    Machine& machine_;
    std::uint8_t value_ = 0x00;
    std::uint64_t acknowledges_ = 0;
};

}  // namespace pc
