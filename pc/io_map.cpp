/*
 * Maps each port number through a 16-bit slot to a shared binding of two handlers and a device.
 * Claim, Release and Bind write slots, then drop hot entries for the ports they touch, so a hot
 * shortcut cannot outlive its claim. UpdateHotPorts rebuilds hotPorts_ from hot_ and hotSuspended_
 * and must follow a change to either.
 */
#include "pc/io_map.h"

#include <cstdlib>
#include <new>
#include <stdexcept>

namespace pc {

namespace {
std::uint8_t OpenBusIn(PortDevice*, std::uint16_t) { return 0xFF; }
void OpenBusOut(PortDevice*, std::uint16_t, std::uint8_t) {}
std::uint8_t DeviceIn(PortDevice* device, std::uint16_t port) { return device->In(port); }
void DeviceOut(PortDevice* device, std::uint16_t port, std::uint8_t value) { device->Out(port, value); }
}  // namespace

IoMap::IoMap()
    : slots_(static_cast<std::uint16_t*>(std::calloc(kPorts, sizeof(std::uint16_t)))),
      bindings_{Binding{OpenBusIn, OpenBusOut, nullptr}} {
    if (!slots_) throw std::bad_alloc();
}

// Bindings are only appended, never removed or reordered, so indices already in slots_ stay valid.
std::uint16_t IoMap::SlotOf(const Binding& binding) {
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const Binding& b = bindings_[i];
        if (b.in == binding.in && b.out == binding.out && b.device == binding.device) return std::uint16_t(i);
    }
    // With 65536 bindings stored, the next index would wrap to 0, the open bus.
    if (bindings_.size() > 0xFFFF) throw std::length_error("too many distinct port bindings");
    bindings_.push_back(binding);
    return std::uint16_t(bindings_.size() - 1);
}

void IoMap::ForgetHot(std::uint32_t first, std::uint32_t end) {
    for (HotBinding& hot : hot_) {
        if (hot.port >= first && hot.port < end) hot = HotBinding{};
    }
    UpdateHotPorts();
}

void IoMap::UpdateHotPorts() {
    for (std::size_t i = 0; i < std::size_t(Hot::Count); ++i) hotPorts_[i] = hotSuspended_ ? kNoPort : hot_[i].port;
}

void IoMap::SuspendHot(bool suspended) {
    hotSuspended_ = suspended;
    UpdateHotPorts();
}

void IoMap::Claim(std::uint16_t first, std::uint16_t count, PortDevice* device) {
    const std::uint16_t slot = device ? SlotOf(Binding{DeviceIn, DeviceOut, device}) : 0;
    // 32-bit arithmetic keeps the end from wrapping: FFFEh with count 4 sets two ports and stops.
    for (std::uint32_t p = first; p < std::uint32_t(first) + count && p < kPorts; ++p) slots_[p] = slot;
    ForgetHot(first, std::uint32_t(first) + count);
}

void IoMap::Release(std::uint16_t first, std::uint16_t count) { Claim(first, count, nullptr); }

void IoMap::Bind(std::uint16_t port, PortDevice* device, InHandler in, OutHandler out, Hot hot) {
    slots_[port] = SlotOf(Binding{in, out, device});
    // Must precede setting the hot entry, which it would otherwise erase.
    ForgetHot(port, std::uint32_t(port) + 1);
    if (hot != Hot::None && hot != Hot::Count) hot_[std::size_t(hot)] = HotBinding{port, device};
    UpdateHotPorts();
}

}  // namespace pc
