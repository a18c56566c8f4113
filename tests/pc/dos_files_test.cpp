// File handles: access, the read-only attribute, shipped files, appends,
// seeks, lengths and the handle table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pc/dos_fixture.h"

namespace {

using namespace dos_fixture;

struct AccessCase {
    std::uint8_t mode;
    std::uint16_t openError;
    std::uint16_t readError;
    std::uint16_t writeError;
};

TEST_F(DosTest, AccessModesAreHonoured) {
    const AccessCase cases[] = {
        {0x00, 0, 0, dos_error::kAccessDenied},
        {0x01, 0, dos_error::kAccessDenied, 0},
        {0x02, 0, 0, 0},
        {0x40, 0, 0, dos_error::kAccessDenied},  // sharing bits do not change access
        {0x42, 0, 0, 0},
        {0x03, dos_error::kInvalidAccess, 0, 0},
        {0x07, dos_error::kInvalidAccess, 0, 0},
    };
    for (const auto& c : cases) {
        WriteHostFile(Root() / "FILE.BIN", "abcdef");
        auto handle = Open("FILE.BIN", c.mode);
        ASSERT_EQ(handle.error, c.openError) << int(c.mode);
        if (!handle.Ok()) continue;
        auto read = D().Read(handle.value, Buffer(), 2);
        EXPECT_EQ(read.error, c.readError) << int(c.mode);
        if (read.Ok()) {
            EXPECT_EQ(read.value, 2);
            EXPECT_EQ(BufferText(2), "ab");
        }
        auto written = WriteText(handle.value, "XY");
        EXPECT_EQ(written.error, c.writeError) << int(c.mode);
        ASSERT_TRUE(D().Close(handle.value).Ok());
        // Opening for writing never truncates; a write lands at the position.
        std::string expected = "abcdef";
        if (written.Ok()) expected.replace(read.Ok() ? 2 : 0, 2, "XY");
        EXPECT_EQ(ReadHostFile(Root() / "FILE.BIN"), expected) << int(c.mode);
    }
}

TEST_F(DosTest, ReadOnlyFilesOpenOnlyForReading) {
    WriteHostFile(Root() / "RO.TXT", "fixed");
    fs::permissions(Root() / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
    auto reading = Open("RO.TXT", 0);
    ASSERT_TRUE(reading.Ok());
    EXPECT_EQ(ReadAll(reading.value), "fixed");
    EXPECT_EQ(Open("RO.TXT", 1).error, dos_error::kAccessDenied);
    EXPECT_EQ(Open("RO.TXT", 2).error, dos_error::kAccessDenied);
    EXPECT_EQ(Create("RO.TXT").error, dos_error::kAccessDenied);
    EXPECT_EQ(ReadHostFile(Root() / "RO.TXT"), "fixed");

    // Created read-only: this handle writes, the next open for writing fails.
    auto made = Create("MADE.TXT", 0x01);
    ASSERT_TRUE(made.Ok());
    EXPECT_TRUE(WriteText(made.value, "once").Ok());
    ASSERT_TRUE(D().Close(made.value).Ok());
    EXPECT_EQ(ReadHostFile(Root() / "MADE.TXT"), "once");
    EXPECT_EQ(Open("MADE.TXT", 2).error, dos_error::kAccessDenied);
    EXPECT_EQ(Create("DIR", 0x10).error, dos_error::kAccessDenied);
}

// A shipped file stands in for a missing one, read only; the drive's own
// file of that name always wins.
TEST_F(DosTest, ShippedFileShowsReadOnlyWhereTheDriveLacksIt) {
    TempDir shipped("korvan-shipped");
    const fs::path data = shipped.Path() / "KORVAN2.DAT";
    WriteHostFile(data, "shipped");
    pc::MachineConfig config;
    config.dosDirectory = Root();
    config.shippedFiles = {{"KORVAN2.DAT", data}, {"GONE.DAT", shipped.Path() / "GONE.DAT"}};
    machine_ = std::make_unique<pc::Machine>(config);

    for (const char* name : {"KORVAN2.DAT", "korvan2.dat", "C:\\KORVAN2.DAT", ".\\Korvan2.Dat", "C:/korvan2.dat"}) {
        auto handle = Open(name, 0);
        ASSERT_TRUE(handle.Ok()) << name;
        EXPECT_EQ(ReadAll(handle.value), "shipped") << name;
        EXPECT_EQ(D().Seek(handle.value, 2, 0).value, 7u) << name;
        ASSERT_TRUE(D().Close(handle.value).Ok());
    }
    // Writing is refused in every form, and nothing is copied onto the drive.
    EXPECT_EQ(Open("KORVAN2.DAT", 1).error, dos_error::kAccessDenied);
    EXPECT_EQ(Open("KORVAN2.DAT", 2).error, dos_error::kAccessDenied);
    EXPECT_EQ(Create("KORVAN2.DAT").error, dos_error::kAccessDenied);
    EXPECT_EQ(ReadHostFile(data), "shipped");
    EXPECT_TRUE(fs::is_empty(Root()));
    // Only the drive's root shows it; a shipped file missing on the host is
    // simply not there.
    fs::create_directories(Root() / "SUB");
    EXPECT_EQ(Open("SUB\\KORVAN2.DAT", 0).error, dos_error::kFileNotFound);
    EXPECT_EQ(Open("GONE.DAT", 0).error, dos_error::kFileNotFound);

    // The drive's own file wins, and writes go to it alone.
    WriteHostFile(Root() / "Korvan2.dat", "own");
    auto own = Open("KORVAN2.DAT", 2);
    ASSERT_TRUE(own.Ok());
    EXPECT_EQ(ReadAll(own.value), "own");
    EXPECT_TRUE(WriteText(own.value, "+").Ok());
    ASSERT_TRUE(D().Close(own.value).Ok());
    EXPECT_EQ(ReadHostFile(Root() / "Korvan2.dat"), "own+");
    EXPECT_EQ(ReadHostFile(data), "shipped");
}

TEST_F(DosTest, CreateNewRefusesAnExistingFile) {
    auto made = D().CreateNew(Name("NEW.TXT"), 0);
    ASSERT_TRUE(made.Ok());
    EXPECT_TRUE(WriteText(made.value, "first").Ok());
    ASSERT_TRUE(D().Close(made.value).Ok());
    EXPECT_EQ(D().CreateNew(Name("new.txt"), 0).error, dos_error::kFileExists);
    EXPECT_EQ(ReadHostFile(Root() / "NEW.TXT"), "first");
    EXPECT_EQ(D().CreateNew(Name("NOWHERE\\NEW.TXT"), 0).error, dos_error::kPathNotFound);
}

// Two programs that each seek to the end and write both keep their bytes;
// any other position is written where it says.
TEST_F(DosTest, WriteAfterASeekToTheEndAppendsAtTheEndOfThatMoment) {
    WriteHostFile(Root() / "BOOK.CMT", "0123");
    pc::MachineConfig config;
    config.dosDirectory = Root();
    pc::Machine other(config);
    auto mine = Open("BOOK.CMT", 2);
    ASSERT_TRUE(mine.Ok());
    for (std::size_t i = 0; i < 5; ++i) other.memory.Write8(kNameSegment, std::uint16_t(i), std::uint8_t("BOOK."[i]));
    for (std::size_t i = 0; i < 4; ++i) other.memory.Write8(kNameSegment, std::uint16_t(5 + i), std::uint8_t("CMT"[i]));
    auto theirs = other.dos.Open({0, kNameSegment}, 2);
    ASSERT_TRUE(theirs.Ok());
    EXPECT_EQ(D().Seek(mine.value, 2, 0).value, 4u);
    EXPECT_EQ(other.dos.Seek(theirs.value, 2, 0).value, 4u);
    EXPECT_TRUE(WriteText(mine.value, "mine").Ok());
    for (std::size_t i = 0; i < 6; ++i)
        other.memory.Write8(kBufferSegment, std::uint16_t(i), std::uint8_t("theirs"[i]));
    auto written = other.dos.Write(theirs.value, {0, kBufferSegment}, 6);
    EXPECT_TRUE(written.Ok());
    EXPECT_EQ(written.value, 6);
    // The position follows the bytes each handle wrote.
    EXPECT_EQ(D().Seek(mine.value, 1, 0).value, 8u);
    EXPECT_EQ(other.dos.Seek(theirs.value, 1, 0).value, 14u);
    EXPECT_EQ(ReadHostFile(Root() / "BOOK.CMT"), "0123minetheirs");

    // A seek elsewhere writes in place again.
    ASSERT_TRUE(D().Seek(mine.value, 0, 1).Ok());
    EXPECT_TRUE(WriteText(mine.value, "X").Ok());
    ASSERT_TRUE(D().Close(mine.value).Ok());
    ASSERT_TRUE(other.dos.Close(theirs.value).Ok());
    EXPECT_EQ(ReadHostFile(Root() / "BOOK.CMT"), "0X23minetheirs");
}

TEST_F(DosTest, OpeningADirectoryIsDenied) {
    fs::create_directories(Root() / "SUB");
    EXPECT_EQ(Open("SUB", 0).error, dos_error::kAccessDenied);
    EXPECT_EQ(Open("sub", 2).error, dos_error::kAccessDenied);
}

TEST_F(DosTest, ReadDeliversFewerBytesAtTheEnd) {
    WriteHostFile(Root() / "TEN.BIN", "0123456789");
    auto handle = Open("TEN.BIN", 0);
    ASSERT_TRUE(handle.Ok());
    const std::pair<std::uint16_t, std::uint16_t> reads[] = {{4, 4}, {10, 6}, {10, 0}, {1, 0}};
    for (auto [asked, delivered] : reads) {
        auto result = D().Read(handle.value, Buffer(), asked);
        ASSERT_TRUE(result.Ok());
        EXPECT_EQ(result.value, delivered) << asked;
    }
    EXPECT_EQ(D().Seek(handle.value, 1, 0).value, 10u);
}

struct SeekCase {
    std::uint8_t method;
    std::int32_t offset;
    std::uint16_t error;
    std::uint32_t position;
};

TEST_F(DosTest, SeekMethods) {
    WriteHostFile(Root() / "TEN.BIN", "0123456789");
    auto handle = Open("TEN.BIN", 0);
    ASSERT_TRUE(handle.Ok());
    const SeekCase cases[] = {
        {0, 3, 0, 3},
        {1, 2, 0, 5},
        {1, -1, 0, 4},
        {2, 0, 0, 10},
        {2, -3, 0, 7},
        {0, 0x12345, 0, 0x12345},
        {3, 0, dos_error::kInvalidFunction, 0},
        {0xFF, 0, dos_error::kInvalidFunction, 0},
        {0, -2, 0, 0xFFFFFFFEu},
    };
    for (const auto& c : cases) {
        auto result = D().Seek(handle.value, c.method, c.offset);
        EXPECT_EQ(result.error, c.error) << int(c.method) << " " << c.offset;
        if (result.Ok()) {
            EXPECT_EQ(result.value, c.position) << int(c.method) << " " << c.offset;
        }
    }
    // Before the start the position wraps; reads there find nothing.
    EXPECT_EQ(D().Read(handle.value, Buffer(), 4).value, 0);
    // Writing there finds the drive full instead of making a 4 GiB file.
    ASSERT_TRUE(D().Close(handle.value).Ok());
    handle = Open("TEN.BIN", 2);
    ASSERT_TRUE(D().Seek(handle.value, 0, -2).Ok());
    auto written = WriteText(handle.value, "zz");
    EXPECT_TRUE(written.Ok());
    EXPECT_EQ(written.value, 0);
    EXPECT_EQ(fs::file_size(Root() / "TEN.BIN"), 10u);
    ASSERT_TRUE(D().Seek(handle.value, 2, -2).Ok());
    EXPECT_EQ(ReadAll(handle.value), "89");
}

TEST_F(DosTest, WritesExtendAndAZeroCountTruncates) {
    auto handle = Create("OUT.BIN");
    ASSERT_TRUE(handle.Ok());
    EXPECT_EQ(WriteText(handle.value, "0123456789").value, 10);
    ASSERT_TRUE(D().Seek(handle.value, 0, 4).Ok());
    EXPECT_EQ(D().Write(handle.value, Buffer(), 0).value, 0);
    EXPECT_EQ(ReadHostFile(Root() / "OUT.BIN"), "0123");
    // A write past the end fills the gap with zeros.
    ASSERT_TRUE(D().Seek(handle.value, 0, 6).Ok());
    ASSERT_TRUE(WriteText(handle.value, "Z").Ok());
    EXPECT_EQ(ReadHostFile(Root() / "OUT.BIN"), std::string("0123\0\0Z", 7));
    // Read back through the same handle, from the start.
    ASSERT_TRUE(D().Seek(handle.value, 0, 0).Ok());
    EXPECT_EQ(ReadAll(handle.value), std::string("0123\0\0Z", 7));
    // Create truncates an existing file.
    ASSERT_TRUE(D().Close(handle.value).Ok());
    ASSERT_TRUE(Create("out.bin").Ok());
    EXPECT_EQ(fs::file_size(Root() / "OUT.BIN"), 0u);
}

TEST_F(DosTest, TwoHandlesOnOneFileSeeEachOthersWrites) {
    auto writer = Create("LOG.TXT");
    ASSERT_TRUE(writer.Ok());
    auto reader = Open("LOG.TXT", 0);
    ASSERT_TRUE(reader.Ok());
    ASSERT_TRUE(WriteText(writer.value, "hello").Ok());
    EXPECT_EQ(ReadAll(reader.value), "hello");
}

TEST_F(DosTest, FileHandlesStartAtFiveAndRunOut) {
    WriteHostFile(Root() / "A.TXT", "a");
    std::vector<std::uint16_t> handles;
    for (int i = 5; i < Dos::kMaxHandles; ++i) {
        auto handle = Open("A.TXT", 0);
        ASSERT_TRUE(handle.Ok());
        EXPECT_EQ(handle.value, i);
        handles.push_back(handle.value);
    }
    EXPECT_EQ(Open("A.TXT", 0).error, dos_error::kTooManyOpenFiles);
    EXPECT_EQ(Create("B.TXT").error, dos_error::kTooManyOpenFiles);
    EXPECT_FALSE(fs::exists(Root() / "B.TXT"));
    ASSERT_TRUE(D().Close(9).Ok());
    EXPECT_EQ(Open("A.TXT", 0).value, 9);
}

TEST_F(DosTest, InvalidHandlesAreErrorSix) {
    WriteHostFile(Root() / "A.TXT", "a");
    auto handle = Open("A.TXT", 0);
    ASSERT_TRUE(handle.Ok());
    ASSERT_TRUE(D().Close(handle.value).Ok());
    for (std::uint16_t bad : {handle.value, std::uint16_t(6), std::uint16_t(Dos::kMaxHandles), std::uint16_t(0xFFFF)}) {
        EXPECT_EQ(D().Close(bad).error, dos_error::kInvalidHandle) << bad;
        EXPECT_EQ(D().Read(bad, Buffer(), 1).error, dos_error::kInvalidHandle) << bad;
        EXPECT_EQ(D().Write(bad, Buffer("x"), 1).error, dos_error::kInvalidHandle) << bad;
        EXPECT_EQ(D().Seek(bad, 0, 0).error, dos_error::kInvalidHandle) << bad;
    }
}

TEST_F(DosTest, AuxAndPrinterHaveNothingAttached) {
    EXPECT_EQ(D().Write(3, Buffer("abc"), 3).value, 3);
    EXPECT_EQ(D().Write(4, Buffer("abc"), 3).value, 3);
    EXPECT_EQ(D().Read(3, Buffer(), 3).value, 0);
    EXPECT_EQ(D().Read(4, Buffer(), 3).value, 0);
}

TEST_F(DosTest, ClosedStandardHandleIsReusedFirst) {
    WriteHostFile(Root() / "A.TXT", "a");
    ASSERT_TRUE(D().Close(3).Ok());
    EXPECT_EQ(Open("A.TXT", 0).value, 3);
}

// The same DOS over a drive in memory: names, creation, the read-only
// attribute, appends from a second machine and a shipped file, with the
// bytes read back the way a host does.
TEST_F(DosTest, TheDosKeepsItsRulesOnADriveInMemory) {
    auto drive = std::make_shared<pc::MemoryDrive>();
    drive->PutFile("Book.cmt", {'0', '1'});
    drive->MakeFolder("Songs");
    drive->Ship("KORVAN2.DAT", {'d', 'a', 't'});
    BootOn(drive);
    pc::MachineConfig config;
    config.drive = drive;
    pc::Machine other(config);

    auto mine = Open("BOOK.CMT", 2);
    ASSERT_TRUE(mine.Ok());
    for (std::size_t i = 0; i < 9; ++i) {
        other.memory.Write8(kNameSegment, std::uint16_t(i), std::uint8_t("book.CMT"[i]));
    }
    auto theirs = other.dos.Open({0, kNameSegment}, 2);
    ASSERT_TRUE(theirs.Ok());
    EXPECT_EQ(D().Seek(mine.value, 2, 0).value, 2u);
    EXPECT_EQ(other.dos.Seek(theirs.value, 2, 0).value, 2u);
    EXPECT_TRUE(WriteText(mine.value, "ab").Ok());
    other.memory.Write8(kBufferSegment, 0, 'c');
    EXPECT_EQ(other.dos.Write(theirs.value, {0, kBufferSegment}, 1).value, 1);
    EXPECT_EQ(D().ReadFile("C:\\book.cmt"), (std::vector<std::uint8_t>{'0', '1', 'a', 'b', 'c'}));

    auto made = Create("SONGS\\NEW.MOD", 0x01);
    ASSERT_TRUE(made.Ok());
    EXPECT_TRUE(WriteText(made.value, "mod").Ok());
    ASSERT_TRUE(D().Close(made.value).Ok());
    EXPECT_EQ(drive->Stat({pc::DrivePath::Place::Tree, "Songs/NEW.MOD"}), pc::DriveEntry::File);
    EXPECT_EQ(Open("songs\\new.mod", 2).error, dos_error::kAccessDenied);
    EXPECT_EQ(Create("NOWHERE\\NEW.MOD").error, dos_error::kPathNotFound);
    EXPECT_EQ(D().CreateNew(Name("BOOK.CMT"), 0).error, dos_error::kFileExists);

    EXPECT_EQ(D().ReadFile("KORVAN2.DAT"), (std::vector<std::uint8_t>{'d', 'a', 't'}));
    EXPECT_EQ(Open("KORVAN2.DAT", 1).error, dos_error::kAccessDenied);
    EXPECT_EQ(D().HostPath("BOOK.CMT", true), std::nullopt);  // no host folder behind it
    EXPECT_EQ(D().ReadFile("MISSING.TXT"), std::nullopt);
    EXPECT_EQ(D().ReadFile("SONGS"), std::nullopt);
}

}  // namespace
