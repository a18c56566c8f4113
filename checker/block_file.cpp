/*
 * Reads files on the virtual PC's DOS as runs of equal records, with sizes and positions counted
 * in records. Reset has to open a FileRecord first; the other calls report one that is not open as
 * error 6. Reset returns its error to the caller, while the others hand theirs to IoError, which
 * prints a line and ends the DOS program. They have no return after that call, so they count on it
 * not coming back.
 */
#include "checker/block_file.h"

#include <string>

namespace checker {
namespace {

constexpr std::uint8_t kSeekStart = 0;
constexpr std::uint8_t kSeekEnd = 2;
constexpr std::size_t kShownNameBytes = 64;
// DOS reports a closed or unknown handle as error 6.
constexpr std::uint16_t kInvalidHandle = 0x06;

std::string ThreeDigits(std::uint16_t code) {
    std::string digits = std::to_string(code);
    // The size check keeps the unsigned subtraction from wrapping for longer codes; 5 becomes 005.
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

}  // namespace

std::uint16_t FileLibrary::Reset(FileRecord& file, std::uint16_t recordSize, std::uint8_t access) {
    const auto opened = machine_.dos.Open(file.name, access);
    if (!opened.Ok()) return opened.error;
    file.handle = opened.value;
    // FileSize and BlockRead divide by the record size, so 0 is stored as 1.
    file.recordSize = recordSize == 0 ? 1 : recordSize;
    file.position = 0;
    file.open = true;
    return 0;
}

std::uint32_t FileLibrary::FileSize(FileRecord& file) {
    if (!file.open) IoError(file, kInvalidHandle);
    const auto end = machine_.dos.Seek(file.handle, kSeekEnd, 0);
    if (!end.Ok()) IoError(file, end.error);
    // Finding the end moved the DOS file pointer, so it goes back for the next BlockRead: record 3
    // of 128 bytes is byte 384.
    const auto back = machine_.dos.Seek(file.handle, kSeekStart, std::int32_t(file.position * file.recordSize));
    if (!back.Ok()) IoError(file, back.error);
    // An incomplete last record is not counted: 1000 bytes in records of 128 give 7.
    return end.value / file.recordSize;
}

std::uint16_t FileLibrary::BlockRead(FileRecord& file, pc::FarPtr buffer, std::uint16_t count) {
    if (!file.open) IoError(file, kInvalidHandle);
    const std::uint32_t bytes = std::uint32_t(count) * file.recordSize;
    // DOS takes a 16-bit byte count, so the product is formed in 32 bits and capped.
    const auto read = machine_.dos.Read(file.handle, buffer, std::uint16_t(bytes > 0xFFFF ? 0xFFFF : bytes));
    if (!read.Ok()) IoError(file, read.error);
    const auto records = std::uint16_t(read.value / file.recordSize);
    file.position += records;
    return records;
}

void FileLibrary::Close(FileRecord& file) {
    if (!file.open) IoError(file, kInvalidHandle);
    const auto closed = machine_.dos.Close(file.handle);
    // Cleared before the result is checked, so the record counts as closed even when DOS reports
    // an error.
    file.open = false;
    if (!closed.Ok()) IoError(file, closed.error);
}

// The report goes where DOS writes next, in the console's colours.
void FileLibrary::IoError(const FileRecord& file, std::uint16_t code) {
    std::string name;
    for (std::uint16_t i = 0; i < kShownNameBytes; ++i) {
        const auto c = char(machine_.memory.Read8(file.name.segment, std::uint16_t(file.name.offset + i)));
        if (c == '\0') break;
        // DOS ends a printed string at '$', so one in the name would cut the report short.
        name.push_back(c == '$' ? '?' : c);
    }
    const std::string report = "Input/output error " + ThreeDigits(code) + " on " + name + "\r\n$";
    for (std::size_t i = 0; i < report.size() && i < kReportBytes; ++i) {
        machine_.memory.Write8(reportArea_.segment, std::uint16_t(reportArea_.offset + i), std::uint8_t(report[i]));
    }
    machine_.dos.PrintString(reportArea_);
    machine_.dos.Exit(std::uint8_t(code));
}

}  // namespace checker
