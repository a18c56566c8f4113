// The checksum: the byte total modulo 65536 as four hexadecimal digits, read
// from a file in 8 KiB blocks through the virtual DOS.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "checker/checksum.h"
#include "checker/program_image.h"
#include "tests/checker/checker_fixture.h"

namespace {

using checker_test::Bytes;
using checker_test::Repeated;
using checker_test::ScratchDirectory;

// A stack frame for the routine, well away from anything DOS uses.
constexpr pc::FarPtr kFrame{0x0000, 0x2000};
// This segment starts 64 KiB above the frame's, so the two areas do not overlap.
constexpr pc::FarPtr kReportArea{0x0000, 0x3000};

// Gives each test a fresh machine whose DOS drive is an empty scratch folder, with the file
// library and the checksum routine set up on it.
class ChecksumTest : public ::testing::Test {
protected:
    ChecksumTest() : machine(Config(scratch)) {}
    static pc::MachineConfig Config(const ScratchDirectory& scratch) {
        pc::MachineConfig config;
        config.dosDirectory = scratch.Path();
        return config;
    }
    // The next handle DOS gives out: shows whether the routine left one open.
    std::uint16_t NextHandle() {
        // An empty file is enough, as only the number of the handle matters.
        scratch.Write("PROBE", {});
        constexpr char kName[] = "PROBE";
        // sizeof counts the closing NUL, which DOS needs to find the end of the name.
        for (std::uint16_t i = 0; i < sizeof kName; ++i) machine.memory.Write8(0x3100, i, std::uint8_t(kName[i]));
        const auto opened = machine.dos.Open({0, 0x3100}, 0);
        EXPECT_TRUE(opened.Ok());
        machine.dos.Close(opened.value);
        // DOS keeps handles 0 to 4 for the standard devices, so 5 means that no file was left
        // open.
        return opened.value;
    }

    // The order of these members matters: the machine's configuration needs the folder's path, and
    // the two objects below are built from the machine.
    ScratchDirectory scratch;
    pc::Machine machine;
    checker::FileLibrary files{machine, kReportArea};
    checker::Checksum checksum{machine, files, kFrame};
};

struct SumCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Not owned: the string behind it must outlive the case, as blocksSum does in SumsOfFiles.
    const char* digits;
};

// Since i * 37 alone repeats every 256 bytes, the second term shifts the pattern as it goes on:
// byte 0 is 0, but byte 256 is 1.
std::vector<std::uint8_t> Pattern(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = std::uint8_t(i * 37 + i / 251);
    return bytes;
}

// An independent reference that adds everything up in a wide integer and cuts to 16 bits only at
// the end, with no blocks involved.
std::string OnePassSum(const std::vector<std::uint8_t>& bytes) {
    const unsigned total = std::accumulate(bytes.begin(), bytes.end(), 0u);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", total & 0xFFFF);
    return digits;
}

TEST_F(ChecksumTest, SumsOfFiles) {
    // Three full 8 KiB blocks and 517 bytes more, so the last read comes back short.
    const std::vector<std::uint8_t> blocks = Pattern(3 * 8192 + 517);
    const std::string blocksSum = OnePassSum(blocks);
    // The digits can be checked by hand: 61h + 62h + 63h = 126h, 257 * 255 = 65535 = FFFFh, and
    // 8192 * 2 = 16384 = 4000h.
    const SumCase cases[] = {
        {"abc", Bytes("abc"), "0126"},
        {"one FFh", Repeated(1, 0xFF), "00FF"},
        {"257 FFh: a genuine FFFF", Repeated(257, 0xFF), "FFFF"},
        {"65536 01h wrap to 0", Repeated(65536, 0x01), "0000"},
        {"three blocks and a part", blocks, blocksSum.c_str()},
        {"exactly one block", Repeated(8192, 0x02), "4000"},
        {"length 0", {}, "0000"},
    };
    for (const SumCase& c : cases) {
        SCOPED_TRACE(c.name);
        scratch.Write("FILE.BIN", c.bytes);
        const checker::FileSum sum = checksum.FileChecksum("FILE.BIN");
        EXPECT_EQ(sum.digits, c.digits);
        // The flag tells a genuine FFFF, as in the third case, from the FFFF of a file that could
        // not be opened.
        EXPECT_TRUE(sum.readable);
    }
    // Every file was closed again, the empty one too.
    EXPECT_EQ(NextHandle(), 5);
}

