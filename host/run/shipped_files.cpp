/*
 * Works out the shipped folders from the executable's own path and offers the data file to drive
 * C: if it is there.
 */
#include "host/run/shipped_files.h"

#include <system_error>

namespace host {

namespace fs = std::filesystem;

ShippedFolders ShippedFoldersOf(const fs::path& executable) {
    ShippedFolders folders;
    folders.bin = executable.parent_path();
    // /opt/k/bin/korvan2 gives /opt/k/share/korvan2.
    folders.data = folders.bin.parent_path() / "share" / "korvan2";
    return folders;
}

std::optional<ShippedFolders> FindShippedFolders() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) return std::nullopt;
    return ShippedFoldersOf(executable);
}

std::vector<pc::ShippedFile> PlayerDataFiles(const ShippedFolders& folders) {
    std::error_code error;
    // With the error argument, a path that cannot be checked counts as missing instead of
    // throwing.
    if (!fs::is_regular_file(folders.DataFile(), error)) return {};
    return {{"KORVAN2.DAT", folders.DataFile()}};
}

}  // namespace host
