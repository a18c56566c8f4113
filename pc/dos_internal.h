// Parts of the DOS shared by its files (dos*.cpp): the layout of a memory
// control block, the open-file record, a resolved name and a chain walk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos.h"

namespace pc {

namespace dos_detail {

// Memory control block: 16 bytes in the paragraph before each block.
inline constexpr std::uint16_t kMcbSignature = 0;  // 'M' a block follows, 'Z' the last
inline constexpr std::uint16_t kMcbOwner = 1;      // PSP of the owner, 0 = free
inline constexpr std::uint16_t kMcbSize = 3;       // paragraphs, the MCB not counted
inline constexpr std::uint16_t kMcbName = 8;       // program name, 8 bytes
inline constexpr std::uint8_t kMore = 'M';
inline constexpr std::uint8_t kLast = 'Z';

std::string ToUpper(std::string_view text);

}  // namespace dos_detail

// A device a DOS name or one of the first handles stands for.
enum class DosDevice { File, Console, Null, Aux, Printer };

struct Dos::OpenFile {
    using Device = DosDevice;
    Device device = Device::File;
    std::uint8_t access = 2;          // 0 read, 1 write, 2 both
    std::unique_ptr<DriveFile> file;  // opened through drive C:
    std::uint32_t position = 0;
    std::uint16_t owner = 0;
    bool appendAtEnd = false;  // the last move was a seek to the end
    bool CanRead() const { return access != 1; }
    bool CanWrite() const { return access != 0; }
};

struct Dos::Resolved {
    std::uint16_t error = 0;  // 0, or 2, 3, 5
    DrivePath place;          // the entry, existing or to be made, or a shipped file
    bool exists = false;
    bool directory = false;
    DosDevice device = DosDevice::File;
};

struct Dos::Chain {
    std::vector<BlockInfo> blocks;  // segment = the block, MCB one paragraph lower
    std::vector<bool> last;
    bool intact = false;
};

}  // namespace pc
