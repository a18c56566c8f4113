#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

namespace korvan_test {

namespace fs = std::filesystem;

namespace {

// Objects sharing each directory: the first makes it afresh, the last
// removes it. A second one must not swap the directory under the first:
// a machine's drive C: holds the directory itself, not its name.
std::map<std::string, int>& Users() {
    static std::map<std::string, int> users;
    return users;
}

}  // namespace

ScratchDirectory::ScratchDirectory(std::string_view prefix) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "-" + test->name() : "test";
    for (char& c : name) {
        if (c == '/') c = '-';
    }
    path_ = fs::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + name);
    if (Users()[path_.string()]++ == 0) fs::remove_all(path_);
    fs::create_directories(path_);
    path_ = fs::canonical(path_);
}

ScratchDirectory::~ScratchDirectory() {
    const fs::path named = fs::temp_directory_path() / path_.filename();
    if (--Users()[named.string()] > 0) return;
    std::error_code error;
    // Read-only files and folders made by a test must not stop the clean-up.
    for (auto it = fs::recursive_directory_iterator(path_, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
}

fs::path ScratchDirectory::Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    const fs::path file = path_ / fs::path(name);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}

}  // namespace korvan_test
