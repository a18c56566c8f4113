/*
 * Lists module files by name and turns those names into test-case names.
 */
#include "tests/support/module_corpus.h"

#include <algorithm>
#include <cctype>

namespace korvan_test {

std::vector<std::string> ModulesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.path().extension() == ".mod") names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> InstalledModules() { return ModulesIn(kModuleDirectory); }

std::string ModuleCaseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& c : name) {
        // The cast matters because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

}  // namespace korvan_test
