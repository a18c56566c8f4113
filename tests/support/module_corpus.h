// The installed corpus of real modules (Debian's tecnoballz-data) and the
// test-case names made from their file names.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace korvan_test {

inline const std::filesystem::path kModuleDirectory = "/usr/share/games/tecnoballz/musics";

// The .mod files in `directory`, by file name, sorted.
std::vector<std::string> ModulesIn(const std::filesystem::path& directory);
// The same for the installed corpus.
std::vector<std::string> InstalledModules();
// A case name from a module's file name: its stem, with every character
// other than a letter or digit made "_" ("area1-game.mod": area1_game).
std::string ModuleCaseName(const ::testing::TestParamInfo<std::string>& info);

}  // namespace korvan_test
