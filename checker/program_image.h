// Sentrel's program image as DOS loads it behind the program segment prefix:
//
//   data segment   the expected sums, stored scrambled (8 bytes), the
//                  expected lengths (two 32-bit words), the input/output
//                  error report, the 4000-byte screen buffer
//   stack          the checksum routine's frame (name and 8 KiB block) and
//                  room for the rest, reserved behind the image
#pragma once

#include <array>
#include <cstdint>

#include "pc/dos.h"

namespace checker {

// Each stored character is the digit's code plus this offset, modulo 256.
inline constexpr std::uint8_t kStampOffset = 0x9D;
// What the checker expects of its two files: the sums as stored, four
// scrambled characters for each file, and each file's length in bytes. A
// byte sum cannot see zero bytes appended, so the length is compared too.
struct StoredStamp {
    std::array<std::uint8_t, 8> sums{};
    std::array<std::uint32_t, 2> lengths{};
};

// The stamp as the checker stores it: the digits scrambled, the lengths kept.
StoredStamp ScrambleStamp(const std::array<std::uint8_t, 8>& digits, const std::array<std::uint32_t, 2>& lengths);

struct ImageLayout {
    // Offsets in the data segment (the first paragraph of the image).
    static constexpr std::uint16_t kStoredSums = 0x0000;
    static constexpr std::uint16_t kStoredLengths = 0x0008;  // little-endian, one per file
    static constexpr std::uint16_t kReportArea = 0x0010;
    static constexpr std::uint16_t kScreenBuffer = 0x0070;
    static constexpr std::uint16_t kDataBytes = 0x1010;
    // The stack, in paragraphs behind the data.
    static constexpr std::uint16_t kStackParagraph = kDataBytes / 16;
    static constexpr std::uint16_t kStackBytes = 0x4000;
    static constexpr std::uint16_t kChecksumFrame = 0x1000;  // offset in the stack segment
};

pc::ProgramImage BuildProgramImage(const StoredStamp& stamp);

}  // namespace checker
