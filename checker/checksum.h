// The checker's measure of a file: the sum of all its bytes modulo 65536,
// as four upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "checker/block_file.h"
#include "pc/machine.h"

namespace checker {

inline constexpr std::string_view hexDigits = "0123456789ABCDEF";

std::uint16_t SumBytes(std::uint16_t sum, std::span<const std::uint8_t> block, std::size_t count);
std::string ByteToHex(std::uint8_t value);
std::string WordToHex(std::uint16_t value);

// What FileChecksum found: the digits, whether the file could be read at
// all ("FFFF" is also the text of a genuine sum of FFFFh), and its length
// in bytes as DOS gave it.
struct FileSum {
    std::string digits;
    bool readable = false;
    std::uint32_t length = 0;
};

class Checksum {
public:
    static constexpr std::uint16_t kBlockBytes = 8192;
    static constexpr std::size_t kMaxNameLength = 79;
    static constexpr std::string_view kUnreadable = "FFFF";
    // The routine's frame on the program's stack: the name (79 characters
    // and a NUL), then the block.
    static constexpr std::uint16_t kNameBytes = 80;
    static constexpr std::uint16_t kFrameBytes = kNameBytes + kBlockBytes;

    // `frame`: kFrameBytes of the program's stack.
    Checksum(pc::Machine& machine, FileLibrary& files, pc::FarPtr frame)
        : machine_(machine), files_(files), frame_(frame) {}

    // Opens, sums and closes the file `name` (cut to 79 characters), read
    // only; "FFFF" and not readable when it cannot be opened.
    FileSum FileChecksum(std::string_view name);

private:
    pc::Machine& machine_;
    FileLibrary& files_;
    pc::FarPtr frame_;
};

}  // namespace checker
