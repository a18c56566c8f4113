/*
 * Reads a whole file into memory in 64 KB blocks, giving up all of it on a fault.
 */
#include "pc/drive.h"

namespace pc {

std::optional<std::vector<std::uint8_t>> Drive::ReadWhole(const DrivePath& path) {
    const DriveOpened opened = Open(path, DriveAccess::Read, DriveCreation::None);
    if (!opened.file) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kBlock = 64 * 1024;
    for (;;) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kBlock);
        const std::optional<std::size_t> got = opened.file->ReadAt(at, std::span(bytes).subspan(at));
        if (!got) return std::nullopt;
        bytes.resize(at + *got);
        // A short block means the end; a file of exactly 64 KB needs a second read, of 0 bytes.
        if (*got < kBlock) return bytes;
    }
}

}  // namespace pc
