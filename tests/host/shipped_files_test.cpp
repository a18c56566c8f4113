/*
 * Checks how the folders of the shipped files are derived from the executable's path, and when the
 * player's data file is offered. ShippedFoldersOf works on a given path, FindShippedFolders on the
 * running program, and PlayerDataFiles takes the folders and looks on the disk.
 */
#include "host/run/shipped_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/scratch_directory.h"

namespace host {
namespace {

namespace fs = std::filesystem;

struct FoldersCase {
    const char* name;
    const char* executable;
    const char* bin;
    const char* data;
};

TEST(ShippedFilesTest, DataFolderIsShareKorvan2BesideTheBinFolder) {
    const FoldersCase cases[] = {
        {"build tree", "/work/k/build/bin/korvan2", "/work/k/build/bin", "/work/k/build/share/korvan2"},
        {"installed", "/usr/local/bin/sentrel", "/usr/local/bin", "/usr/local/share/korvan2"},
        {"prefix root", "/bin/korvan2", "/bin", "/share/korvan2"},
    };
    for (const FoldersCase& c : cases) {
        // These paths need not exist: the result comes from the path's text. The program's own
        // name plays no part, so sentrel in /usr/local/bin still gets /usr/local/share/korvan2.
        const ShippedFolders folders = ShippedFoldersOf(c.executable);
        EXPECT_EQ(folders.bin, fs::path(c.bin)) << c.name;
        EXPECT_EQ(folders.data, fs::path(c.data)) << c.name;
        EXPECT_EQ(folders.DataFile(), fs::path(c.data) / "KORVAN2.DAT") << c.name;
        EXPECT_EQ(folders.Program("korvan2"), fs::path(c.bin) / "korvan2") << c.name;
    }
}

TEST(ShippedFilesTest, RunningExecutableIsFoundInItsBinFolder) {
    const std::optional<ShippedFolders> folders = FindShippedFolders();
    ASSERT_TRUE(folders);
    EXPECT_TRUE(folders->bin.is_absolute());
    // This test program itself lies in the folder found.
    EXPECT_TRUE(fs::is_regular_file(folders->Program("host_tests")));
}

TEST(ShippedFilesTest, PlayerDataFileIsOfferedOnlyWhenItExists) {
    const korvan_test::ScratchDirectory scratch("korvan-shipped");
    const fs::path& root = scratch.Path();
    const ShippedFolders folders = ShippedFoldersOf(root / "bin" / "korvan2");
    // Nothing has been created yet, so a missing data file gives an empty list and no error.
    EXPECT_TRUE(PlayerDataFiles(folders).empty());
    fs::create_directories(folders.data);
    // The folder must exist first, as a stream does not create one. The temporary stream closes at
    // the end of this statement, so the file is complete before it is looked for.
    std::ofstream(folders.DataFile()) << "data";
    const std::vector<pc::ShippedFile> files = PlayerDataFiles(folders);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].dosName, "KORVAN2.DAT");
    EXPECT_EQ(files[0].hostFile, folders.DataFile());
}

}  // namespace
}  // namespace host
