// Where the program's own files are: the folder of the running executable
// (korvan2, sentrel) and the data folder share/korvan2 beside it. The same
// rule serves the build tree (build/bin, build/share/korvan2) and an
// installed tree (<prefix>/bin, <prefix>/share/korvan2), so neither needs a
// setting.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/drive_folder.h"

namespace host {

struct ShippedFolders {
    std::filesystem::path bin;   // the executables
    std::filesystem::path data;  // KORVAN2.DAT and the other shipped data

    // KORVAN2.DAT as shipped.
    std::filesystem::path DataFile() const { return data / "KORVAN2.DAT"; }
    // A program of the set by its host name ("korvan2", "sentrel").
    std::filesystem::path Program(std::string_view name) const { return bin / name; }
};

// The folders for an executable at `executable` (an absolute path).
ShippedFolders ShippedFoldersOf(const std::filesystem::path& executable);

// The folders of the running executable, found through /proc/self/exe (the
// real file, whatever link started it); nullopt when that cannot be read.
std::optional<ShippedFolders> FindShippedFolders();

// The player's data file for drive C:, when it exists in `folders`.
std::vector<pc::ShippedFile> PlayerDataFiles(const ShippedFolders& folders);

}  // namespace host
