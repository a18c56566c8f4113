#include "pc/memory.h"

#include <string>

namespace pc {

namespace {
// Every access is bounded to the real address space; a few bytes of slack at
// the top let a 16-bit read at FFFF:FFFF stay inside the array.
constexpr std::uint32_t kSlack = 16;

[[noreturn]] void OutOfRange(std::uint32_t linear, std::size_t length) {
    throw MachineFault("memory access past the end of the address space at " +
                       std::to_string(linear) + " (+" + std::to_string(length) + ")");
}
}  // namespace

Memory::Memory() : bytes_(kSize + kSlack, 0) {}

std::uint8_t Memory::Read8(std::uint16_t segment, std::uint16_t offset) const {
    return bytes_[Linear(segment, offset)];
}

std::uint16_t Memory::Read16(std::uint16_t segment, std::uint16_t offset) const {
    std::uint32_t a = Linear(segment, offset);
    return std::uint16_t(bytes_[a] | bytes_[a + 1] << 8);
}

void Memory::Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    bytes_[Linear(segment, offset)] = value;
}

void Memory::Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    std::uint32_t a = Linear(segment, offset);
    bytes_[a] = std::uint8_t(value);
    bytes_[a + 1] = std::uint8_t(value >> 8);
}

FarPtr Memory::ReadFar(std::uint16_t segment, std::uint16_t offset) const {
    return FarPtr{Read16(segment, offset), Read16(segment, std::uint16_t(offset + 2))};
}

void Memory::WriteFar(std::uint16_t segment, std::uint16_t offset, FarPtr value) {
    Write16(segment, offset, value.offset);
    Write16(segment, std::uint16_t(offset + 2), value.segment);
}

std::span<std::uint8_t> Memory::Bytes(std::uint16_t segment, std::uint16_t offset, std::size_t length) {
    std::uint32_t a = Linear(segment, offset);
    if (a + length > kSize) OutOfRange(a, length);
    return {bytes_.data() + a, length};
}

std::span<const std::uint8_t> Memory::Bytes(std::uint16_t segment, std::uint16_t offset,
                                            std::size_t length) const {
    std::uint32_t a = Linear(segment, offset);
    if (a + length > kSize) OutOfRange(a, length);
    return {bytes_.data() + a, length};
}

}  // namespace pc
