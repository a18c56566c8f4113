// Drive C: as a folder of the host: every entry is opened through the
// folder's sandbox (drive_folder_sandbox.h), so no name or link leads out of
// it; locks are the host's flock, shared with every other process that has
// the file open; the read-only attribute is the owner's missing write
// permission. Shipped files are host files elsewhere, opened by their path.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/drive.h"

namespace pc {

class SandboxRoot;

// A host file that drive C: shows under `dosName` where it lacks that name.
struct ShippedFile {
    std::string dosName;  // a bare name at the drive's root, e.g. "KORVAN2.DAT"
    std::filesystem::path hostFile;
};

class FolderDrive final : public Drive {
public:
    // `folder` may be relative and hold links; the drive is where it leads now.
    FolderDrive(const std::filesystem::path& folder, std::vector<ShippedFile> shipped);
    ~FolderDrive() override;
    FolderDrive(const FolderDrive&) = delete;
    FolderDrive& operator=(const FolderDrive&) = delete;

    DriveEntry Stat(const DrivePath& path) const override;
    bool List(std::string_view folder, std::vector<std::string>& names) const override;
    std::vector<std::string> ShippedNames() const override;
    DriveOpened Open(const DrivePath& path, DriveAccess access, DriveCreation creation) override;
    std::optional<std::filesystem::path> HostPath(const DrivePath& path) const override;

private:
    const ShippedFile* Shipped(const std::string& dosName) const;

    std::filesystem::path root_;  // canonical
    std::unique_ptr<SandboxRoot> sandbox_;
    std::vector<ShippedFile> shipped_;
};

}  // namespace pc
