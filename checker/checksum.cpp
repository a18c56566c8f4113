/*
 * Computes a file's checksum with name and data passing through the emulated machine's memory.
 * FileChecksum puts the name in the frame, opens the file with one-byte records, so that sizes and
 * counts are in bytes, and hands each block to SumBytes; the hex helpers turn the final sum into
 * digits.
 */
#include "checker/checksum.h"

namespace checker {

std::uint16_t SumBytes(std::uint16_t sum, std::span<const std::uint8_t> block, std::size_t count) {
    for (std::size_t i = 0; i < count && i < block.size(); ++i) sum = std::uint16_t(sum + block[i]);
    return sum;
}

// Both digits are written even for small values, so 0Ah gives 0A and WordToHex gets a fixed width
// of four.
std::string ByteToHex(std::uint8_t value) { return {hexDigits[value / 16], hexDigits[value % 16]}; }

std::string WordToHex(std::uint16_t value) {
    return ByteToHex(std::uint8_t(value >> 8)) + ByteToHex(std::uint8_t(value & 0xFF));
}

FileSum Checksum::FileChecksum(std::string_view name) {
    name = name.substr(0, kMaxNameLength);
    pc::Memory& memory = machine_.memory;
    for (std::uint16_t i = 0; i < kNameBytes; ++i) {
        const std::uint8_t c = i < name.size() ? std::uint8_t(name[i]) : 0;
        memory.Write8(frame_.segment, std::uint16_t(frame_.offset + i), c);
    }
    FileRecord file;
    file.name = frame_;
    // Read only: an installed or write-protected copy must be checkable.
    if (files_.Reset(file, 1, FileLibrary::kReadOnly) != 0) return {std::string(kUnreadable), false};

    const pc::FarPtr block{std::uint16_t(frame_.offset + kNameBytes), frame_.segment};
    std::uint16_t sum = 0;
    const std::uint32_t length = files_.FileSize(file);
    // An empty file sums to 0 like any other: no read, but closed all the same.
    if (length != 0) {
        while (!files_.Eof(file)) {
            const std::uint16_t delivered = files_.BlockRead(file, block, kBlockBytes);
            // Only the delivered bytes count, as a short last block leaves older bytes behind it:
            // 10000 bytes come as 8192 and then 1808.
            sum = SumBytes(sum, memory.Bytes(block.segment, block.offset, delivered), delivered);
        }
    }
    files_.Close(file);
    return {WordToHex(sum), true, length};
}

}  // namespace checker
