// The I/O port map: 65536 byte ports, each claimed by at most one device.
// A port nobody claims reads FFh and ignores writes, as an empty ISA bus does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/types.h"

namespace pc {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual std::uint8_t In(std::uint16_t port) = 0;
    virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
    // For a status port that is being polled: the earliest time at which a
    // read of `port` can return something else. The promise must hold
    // whatever interrupt handlers do meanwhile (only time changes the
    // answer): the machine jumps the clock there, running the interrupts on
    // the way at their own times. Default: no promise.
    virtual Tick StableUntil(std::uint16_t /*port*/, Tick now) const { return now; }
    // A device whose `port` neither looks at the clock nor stamps what it
    // gets may take a string of accesses with nothing due in between at once.
    virtual bool TakesBlocks(std::uint16_t /*port*/) const { return false; }
    virtual void OutBlock(std::uint16_t port, const std::uint8_t* data, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) Out(port, data[i]);
    }
    virtual void InBlock(std::uint16_t port, std::uint8_t* data, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) data[i] = In(port);
    }
};

class IoMap {
public:
    IoMap();
    // Claims `count` ports from `first` for `device` (which must outlive the map
    // or release them first). A later claim of the same port replaces it.
    void Claim(std::uint16_t first, std::uint16_t count, PortDevice* device);
    void Release(std::uint16_t first, std::uint16_t count);

    std::uint8_t In(std::uint16_t port) {
        PortDevice* d = devices_[port];
        return d ? d->In(port) : 0xFF;
    }
    void Out(std::uint16_t port, std::uint8_t value) {
        if (PortDevice* d = devices_[port]) d->Out(port, value);
    }
    bool Claimed(std::uint16_t port) const { return devices_[port] != nullptr; }
    const PortDevice* Device(std::uint16_t port) const { return devices_[port]; }
    PortDevice* Device(std::uint16_t port) { return devices_[port]; }

private:
    std::array<PortDevice*, 65536> devices_{};
};

}  // namespace pc
