// The command tail: which course it asks for and the module name built in
// place in the program segment prefix.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "player/program.h"

namespace {

// Checks how the player turns the raw command tail in a program segment prefix into a course and a
// file name. PutTail lays the tail out as DOS does, ReadCommandTail picks the course and edits the
// name in place, and NameAt reads the result back from the offset it returned. That offset is
// looked at only for file play. The table covers ordinary typing, and the single tests cover tails
// whose length byte and contents disagree or that exceed the name limit.
constexpr std::uint16_t kPsp = 0x1000;

struct TailCase {
    // Becomes the suffix of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* label;
    std::string tail;  // the typed text behind the length byte
    player::Course course;
    std::string name;  // the NUL-terminated name built, for file play
};
void PrintTo(const TailCase& c, std::ostream* out) { *out << c.label; }

// The length byte leaves out the closing carriage return. For " SONG", 5 goes to 80h, the text to
// 81h to 85h and 0Dh to 86h.
void PutTail(pc::Memory& memory, const std::string& tail) {
    memory.Write8(kPsp, 0x80, std::uint8_t(tail.size()));
    for (std::size_t i = 0; i < tail.size(); ++i) memory.Write8(kPsp, std::uint16_t(0x81 + i), std::uint8_t(tail[i]));
    memory.Write8(kPsp, std::uint16_t(0x81 + tail.size()), 0x0D);
}

std::string NameAt(const pc::Memory& memory, std::uint16_t offset) {
    std::string name;
    // The bound ends the loop if the terminator is missing. It lies beyond the prefix, so a name
    // running over its end would still show.
    for (std::uint16_t at = offset; at < 0x200 && memory.Read8(kPsp, at) != 0; ++at)
        name.push_back(char(memory.Read8(kPsp, at)));
    return name;
}

class CommandTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, ChoosesCourseAndBuildsName) {
    const TailCase& c = GetParam();
    pc::Machine machine;
    PutTail(machine.memory, c.tail);
    player::CommandLine line = player::ReadCommandTail(machine.memory, kPsp);
    EXPECT_EQ(line.course, c.course);
    if (c.course == player::Course::FilePlay) {
        EXPECT_EQ(NameAt(machine.memory, line.nameOffset), c.name);
    }
}

// Twenty characters more than a name may have, so that the cut at eighty shows.
const std::string kHundred(100, 'N');

// Leading blanks are skipped, later ones belong to the name. A full stop anywhere in it, even in a
// directory, suppresses the added ".MOD". A tail of blanks is not the same as no tail: the first
// has nothing to play, the second starts the demo.
INSTANTIATE_TEST_SUITE_P(
    Player, CommandTail,
    ::testing::Values(TailCase{"empty", "", player::Course::Demo, ""},
                      TailCase{"blanks", "    ", player::Course::NothingToPlay, ""},
                      TailCase{"one_blank", " ", player::Course::NothingToPlay, ""},
                      TailCase{"plain", " SONG", player::Course::FilePlay, "SONG.MOD"},
                      TailCase{"own_extension", " SONG.NST", player::Course::FilePlay, "SONG.NST"},
                      TailCase{"dot_in_directory", " A.B\\SONG", player::Course::FilePlay, "A.B\\SONG"},
                      TailCase{"trailing_dot", " SONG.", player::Course::FilePlay, "SONG."},
                      TailCase{"many_blanks", "   SONG", player::Course::FilePlay, "SONG.MOD"},
                      TailCase{"blank_kept", " SONG.MOD EXTRA", player::Course::FilePlay, "SONG.MOD EXTRA"},
                      TailCase{"blank_kept_no_dot", " MY SONG", player::Course::FilePlay, "MY SONG.MOD"},
                      TailCase{"case_kept", " song", player::Course::FilePlay, "song.MOD"},
                      TailCase{"eighty", " " + kHundred, player::Course::FilePlay, std::string(80, 'N') + ".MOD"},
                      TailCase{"trailing_blanks", " SONG  ", player::Course::FilePlay, "SONG  .MOD"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CommandTail, CarriageReturnInsideTheTailEndsTheName) {
    pc::Machine machine;
    // The length byte says 6 and covers CD as well, yet the name ends at the carriage return.
    PutTail(machine.memory, " AB\rCD");
    player::CommandLine line = player::ReadCommandTail(machine.memory, kPsp);
    ASSERT_EQ(line.course, player::Course::FilePlay);
    EXPECT_EQ(NameAt(machine.memory, line.nameOffset), "AB.MOD");
}

TEST(CommandTail, FullStopAfterTheEightiethCharacterDoesNotCount) {
    pc::Machine machine;
    // The full stop is character 81, outside the part that is kept, so the name counts as having
    // none and gets the extension.
    PutTail(machine.memory, " " + std::string(80, 'X') + ".NST");
    player::CommandLine line = player::ReadCommandTail(machine.memory, kPsp);
    EXPECT_EQ(NameAt(machine.memory, line.nameOffset), std::string(80, 'X') + ".MOD");
}

TEST(CommandTail, DamagedLengthByteNeverScansPastThePrefix) {
    pc::Machine machine;
    // 255 claimed, but only blanks up to the end of the prefix and a name
    // behind it: the scan stops at the prefix's end.
    machine.memory.Write8(kPsp, 0x80, 0xFF);
    for (std::uint16_t at = 0x81; at < 0x100; ++at) machine.memory.Write8(kPsp, at, ' ');
    // Counting 255 characters from 81h would reach this letter and turn the answer into file play.
    machine.memory.Write8(kPsp, 0x100, 'Z');
    EXPECT_EQ(player::ReadCommandTail(machine.memory, kPsp).course, player::Course::NothingToPlay);
}

}  // namespace
