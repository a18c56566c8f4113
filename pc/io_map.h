// The I/O port map: 65536 byte ports, each claimed by at most one device.
// A port nobody claims reads FFh and ignores writes, as an empty ISA bus does.
//
// Every port has its own pair of handlers in a direct-mapped table. Claiming
// binds the device's general In/Out; a device may then bind its hot ports to
// handlers of their own, which skip the virtual call and the device's own
// choice by port number (the Sound Blaster's status and data, the PIC's end
// of interrupt are taken thousands of times a second).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
    using InHandler = std::uint8_t (*)(PortDevice* device, std::uint16_t port);
    using OutHandler = void (*)(PortDevice* device, std::uint16_t port, std::uint8_t value);

    IoMap();
    // Claims `count` ports from `first` for `device` (which must outlive the map
    // or release them first), bound to its In and Out. A later claim of the
    // same port replaces it.
    void Claim(std::uint16_t first, std::uint16_t count, PortDevice* device);
    void Release(std::uint16_t first, std::uint16_t count);
    // The machine's own hot ports, which it runs inline rather than through
    // the handlers (a claim by anything else makes a port plain again).
    enum class Hot : std::uint8_t { None, DspWrite, PicCommand, Count };
    // Never equal to a 16-bit port number.
    static constexpr std::uint32_t kNoPort = 0x10000;
    // Gives `port`, claimed by `device`, handlers of its own; they must do
    // exactly what the device's In and Out do for that port.
    void Bind(std::uint16_t port, PortDevice* device, InHandler in, OutHandler out, Hot hot = Hot::None);

    struct Binding {
        InHandler in;
        OutHandler out;
        PortDevice* device;
    };
    const Binding& At(std::uint16_t port) const { return bindings_[slots_[port]]; }
    // The port bound as `hot` (kNoPort when none is) and its device: the
    // machine compares the port of an access with it before any table look-up.
    std::uint32_t HotPort(Hot hot) const { return hotPorts_[std::size_t(hot)]; }
    // While suspended, no port counts as hot (every access takes the
    // handlers); the bindings come back when it ends.
    void SuspendHot(bool suspended);
    PortDevice* HotDevice(Hot hot) const { return hot_[std::size_t(hot)].device; }
    std::uint8_t In(std::uint16_t port) {
        const Binding& b = At(port);
        return b.in(b.device, port);
    }
    void Out(std::uint16_t port, std::uint8_t value) {
        const Binding& b = At(port);
        b.out(b.device, port, value);
    }
    bool Claimed(std::uint16_t port) const { return At(port).device != nullptr; }
    const PortDevice* Device(std::uint16_t port) const { return At(port).device; }
    PortDevice* Device(std::uint16_t port) { return At(port).device; }

private:
    static constexpr std::size_t kPorts = 65536;
    struct HotBinding {
        std::uint32_t port = kNoPort;
        PortDevice* device = nullptr;
    };
    void ForgetHot(std::uint32_t first, std::uint32_t end);
    std::uint16_t SlotOf(const Binding& binding);
    void UpdateHotPorts();
    HotBinding hot_[std::size_t(Hot::Count)];
    // hot_'s ports as the machine compares them: kNoPort while suspended.
    std::uint32_t hotPorts_[std::size_t(Hot::Count)] = {kNoPort, kNoPort, kNoPort};
    bool hotSuspended_ = false;
    // Each port holds the index of its binding; the few distinct bindings
    // (one per device, one per hot port) are kept once. Slot 0 is the open
    // bus, so the zeroed table of a new map needs no filling.
    std::unique_ptr<std::uint16_t[], CallocFree> slots_;
    std::vector<Binding> bindings_;
};

}  // namespace pc
