// Conventional memory, upper memory and the high memory area: 1 MiB + 64 KiB
// of bytes addressed as segment:offset. Holds the interrupt vector table at
// 0000:0000, the BIOS data area at 0040:0000, mode-13h video memory at
// A000:0000 and text video memory at B000:0000 / B800:0000.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "pc/types.h"

namespace pc {

class Memory {
public:
    static constexpr std::uint32_t kSize = 0x110000;

    Memory();

    static constexpr std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
        return std::uint32_t(segment) * 16u + offset;
    }

    // Any segment:offset lies below kSize + 16, inside the array.
    std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) const { return bytes_[Linear(segment, offset)]; }
    std::uint16_t Read16(std::uint16_t segment, std::uint16_t offset) const {  // little endian
        const std::uint32_t a = Linear(segment, offset);
        return std::uint16_t(bytes_[a] | bytes_[a + 1] << 8);
    }
    void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
        bytes_[Linear(segment, offset)] = value;
    }
    void Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
        const std::uint32_t a = Linear(segment, offset);
        bytes_[a] = std::uint8_t(value);
        bytes_[a + 1] = std::uint8_t(value >> 8);
    }
    FarPtr ReadFar(std::uint16_t segment, std::uint16_t offset) const {
        return FarPtr{Read16(segment, offset), Read16(segment, std::uint16_t(offset + 2))};
    }
    // Entry `number` of the vector table at 0000:0000, read as one word (an
    // interrupt reads it on every entry).
    FarPtr ReadVector(std::uint8_t number) const {
        std::uint32_t word;
        std::memcpy(&word, bytes_.get() + std::uint32_t(number) * 4u, sizeof word);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
        return FarPtr{std::uint16_t(word), std::uint16_t(word >> 16)};
    }
    void WriteFar(std::uint16_t segment, std::uint16_t offset, FarPtr value) {
        Write16(segment, offset, value.offset);
        Write16(segment, std::uint16_t(offset + 2), value.segment);
    }

    // Direct access to `length` bytes from segment:offset, linear (it does not
    // wrap at the segment's 64 KiB). Throws MachineFault past the end.
    std::span<std::uint8_t> Bytes(std::uint16_t segment, std::uint16_t offset, std::size_t length);
    std::span<const std::uint8_t> Bytes(std::uint16_t segment, std::uint16_t offset, std::size_t length) const;
    std::uint8_t* Data() { return bytes_.get(); }
    const std::uint8_t* Data() const { return bytes_.get(); }

private:
    // From calloc, so power-on clears nothing by hand.
    std::unique_ptr<std::uint8_t[], CallocFree> bytes_;
};

}  // namespace pc
