/*
 * Copies two folders of the module's file system into a drive in memory, once, and hands that same
 * drive to every caller. Filled does the copying and PageDrive keeps the result, so files added to
 * the folders after the first call do not show up.
 */
#include "web/web_drive.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace web {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::shared_ptr<pc::MemoryDrive> Filled() {
    auto drive = std::make_shared<pc::MemoryDrive>();
    std::error_code error;
    // A missing folder sets `error` and the loop is skipped, leaving that part of the drive empty.
    for (fs::recursive_directory_iterator entry("/drive", error), end; !error && entry != end; entry.increment(error)) {
        // Names are kept relative to the folder, so /drive/SONGS/A.MOD is stored as SONGS/A.MOD.
        const std::string name = fs::relative(entry->path(), "/drive", error).generic_string();
        if (entry->is_directory(error)) {
            drive->MakeFolder(name);
        } else if (entry->is_regular_file(error)) {
            drive->PutFile(name, Bytes(entry->path()));
        }
    }
    for (fs::directory_iterator entry("/shipped", error), end; !error && entry != end; entry.increment(error)) {
        if (entry->is_regular_file(error)) drive->Ship(entry->path().filename().string(), Bytes(entry->path()));
    }
    return drive;
}

}  // namespace

std::shared_ptr<pc::MemoryDrive> PageDrive() {
    static const std::shared_ptr<pc::MemoryDrive> drive = Filled();
    return drive;
}

void UsePageDrive(host::HostOptions& options) { options.machine.drive = PageDrive(); }

}  // namespace web
