#include "pc/memory.h"

#include <new>
#include <string>

namespace pc {

namespace {
// Every access is bounded to the real address space; a few bytes of slack at
// the top let a 16-bit read at FFFF:FFFF stay inside the array.
constexpr std::uint32_t kSlack = 16;

[[noreturn]] void OutOfRange(std::uint32_t linear, std::size_t length) {
    throw MachineFault("memory access past the end of the address space at " + std::to_string(linear) + " (+" +
                       std::to_string(length) + ")");
}
}  // namespace

Memory::Memory() : bytes_(static_cast<std::uint8_t*>(std::calloc(kSize + kSlack, 1))) {
    if (!bytes_) throw std::bad_alloc();
}

std::span<std::uint8_t> Memory::Bytes(std::uint16_t segment, std::uint16_t offset, std::size_t length) {
    std::uint32_t a = Linear(segment, offset);
    if (a + length > kSize) OutOfRange(a, length);
    return {bytes_.get() + a, length};
}

std::span<const std::uint8_t> Memory::Bytes(std::uint16_t segment, std::uint16_t offset, std::size_t length) const {
    std::uint32_t a = Linear(segment, offset);
    if (a + length > kSize) OutOfRange(a, length);
    return {bytes_.get() + a, length};
}

}  // namespace pc
