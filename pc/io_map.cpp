#include "pc/io_map.h"

namespace pc {

namespace {
std::uint8_t OpenBusIn(PortDevice*, std::uint16_t) { return 0xFF; }
void OpenBusOut(PortDevice*, std::uint16_t, std::uint8_t) {}
std::uint8_t DeviceIn(PortDevice* device, std::uint16_t port) { return device->In(port); }
void DeviceOut(PortDevice* device, std::uint16_t port, std::uint8_t value) { device->Out(port, value); }
}  // namespace

IoMap::IoMap() : ports_(new Binding[kPorts]) {
    for (std::size_t p = 0; p < kPorts; ++p) ports_[p] = Binding{OpenBusIn, OpenBusOut, nullptr};
}

void IoMap::ForgetHot(std::uint32_t first, std::uint32_t end) {
    for (HotBinding& hot : hot_) {
        if (hot.port >= first && hot.port < end) hot = HotBinding{};
    }
}

void IoMap::Claim(std::uint16_t first, std::uint16_t count, PortDevice* device) {
    for (std::uint32_t p = first; p < std::uint32_t(first) + count && p < kPorts; ++p) {
        ports_[p] = device ? Binding{DeviceIn, DeviceOut, device} : Binding{OpenBusIn, OpenBusOut, nullptr};
    }
    ForgetHot(first, std::uint32_t(first) + count);
}

void IoMap::Release(std::uint16_t first, std::uint16_t count) { Claim(first, count, nullptr); }

void IoMap::Bind(std::uint16_t port, PortDevice* device, InHandler in, OutHandler out, Hot hot) {
    ports_[port] = Binding{in, out, device};
    ForgetHot(port, std::uint32_t(port) + 1);
    if (hot != Hot::None && hot != Hot::Count) hot_[std::size_t(hot)] = HotBinding{port, device};
}

}  // namespace pc
