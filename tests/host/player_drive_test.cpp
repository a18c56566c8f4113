/*
 * Checks where the guest book is kept and which folder becomes the player's DOS drive. A table
 * test gives GuestBookFolder an XDG value and a home value and compares the path it derives. The
 * fixture lays out a shipped data file in a scratch folder, and its tests pass ChoosePlayerDrive
 * the options, a candidate folder and the shipped folders. That call edits the options in place
 * and returns a message only when the run must stop, so the tests look at both.
 */
#include "host/run/player_drive.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/scratch_directory.h"

namespace host {
namespace {

namespace fs = std::filesystem;

struct FolderCase {
    const char* name;
    const char* xdg;
    const char* home;
    const char* expected;  // nullptr: none
};

TEST(PlayerDriveTest, GuestBookFolderFollowsTheXdgRules) {
    const FolderCase cases[] = {
        {"xdg set", "/data/me", "/home/me", "/data/me/korvan2"},
        {"xdg unset", nullptr, "/home/me", "/home/me/.local/share/korvan2"},
        {"xdg empty", "", "/home/me", "/home/me/.local/share/korvan2"},
        {"xdg relative is ignored", "data", "/home/me", "/home/me/.local/share/korvan2"},
        {"nothing known", nullptr, nullptr, nullptr},
    };
    for (const FolderCase& c : cases) {
        const auto folder = GuestBookFolder(c.xdg, c.home);
        // The folder is optional: with neither value known there is nothing to build a path from,
        // and the result must be empty.
        if (!c.expected) {
            EXPECT_FALSE(folder) << c.name;
        } else {
            EXPECT_EQ(folder, fs::path(c.expected)) << c.name;
        }
    }
}

class PlayerDriveChoice : public ::testing::Test {
protected:
    PlayerDriveChoice() {
        shipped = ShippedFoldersOf(root / "prefix" / "bin" / "korvan2");
        fs::create_directories(shipped.data);
        std::ofstream(shipped.DataFile()) << "data";
        options.machine.dosDirectory = root / "cwd";
    }
    // The order of these members matters: root is initialized from scratch, and the constructor
    // body needs both to lay out the shipped files.
    korvan_test::ScratchDirectory scratch{"korvan-drive"};
    const fs::path root = scratch.Path();
    ShippedFolders shipped;
    HostOptions options;
};

TEST_F(PlayerDriveChoice, DemoModeUsesTheDataFolderMadeOnFirstUseWithTheShippedData) {
    const fs::path folder = root / "xdg" / "korvan2";
    // An empty result means success; a filled one carries the error text.
    ASSERT_FALSE(ChoosePlayerDrive(options, folder, shipped));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(options.machine.dosDirectory, folder);
    ASSERT_EQ(options.machine.shippedFiles.size(), 1u);
    EXPECT_EQ(options.machine.shippedFiles[0].hostFile, shipped.DataFile());
    EXPECT_EQ(options.exitNote, "the guest book is " + (folder / "KORVAN2.CMT").string());
    // Nothing is copied into the folder.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(PlayerDriveChoice, DirIsExactlyThatFolderAndAModuleChangesNothing) {
    options.dirGiven = true;
    options.machine.dosDirectory = root / "given";
    EXPECT_FALSE(ChoosePlayerDrive(options, root / "xdg" / "korvan2", shipped));
    EXPECT_EQ(options.machine.dosDirectory, root / "given");
    EXPECT_TRUE(options.machine.shippedFiles.empty());
    EXPECT_EQ(options.exitNote, "the guest book is " + (root / "given" / "KORVAN2.CMT").string());
    EXPECT_FALSE(fs::exists(root / "xdg"));

    // A command tail that names a module makes this an ordinary run: no note, no shipped files,
    // and the drive stays where it was.
    HostOptions module;
    module.commandTail = " SONG.MOD";
    module.machine.dosDirectory = root / "cwd";
    EXPECT_FALSE(ChoosePlayerDrive(module, root / "xdg" / "korvan2", shipped));
    EXPECT_TRUE(module.exitNote.empty());
    EXPECT_EQ(module.machine.dosDirectory, root / "cwd");
    EXPECT_TRUE(module.machine.shippedFiles.empty());
}

TEST_F(PlayerDriveChoice, AFolderThatCannotBeMadeStopsTheRun) {
    // A plain file stands where the parent folder would have to be, so creating the folder below
    // it must fail.
    std::ofstream(root / "file") << "in the way";
    const auto error = ChoosePlayerDrive(options, root / "file" / "korvan2", shipped);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find((root / "file" / "korvan2").string()), std::string::npos);
    // Having no folder at all is an error too, not a silent fall back to the current drive.
    EXPECT_TRUE(ChoosePlayerDrive(options, std::nullopt, shipped));
}

}  // namespace
}  // namespace host