TEST_F(ChecksumTest, AFileThatCannotBeOpenedGivesFFFFAndIsNotReadable) {
    std::filesystem::create_directory(scratch.Path() / "FOLDER");
    // A missing file, a missing folder on the way and a name that is itself a folder must all end
    // alike.
    for (const char* name : {"MISSING.DAT", "NOPATH\\FILE.DAT", "FOLDER"}) {
        SCOPED_TRACE(name);
        const checker::FileSum sum = checksum.FileChecksum(name);
        EXPECT_EQ(sum.digits, "FFFF");
        EXPECT_FALSE(sum.readable);
    }
}

TEST_F(ChecksumTest, AReadOnlyFileIsSummed) {
    const auto file = scratch.Write("KORVAN2.DAT", Bytes("abc"));
    // This replaces the whole mode and leaves no write permission, so the routine has to manage
    // with read access.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const checker::FileSum sum = checksum.FileChecksum("KORVAN2.DAT");
    EXPECT_EQ(sum.digits, "0126");
    EXPECT_TRUE(sum.readable);
}

TEST_F(ChecksumTest, ANameLongerThan79CharactersIsCutTo79) {
    const std::string name79(79, 'N');
    scratch.Write(name79, Bytes("abc"));
    // The only file has a name of exactly 79 characters, so names of 80 and 82 find it only once
    // they are cut.
    EXPECT_EQ(checksum.FileChecksum(name79 + "X").digits, "0126");
    EXPECT_EQ(checksum.FileChecksum(name79 + "XYZ").digits, "0126");
    // Not a prefix match: 78 characters name another file.
    EXPECT_EQ(checksum.FileChecksum(std::string(78, 'N')).digits, "FFFF");
}

TEST(ChecksumDigits, WordsAndBytesAsUpperCaseHex) {
    EXPECT_EQ(checker::ByteToHex(0x00), "00");
    EXPECT_EQ(checker::ByteToHex(0xAF), "AF");
    EXPECT_EQ(checker::WordToHex(0x0126), "0126");
    EXPECT_EQ(checker::WordToHex(0xA00B), "A00B");
    EXPECT_EQ(checker::WordToHex(0xFFFF), "FFFF");
}

TEST(ChecksumDigits, SumBytesTakesBytesUnsignedAndWraps) {
    const std::uint8_t block[] = {0xFF, 0x80, 0x01};
    // A count of 0 returns the starting sum unchanged.
    EXPECT_EQ(checker::SumBytes(0x1234, block, 0), 0x1234);
    // FFh + 80h = 17Fh; taken as signed bytes they would give FF7Fh.
    EXPECT_EQ(checker::SumBytes(0, block, 2), 0x017F);
    // FF00h + 180h = 10080h, of which the low 16 bits remain.
    EXPECT_EQ(checker::SumBytes(0xFF00, block, 3), 0x0080);
}

// Past the open, an input/output error ends the program with a report and
// the DOS error number as exit code.
TEST_F(ChecksumTest, AnErrorAfterTheOpenEndsTheProgramWithTheDosErrorNumber) {
    scratch.Write("KORVAN2.EXE", Bytes("abc"));
    // Eleven characters and a NUL, placed where the file record's name points.
    for (std::uint16_t i = 0; i < 12; ++i) {
        machine.memory.Write8(kFrame.segment, i, std::uint8_t(i < 11 ? "KORVAN2.EXE"[i] : 0));
    }
    checker::FileRecord file;
    file.name = kFrame;
    ASSERT_EQ(files.Reset(file, 1, checker::FileLibrary::kReadOnly), 0);
    // The first close succeeds and gives the handle back, so the second one works on a handle that
    // is no longer open.
    files.Close(file);
    try {
        files.Close(file);
        FAIL() << "a second close went unreported";
    } catch (const pc::ProgramExit& exit) {
        // DOS error 6 is "invalid handle".
        EXPECT_EQ(exit.code, 6);
    }
    // The top row is 80 cells of two bytes; the loop takes the even ones, the characters.
    const auto row = machine.memory.Bytes(0xB800, 0, 160);
    std::string text;
    for (std::size_t i = 0; i < row.size(); i += 2) text.push_back(char(row[i]));
    // rfind with position 0 tests only the start of the row, so whatever follows the message does
    // not matter.
    EXPECT_EQ(text.rfind("Input/output error 006 on KORVAN2.EXE", 0), 0u) << text;
}

}  // namespace
