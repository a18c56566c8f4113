// Small modules of our own with golden files in the tree, so the golden
// suite runs where no module corpus is installed: the demo song, and modules
// made with the module builder that use every effect and every turn of the
// order list. Their golden files live in traces/own/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvan_test {

struct OwnModule {
    std::string name;  // file name, "*.mod"
    std::vector<std::uint8_t> bytes;
};

// Every own module, the demo song first (when it has been built).
std::vector<OwnModule> OwnModules();
std::vector<std::string> OwnModuleNames();

// Writes the own module `name` into `directory`; returns its path.
std::filesystem::path WriteOwnModule(const std::filesystem::path& directory, const std::string& name);

}  // namespace korvan_test
