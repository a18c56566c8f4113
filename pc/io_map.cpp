#include "pc/io_map.h"

namespace pc {

IoMap::IoMap() = default;

void IoMap::Claim(std::uint16_t first, std::uint16_t count, PortDevice* device) {
    for (std::uint32_t p = first; p < std::uint32_t(first) + count && p < 65536; ++p) devices_[p] = device;
}

void IoMap::Release(std::uint16_t first, std::uint16_t count) { Claim(first, count, nullptr); }

}  // namespace pc
