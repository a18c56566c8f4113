/*
 * Claims a port range for itself, passes each access on to the device and logs it, then claims the
 * range for the device again on destruction.
 */
#include "tests/support/port_tap.h"

namespace korvan_test {

PortTap::PortTap(pc::Machine& machine, pc::PortDevice& device, std::uint16_t first, int count, std::vector<Access>* log)
    : log_(log ? log : &own_), machine_(machine), device_(device), first_(first), count_(count) {
    machine_.io.Claim(first_, count_, this);
}

PortTap::~PortTap() { machine_.io.Claim(first_, count_, &device_); }

std::uint8_t PortTap::In(std::uint16_t port) {
    const std::uint8_t value = device_.In(port);
    log_->push_back({machine_.Now(), port, value, false});
    return value;
}

void PortTap::Out(std::uint16_t port, std::uint8_t value) {
    // Logged before forwarding, so the entry precedes whatever the device's handling adds to a
    // shared log.
    log_->push_back({machine_.Now(), port, value, true});
    device_.Out(port, value);
}

std::vector<std::uint8_t> PortTap::Written(std::uint16_t port) const {
    std::vector<std::uint8_t> values;
    // A shared log also yields other taps' writes to this port.
    for (const Access& access : *log_) {
        if (access.out && access.port == port) values.push_back(access.value);
    }
    return values;
}

}  // namespace korvan_test
