// A fresh directory for one test under the system's temporary folder, named
// after the prefix, the process and the test (so two objects of one test
// with one prefix share it), removed with everything in it (read-only files
// too) when the object goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace korvan_test {

class ScratchDirectory {
public:
    // `prefix` starts the directory's name (e.g. "korvan-dos").
    explicit ScratchDirectory(std::string_view prefix = "korvan-test");
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Canonical, so it compares equal to what the DOS resolves.
    const std::filesystem::path& Path() const { return path_; }
    // Writes `bytes` as `name` (sub-folders made as needed); returns the path.
    std::filesystem::path Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace korvan_test
