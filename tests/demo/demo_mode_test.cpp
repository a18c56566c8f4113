// Demo mode end to end in the player: the demo line, the song under the
// scroller, Esc into the guest book, the record appended, the comment screen
// until Esc, the shutdown; and the data file failing at each of its reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/frontends/scan_codes.h"
#include "player/program_image.h"
#include "tests/demo/demo_fixture.h"

namespace demo_test {
namespace {

using player_test::kEscPress;
using player_test::kEscRelease;
using player_test::Resources;

// Compares the interrupt vectors, interrupt mask and timer count with the state saved in
// run.before, then checks that the program's own flags no longer claim the timer or the keyboard.
// Call it after the program has ended.
void ExpectHandedBack(const PlayerRun& run) {
    Resources after = Resources::Take(*run.machine);
    EXPECT_EQ(after.vectors, run.before.vectors);
    EXPECT_EQ(after.picMask, run.before.picMask);
    EXPECT_EQ(after.timer0Count, run.before.timer0Count);
    EXPECT_EQ(run.program->engine.timerHooked, 0);
    EXPECT_EQ(run.program->keyboard.KeyboardHandlerInstalled, 0);
}

// A player about to run demo mode with the test's data file.
class DemoRun {
public:
    explicit DemoRun(const std::vector<std::uint8_t>& dataFile = DataFile(TestSong())) {
        // An empty vector writes no file at all, which is how a test gets a missing data file.
        if (!dataFile.empty()) WriteBytes(run.directory / "KORVAN2.DAT", dataFile);
    }
    // The key events are scheduled ahead, so tests call this and Type before Run.
    void Esc(double seconds) {
        run.Key(seconds, kEscPress);
        run.Key(seconds + 0.02, kEscRelease);
    }
    void Type(double seconds, const std::string& text) {
        for (char c : text) {
            const auto key = host::KeyForCharacter(c);
            for (std::uint8_t code : host::PressCodes(*key)) run.Key(seconds, code);
            for (std::uint8_t code : host::ReleaseCodes(*key)) run.Key(seconds + 0.02, code);
            seconds += 0.05;
        }
    }
    std::string CommentFile() const {
        const auto file = run.directory / "KORVAN2.CMT";
        // The marker tells a file that was never created from one that exists but is empty.
        if (!std::filesystem::exists(file)) return "<none>";
        auto bytes = ReadBytes(file);
        return {bytes.begin(), bytes.end()};
    }
    // Sound bytes that changed in [from, to) seconds.
    int SoundChanges(double from, double to) const {
        int changes = 0;
        // Starting from 0 makes the first non-zero sample count as a change. A result of 0
        // therefore means that each sample in the span was 0, or that there was none.
        std::uint8_t last = 0;
        for (const auto& sample : run.sound.dac) {
            if (sample.time < Seconds(from) || sample.time >= Seconds(to)) continue;
            if (sample.value != last) ++changes;
            last = sample.value;
        }
        return changes;
    }
    // Looks at the screen as it is at the time of the call: inside an At callback that is the
    // middle of the run, after Run it is the final screen. The text must lie within one row.
    bool ScreenShows(const std::string& text) const {
        for (int row = 1; row <= 25; ++row)
            if (run.TextRow(row).find(text) != std::string::npos) return true;
        return false;
    }

