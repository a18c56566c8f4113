// Sits on a range of ports in front of the device that owns them, forwards
// every access to it and records it: time, port, value, in or out. The
// device gets its ports back when the tap goes.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace korvan_test {

class PortTap : public pc::PortDevice {
public:
    struct Access {
        pc::Tick time;
        std::uint16_t port;
        std::uint8_t value;
        bool out;
    };

    // Taps ports first .. first + count - 1, which `device` owns. With
    // `log`, several taps record into one list, in the order of access.
    PortTap(pc::Machine& machine, pc::PortDevice& device, std::uint16_t first, int count,
            std::vector<Access>* log = nullptr);
    ~PortTap() override;
    PortTap(const PortTap&) = delete;
    PortTap& operator=(const PortTap&) = delete;

    std::uint8_t In(std::uint16_t port) override;
    void Out(std::uint16_t port, std::uint8_t value) override;

    const std::vector<Access>& Accesses() const { return *log_; }
    // The values written to `port`, in order.
    std::vector<std::uint8_t> Written(std::uint16_t port) const;

private:
    std::vector<Access> own_;
    std::vector<Access>* log_;
    pc::Machine& machine_;
    pc::PortDevice& device_;
    std::uint16_t first_;
    int count_;
};

}  // namespace korvan_test
