// Drive C: as the DOS sees it: a tree of folders and files it can stat,
// list, open, create, read, write, seek in and lock, plus the shipped files
// that show at its root from elsewhere, read only. The DOS keeps the DOS
// rules (names, devices, handles, positions, error codes); a drive only
// holds bytes. Two kinds exist: a host folder (`FolderDrive`, in
// drive_folder.h) and one in memory (`MemoryDrive`, in drive_memory.h).
//
// Places are named as the drive's own entries are, not as DOS names: a path
// inside the drive is the entries' names joined by "/", "" being the root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// A place on the drive: an entry of its tree, or a shipped file by its DOS name.
struct DrivePath {
    enum class Place { Tree, Shipped };
    Place place = Place::Tree;
    std::string name;
};

enum class DriveEntry {
    Missing,  // nothing of that name (a file may be made there)
    File,
    Folder,
    Other,    // there, but neither (a device node, a pipe)
    Outside,  // a way out of the drive, or unreadable: never opened, never made
};

enum class DriveAccess { Read, Write, ReadWrite };

enum class DriveCreation {
    None,       // the file must be there
    Create,     // made when missing; an existing file keeps its bytes
    Exclusive,  // made, or DriveError::Exists when the name is taken (of two at once, one wins)
};

enum class DriveError { None, NotFound, Exists, Denied };

// An open file. Positions are the caller's: every read and write says where.
class DriveFile {
public:
    virtual ~DriveFile() = default;
    // Up to `bytes.size()` bytes from `position` on, fewer at the end;
    // nullopt on a fault.
    virtual std::optional<std::size_t> ReadAt(std::uint64_t position, std::span<std::uint8_t> bytes) = 0;
    // Bytes written from `position` on (fewer when the drive fills up);
    // 0 on a fault.
    virtual std::size_t WriteAt(std::uint64_t position, std::span<const std::uint8_t> bytes) = 0;
    // Cuts or extends the file to `length` bytes.
    virtual bool Resize(std::uint64_t length) = 0;
    // The length now: where a seek to the end lands.
    virtual std::optional<std::uint64_t> Length() = 0;
    // The read-only attribute: on for a file nobody may write through the drive.
    virtual bool ReadOnly() = 0;
    virtual bool MakeReadOnly() = 0;
    // Advisory lock on the whole file, shared with every other opener of it
    // (other drives, other processes): exclusive for a writer that must see
    // the length it writes at, shared for a reader of the length.
    virtual bool Lock(bool exclusive) = 0;
    virtual void Unlock() = 0;
};

struct DriveOpened {
    std::unique_ptr<DriveFile> file;  // null on an error
    DriveError error = DriveError::None;
};

class Drive {
public:
    virtual ~Drive() = default;

    virtual DriveEntry Stat(const DrivePath& path) const = 0;
    // The entries of the folder `folder` ("" the root). False when it
    // cannot be listed.
    virtual bool List(std::string_view folder, std::vector<std::string>& names) const = 0;
    // The DOS names of the shipped files, found or not.
    virtual std::vector<std::string> ShippedNames() const = 0;
    // Opens a regular file (anything else is DriveError::Denied). A shipped
    // file opens for reading only.
    virtual DriveOpened Open(const DrivePath& path, DriveAccess access, DriveCreation creation) = 0;
    // Where the host keeps the place, when it is a host file at all.
    virtual std::optional<std::filesystem::path> HostPath(const DrivePath& path) const = 0;

    // A whole file's bytes as the drive holds them now, read through the
    // same opening the DOS uses; nullopt when it cannot be read.
    std::optional<std::vector<std::uint8_t>> ReadWhole(const DrivePath& path);
};

}  // namespace pc
