// The drive held in memory: entries, shipped files, shared bytes and the
// change count a host saves by.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "pc/drive_memory.h"

namespace {

using pc::DriveAccess;
using pc::DriveCreation;
using pc::DriveEntry;
using pc::DriveError;
using pc::DrivePath;
using pc::MemoryDrive;

// The view made from a literal leaves out its closing null, so Bytes("A") is one byte long.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// An empty name stands for the top folder.
DrivePath Tree(std::string name) { return {DrivePath::Place::Tree, std::move(name)}; }

TEST(MemoryDriveTest, EntriesAndFoldersAreListedPerFolder) {
    MemoryDrive drive;
    // No MakeFolder comes first: putting the file is enough for "Songs" to exist as a folder.
    drive.PutFile("Songs/a.mod", Bytes("A"));
    drive.PutFile("notes.txt", Bytes("N"));
    drive.MakeFolder("empty");
    std::vector<std::string> names;
    ASSERT_TRUE(drive.List("", names));
    // Byte order puts the capital "S" before "e" and "n". The nested a.mod isn't listed here.
    EXPECT_EQ(names, (std::vector<std::string>{"Songs", "empty", "notes.txt"}));
    // names still holds three entries from the call before; List replaces them and doesn't append.
    ASSERT_TRUE(drive.List("Songs", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a.mod"}));
    EXPECT_FALSE(drive.List("notes.txt", names));
    EXPECT_FALSE(drive.List("missing", names));
    EXPECT_EQ(drive.Stat(Tree("")), DriveEntry::Folder);
    EXPECT_EQ(drive.Stat(Tree("Songs")), DriveEntry::Folder);
    EXPECT_EQ(drive.Stat(Tree("Songs/a.mod")), DriveEntry::File);
    EXPECT_EQ(drive.Stat(Tree("songs/a.mod")), DriveEntry::Missing);  // the DOS matches names, not the drive
}

TEST(MemoryDriveTest, OpenFollowsTheCreationRule) {
    MemoryDrive drive;
    drive.PutFile("there", Bytes("kept"));
    EXPECT_EQ(drive.Open(Tree("missing"), DriveAccess::Read, DriveCreation::None).error, DriveError::NotFound);
    EXPECT_EQ(drive.Open(Tree("there"), DriveAccess::ReadWrite, DriveCreation::Exclusive).error, DriveError::Exists);
    // Create makes the file but not the folders on its way.
    EXPECT_EQ(drive.Open(Tree("nofolder/new"), DriveAccess::ReadWrite, DriveCreation::Create).error,
              DriveError::NotFound);
    drive.MakeFolder("dir");
    // A folder can't be opened as a file, not even for reading.
    EXPECT_EQ(drive.Open(Tree("dir"), DriveAccess::Read, DriveCreation::None).error, DriveError::Denied);
    // Create keeps what is there: cutting is the caller's business.
    ASSERT_TRUE(drive.Open(Tree("there"), DriveAccess::ReadWrite, DriveCreation::Create).file);
    EXPECT_EQ(drive.ReadWhole(Tree("there")), Bytes("kept"));
    ASSERT_TRUE(drive.Open(Tree("dir/new"), DriveAccess::ReadWrite, DriveCreation::Exclusive).file);
    EXPECT_EQ(drive.Stat(Tree("dir/new")), DriveEntry::File);
}

TEST(MemoryDriveTest, HandlesOnOneFileShareItsBytesAndEveryChangeCounts) {
    MemoryDrive drive;
    // The count is compared with this value, so the test doesn't depend on where it starts.
    const std::uint64_t before = drive.Changes();
    auto writer = drive.Open(Tree("book"), DriveAccess::ReadWrite, DriveCreation::Create).file;
    auto reader = drive.Open(Tree("book"), DriveAccess::Read, DriveCreation::None).file;
    ASSERT_TRUE(writer && reader);
    const std::vector<std::uint8_t> text = Bytes("hello");
    // The file is empty, so writing five bytes at offset 3 leaves a gap of three, which must read
    // as zeros, and a length of 3 + 5 = 8.
    EXPECT_EQ(writer->WriteAt(3, text), 5u);
    // Filled with FFh so that the zeros of the gap are seen to come from the read. Of the 16 bytes
    // asked for, 8 are there.
    std::vector<std::uint8_t> got(16, 0xFF);
    EXPECT_EQ(reader->ReadAt(0, got), 8u);
    got.resize(8);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0, 0, 0, 'h', 'e', 'l', 'l', 'o'}));
    // Reading past the end, at 20 of 8, gives no bytes.
    EXPECT_EQ(reader->ReadAt(20, got), 0u);
    EXPECT_TRUE(writer->Resize(4));
    EXPECT_EQ(reader->Length(), 4u);
    // ReadOnly tells of the file and not of the handle: this one was opened for reading, yet
    // answers false until the writer changes the file.
    EXPECT_FALSE(reader->ReadOnly());
    EXPECT_TRUE(writer->MakeReadOnly());
    EXPECT_TRUE(reader->ReadOnly());
    // Made, written, cut, made read only.
    EXPECT_EQ(drive.Changes(), before + 4);
}

TEST(MemoryDriveTest, ShippedFilesOpenForReadingOnly) {
    MemoryDrive drive;
    drive.Ship("KORVAN2.DAT", Bytes("data"));
    const DrivePath shipped{DrivePath::Place::Shipped, "KORVAN2.DAT"};
    EXPECT_EQ(drive.ShippedNames(), (std::vector<std::string>{"KORVAN2.DAT"}));
    EXPECT_EQ(drive.Stat(shipped), DriveEntry::File);
    // Shipped files and the tree are separate places, so the same name is missing here.
    EXPECT_EQ(drive.Stat(Tree("KORVAN2.DAT")), DriveEntry::Missing);
    EXPECT_EQ(drive.Open(shipped, DriveAccess::ReadWrite, DriveCreation::None).error, DriveError::Denied);
    EXPECT_EQ(drive.ReadWhole(shipped), Bytes("data"));
    EXPECT_FALSE(drive.HostPath(shipped));
}

TEST(MemoryDriveTest, AnExclusiveLockWaitsForTheSharedOneToGo) {
#ifndef __linux__
    GTEST_SKIP() << "a second opener on another thread needs threads";
#else
    MemoryDrive drive;
    drive.PutFile("log", {});
    auto first = drive.Open(Tree("log"), DriveAccess::Read, DriveCreation::None).file;
    auto second = drive.Open(Tree("log"), DriveAccess::ReadWrite, DriveCreation::None).file;
    // False asks for a shared lock, true for an exclusive one.
    ASSERT_TRUE(first->Lock(false));
    std::atomic<bool> taken{false};
    std::thread writer([&] {
        second->Lock(true);
        // Set while the exclusive lock is held, so it can't become true before first lets go.
        taken = true;
        second->Unlock();
    });
    // Gives the writer time to reach its lock. If it is slower than that, the check below still
    // holds, so a busy host can't make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken);
    // Has to come before the join: the writer is waiting for this lock.
    first->Unlock();
    writer.join();
    EXPECT_TRUE(taken);
#endif
}

}  // namespace
