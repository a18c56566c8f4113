// The checker's file library: files opened for block reads with a record
// size, on DOS handles. Only the open reports its failure to the caller;
// any other input/output error ends the program at once with a one-line
// report and the DOS error number as exit code, as a run-time library does.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace checker {

struct FileRecord {
    pc::FarPtr name;  // NUL-terminated, in the program's memory
    std::uint16_t handle = 0;
    std::uint16_t recordSize = 1;
    std::uint32_t position = 0;  // in records
    bool open = false;
};

class FileLibrary {
public:
    static constexpr std::uint8_t kReadOnly = 0;
    static constexpr std::uint8_t kReadWrite = 2;
    static constexpr std::uint16_t kReportBytes = 96;  // room for the report line and its "$"

    // `reportArea`: kReportBytes of the program's memory for the report.
    FileLibrary(pc::Machine& machine, pc::FarPtr reportArea) : machine_(machine), reportArea_(reportArea) {}

    // Opens the file through DOS with `access` (0 read, 1 write, 2 both);
    // 0, or the DOS error code when it cannot be opened.
    std::uint16_t Reset(FileRecord& file, std::uint16_t recordSize, std::uint8_t access);
    // The length in records, asked of DOS (the position is kept).
    std::uint32_t FileSize(FileRecord& file);
    bool Eof(FileRecord& file) { return file.position >= FileSize(file); }
    // Reads up to `count` records to `buffer`; returns how many came.
    std::uint16_t BlockRead(FileRecord& file, pc::FarPtr buffer, std::uint16_t count);
    void Close(FileRecord& file);

private:
    [[noreturn]] void IoError(const FileRecord& file, std::uint16_t code);

    pc::Machine& machine_;
    pc::FarPtr reportArea_;
};

}  // namespace checker