    PlayerRun run;
};

TEST(DemoMode, FromTheDemoLineThroughTheGuestBookToTheExitScreen) {
    DemoRun demo;
    bool demoLine = false, scrolling = false;
    demo.run.At(0.03, [&](player::Program&) { demoLine = demo.ScreenShows("\xFE Demo mode activated!"); });
    // The band moves between two looks at it.
    std::vector<std::uint8_t> first, second;
    auto band = [&] {
        // Rows 144 to 156 of the 320-pixel-wide screen, 4160 bytes from offset 46080. They are
        // copied because the scroller goes on changing the memory.
        auto bytes = demo.run.machine->memory.Bytes(0xA000, 144 * 320, 13 * 320);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    demo.run.At(1.0, [&](player::Program&) { first = band(); });
    demo.run.At(1.2, [&](player::Program&) {
        second = band();
        // The second look must also hold a lit pixel, so a band that merely went blank does not
        // pass as scrolling.
        scrolling = first != second && std::any_of(second.begin(), second.end(), [](std::uint8_t p) { return p != 0; });
    });
    demo.Esc(1.5);
    // Backspace takes back the b and the digit is refused, which leaves "ac", stored as "AC". The
    // six keys run from 2.0 to 2.25 s, well before the comment begins at 3.0 s.
    demo.Type(2.0, "ab\b5c\r");
    demo.Type(3.0, "hi there\r");
    demo.Esc(5.0);
    EXPECT_EQ(demo.run.Run(""), 0);
    EXPECT_TRUE(demoLine);
    EXPECT_TRUE(scrolling);
    EXPECT_EQ(demo.CommentFile(), Record("AC", "HI THERE"));
    // The song plays under the scroller, the entry and the comment screen.
    EXPECT_GT(demo.SoundChanges(0.5, 1.5), 1000);
    EXPECT_GT(demo.SoundChanges(2.0, 3.5), 1000);
    EXPECT_GT(demo.SoundChanges(4.0, 5.0), 1000);
    EXPECT_TRUE(demo.ScreenShows("Korvan II"));  // the exit screen
    ExpectHandedBack(demo.run);
}

struct EntryCase {
    const char* name;
    std::string name_, comment;  // typed, each closed with Enter
    std::string stored;          // the comment file afterwards
};
// GoogleTest finds this by argument type and prints the case's name in failure messages instead of
// its raw bytes.
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

class GuestBookEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(GuestBookEntries, AreAppendedOnlyWithANameAndAComment) {
    const EntryCase& c = GetParam();
    DemoRun demo;
    demo.Esc(0.5);
    demo.Type(1.0, c.name_ + "\r");
    demo.Type(2.0, c.comment + "\r");
    demo.Esc(3.0);
    EXPECT_EQ(demo.run.Run(""), 0);
    EXPECT_EQ(demo.CommentFile(), c.stored);
}

// An empty name or comment leaves no file behind, but blanks count as a name: three of them are
// stored, followed by 18 '$'.
INSTANTIATE_TEST_SUITE_P(DemoMode, GuestBookEntries,
                         ::testing::Values(EntryCase{"both_empty", "", "", "<none>"},
                                           EntryCase{"no_comment", "ann", "", "<none>"},
                                           EntryCase{"no_name", "", "hello", "<none>"},
                                           EntryCase{"a_name_of_blanks", "   ", "hello", Record("   ", "HELLO")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DemoMode, ASecondRunAddsItsRecordBehindTheFirstAndShowsBoth) {
    // Only the file's contents outlive the inner block; the first player is gone before the second
    // is built.
    std::string firstFile;
    {
        DemoRun demo;
        demo.Esc(0.5);
        demo.Type(1.0, "ann\rfirst\r");
        demo.Esc(2.0);
        ASSERT_EQ(demo.run.Run(""), 0);
        firstFile = demo.CommentFile();
    }
    DemoRun demo;
    // Put in place before Run, so that the second run finds a record to append behind.
    WriteBytes(demo.run.directory / "KORVAN2.CMT", {firstFile.begin(), firstFile.end()});
    demo.Esc(0.5);
    demo.Type(1.0, "bert\rsecond\r");
    // The comment screen starts after the second Enter (about 1.6 s); each
    // record takes 18 frames, about 0.26 s.
    std::vector<std::string> shown;
    // With the start at about 1.6 s, the first record shows until about 1.86 s, the second until
    // 2.12 s, and then the first comes round again; each look falls inside one of these spans.
    for (double at : {1.75, 2.0, 2.25})
        demo.run.At(at, [&](player::Program& program) {
            // Four bytes are enough to tell the names apart: "ANN" with one '$' of its padding, or
            // "BERT".
            auto field = demo.run.machine->memory.Bytes(
                std::uint16_t(demo.run.loaded.imageSegment + player::Layout().demoDataParagraph),
                demo::DemoData::kNameField, 4);
            shown.emplace_back(field.begin(), field.end());
            (void)program;
        });
    demo.Esc(3.0);
    ASSERT_EQ(demo.run.Run(""), 0);
    EXPECT_EQ(demo.CommentFile(), Record("ANN", "FIRST") + Record("BERT", "SECOND"));
    EXPECT_EQ(shown, (std::vector<std::string>{"ANN$", "BERT", "ANN$"}));
}

TEST(DemoMode, ADamagedSongLeavesTheDemoAndGuestBookSilent) {
    // Only the song is replaced; fonts and picture stay intact, so the demo and the guest book can
    // still run to a normal exit.
    DemoRun demo(DataFile(std::vector<std::uint8_t>(2000, 0xEE)));
    demo.Esc(0.5);
    demo.Type(1.0, "ann\rquiet\r");
    demo.Esc(2.5);
    EXPECT_EQ(demo.run.Run(""), 0);
    EXPECT_EQ(demo.CommentFile(), Record("ANN", "QUIET"));
    EXPECT_EQ(demo.SoundChanges(0, 3), 0);
    ExpectHandedBack(demo.run);
}

TEST(DemoMode, AMissingDataFileEndsBeforeTheSongStarts) {
    DemoRun demo(std::vector<std::uint8_t>{});
    EXPECT_EQ(demo.run.Run(""), 1);
    EXPECT_TRUE(demo.ScreenShows("\xFE Error opening font file - program terminated!"));
    EXPECT_EQ(demo.run.machine->vga.Mode(), 0x03);
    // Stricter than counting changes: not a single sample may have been played.
    EXPECT_TRUE(demo.run.sound.dac.empty());
    ExpectHandedBack(demo.run);
}

TEST(DemoMode, ADataFileGoneAtTheSecondFontEndsWhileTheSongPlays) {
    DemoRun demo;
    // By 1.0 s the scroller is running with its own font and the song is loaded. The Esc at 1.5 s
    // leads to the guest book, whose font can then no longer be read.
    demo.run.At(1.0, [&](player::Program&) { std::filesystem::remove(demo.run.directory / "KORVAN2.DAT"); });
    demo.Esc(1.5);
    EXPECT_EQ(demo.run.Run(""), 1);
    EXPECT_TRUE(demo.ScreenShows("\xFE Error opening font file - program terminated!"));
    EXPECT_GT(demo.SoundChanges(0.5, 1.5), 1000);
    // Counts from 0.1 s after the Esc, which leaves the program time to fail and stop the song.
    EXPECT_EQ(demo.SoundChanges(1.6, 10), 0);
    ExpectHandedBack(demo.run);
}

// The comment picture is the third read; with the fonts in place it fails
// on its own when the file goes between them.
TEST(DemoMode, ACommentPictureThatCannotBeReadEndsWithItsOwnMessage) {
    DemoParts parts;
    parts.ReadFonts();
    auto& program = *parts.run.program;
    // Keyboard handler and playback are started by hand, so that the exit has something to hand
    // back. LoadModule reads from the same data file and must come before its removal.
    program.keyboard.InstallKeyboardHandler();
    program.engine.LoadModule({demo::DemoData::kDataFileName, parts.DataSegment()}, demo::kSongOffset);
    program.engine.StartPlayback();
    std::filesystem::remove(parts.run.directory / "KORVAN2.DAT");
    // Stays -1 if no ProgramExit is thrown, so a call that simply returns fails the check.
    int code = -1;
    try {
        parts.Demo().entry.ShowCommentPicture();
    } catch (const pc::ProgramExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 1);
    // The message is 45 characters long and must start in the first column of the top row.
    EXPECT_EQ(parts.run.TextRow(1).substr(0, 45), "Error opening data file - program terminated!");
    EXPECT_EQ(parts.run.machine->vga.Mode(), 0x03);
    ExpectHandedBack(parts.run);
}

}  // namespace
}  // namespace demo_test
