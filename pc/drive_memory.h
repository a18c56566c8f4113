// Drive C: held in memory: for a host with no folder to give (the web page)
// and for tests that need none. The host fills it before the program runs
// and reads back what the program wrote; every handle on one file shares its
// bytes, as on a disk. Names are kept as given (the DOS matches them
// case-insensitively); nothing is a link, so nothing leads out.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drive.h"

namespace pc {

class MemoryDrive final : public Drive {
public:
    // A file at `path` (folders on the way are made) with these bytes,
    // replacing what was there; `readOnly` sets the attribute.
    void PutFile(std::string_view path, std::vector<std::uint8_t> bytes, bool readOnly = false);
    void MakeFolder(std::string_view path);
    // Shown at the root under `dosName`, read only, where no entry has that name.
    void Ship(std::string_view dosName, std::vector<std::uint8_t> bytes);
    // Counts every change a program made through the drive (a write, a new
    // file, a cut), so a host can tell when to save.
    std::uint64_t Changes() const;

    DriveEntry Stat(const DrivePath& path) const override;
    bool List(std::string_view folder, std::vector<std::string>& names) const override;
    std::vector<std::string> ShippedNames() const override;
    DriveOpened Open(const DrivePath& path, DriveAccess access, DriveCreation creation) override;
    std::optional<std::filesystem::path> HostPath(const DrivePath& path) const override;

    // One file's bytes and what guards them; shared by every handle on it.
    struct Content {
        std::mutex mutex;  // the bytes and the attribute
        std::vector<std::uint8_t> bytes;
        bool readOnly = false;
        std::shared_mutex lock;  // the advisory lock of DriveFile::Lock
    };

private:
    struct Node {
        bool folder = false;
        std::shared_ptr<Content> content;  // files only
    };
    // "a/b" from "a/b/", "a//b", "./a"; empty for the root.
    static std::string Normal(std::string_view path);
    static std::string Parent(const std::string& path);
    void MakeFolders(const std::string& path);

    mutable std::mutex mutex_;  // the tree
    std::map<std::string, Node> tree_;
    std::map<std::string, std::shared_ptr<Content>> shipped_;
    // Shared with the open files, which may outlive a change of the tree.
    std::shared_ptr<std::atomic<std::uint64_t>> changes_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace pc
