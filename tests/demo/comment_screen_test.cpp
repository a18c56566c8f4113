// The comment file and the comment screen: appending records without ever
// losing what the file holds, the window's ramp, records re-entering, damaged
// files, and a file that cannot be opened.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "tests/demo/demo_fixture.h"

namespace demo_test {
namespace {

using demo::CommentScreen;
using demo::DemoData;

class CommentScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        parts.ReadFonts();
        parts.Demo().entry.ShowCommentPicture();
        parts.run.program->keyboard.InstallKeyboardHandler();
    }
    std::filesystem::path File() const { return parts.run.directory / "KORVAN2.CMT"; }
    std::string FileText() const {
        auto bytes = ReadBytes(File());
        return {bytes.begin(), bytes.end()};
    }
    void Fields(const std::string& name, const std::string& comment) {
        parts.SetField(DemoData::kNameField, DemoData::kNameBytes, name);
        parts.SetField(DemoData::kCommentField, DemoData::kCommentBytes, comment);
    }
    std::string Name() const { return parts.Field(DemoData::kNameField, DemoData::kNameBytes); }
    std::string Comment() const { return parts.Field(DemoData::kCommentField, DemoData::kCommentBytes); }
    CommentScreen& Screen() { return parts.Demo().commentScreen; }
    // The window's pixels, row by row.
    std::vector<std::uint8_t> Window() const {
        std::vector<std::uint8_t> window;
        for (int y = 139; y <= 191; ++y)
            for (int x = 134; x <= 311; ++x) window.push_back(parts.Screen(x, y));
        return window;
    }
    // Runs ShowComments with Esc pressed at `escSeconds` (virtual, from now).
    void ShowUntilEsc(double escSeconds) {
        const double now = double(parts.run.machine->Now()) / double(pc::kPitHz);
        parts.run.machine->keyboard.Queue(Seconds(now + escSeconds), player_test::kEscPress);
        parts.run.machine->keyboard.Queue(Seconds(now + escSeconds + 0.02), player_test::kEscRelease);
        Screen().ShowComments();
    }
    // A DOS open of any file gives the lowest free handle: 5 when the
    // screen left none of its own open.
    std::uint16_t NextHandle() {
        WriteBytes(parts.run.directory / "PROBE.TXT", {1});
        auto opened = parts.run.machine->dos.Open(parts.DosName("PROBE.TXT"), 0);
        EXPECT_TRUE(opened.Ok());
        parts.run.machine->dos.Close(opened.value);
        return opened.value;
    }

    DemoParts parts;
};

struct AppendCase {
    const char* name;
    std::string before;  // the file's content; "<none>" for no file
    std::string after;
};
void PrintTo(const AppendCase& c, std::ostream* out) { *out << c.name; }

class AppendComment : public CommentScreenTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendComment, AddsOneWholeRecordAndKeepsWhatTheFileHeld) {
    const AppendCase& c = GetParam();
    if (c.before != "<none>") WriteBytes(File(), {c.before.begin(), c.before.end()});
    Fields("ANNA", "HELLO THERE");
    Screen().AppendComment();
    EXPECT_EQ(FileText(), c.after);
    EXPECT_EQ(NextHandle(), 5);
}

const std::string kOld = Record("OLD", "FIRST");
const std::string kNew = Record("ANNA", "HELLO THERE");

INSTANTIATE_TEST_SUITE_P(CommentScreen, AppendComment,
                         ::testing::Values(AppendCase{"no_file_yet", "<none>", kNew},
                                           AppendCase{"empty_file", "", kNew},
                                           AppendCase{"after_a_record", kOld, kOld + kNew},
                                           // A cut record is filled up, so the new one is read whole.
                                           AppendCase{"after_a_cut_record", kOld.substr(0, 30),
                                                      kOld.substr(0, 30) + std::string(22, '$') + kNew}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommentScreenTest, AFileThatCannotBeOpenedIsNeverTruncated) {
    WriteBytes(File(), {kOld.begin(), kOld.end()});
    ::chmod(File().c_str(), 0444);
    Fields("ANNA", "HELLO");
    Screen().AppendComment();
    EXPECT_EQ(FileText(), kOld);
    // A directory in the way: nothing is made, nothing is written.
    std::filesystem::remove(File());
    std::filesystem::create_directory(File());
    Screen().AppendComment();
    EXPECT_TRUE(std::filesystem::is_directory(File()));
    EXPECT_EQ(NextHandle(), 5);
}

TEST_F(CommentScreenTest, TwoPlayersAppendingAtOnceBothKeepTheirRecords) {
    // A second player in the same process, with the same drive C: (the
    // folder is named after the test).
    DemoParts other;
    ASSERT_EQ(other.run.directory, parts.run.directory);
    Fields("ANNA", "FIRST PLAYER");
    other.SetField(DemoData::kNameField, DemoData::kNameBytes, "BERT");
    other.SetField(DemoData::kCommentField, DemoData::kCommentBytes, "SECOND PLAYER");
    constexpr int kEach = 200;
    std::thread first([&] {
        for (int i = 0; i < kEach; ++i) Screen().AppendComment();
    });
    std::thread second([&] {
        for (int i = 0; i < kEach; ++i) other.Demo().commentScreen.AppendComment();
    });
    first.join();
    second.join();
    const std::string text = FileText();
    ASSERT_EQ(text.size(), std::size_t(2 * kEach * 52));
    int anna = 0, bert = 0;
    for (std::size_t at = 0; at < text.size(); at += 52) {
        const std::string record = text.substr(at, 52);
        if (record == Record("ANNA", "FIRST PLAYER")) ++anna;
        if (record == Record("BERT", "SECOND PLAYER")) ++bert;
    }
    EXPECT_EQ(anna, kEach);
    EXPECT_EQ(bert, kEach);
}

TEST_F(CommentScreenTest, WindowStepTakesTheRowBelowInTheRampColours) {
    // Row 140 holds one pixel of each kind; the step moves them to row 139,
    // whose ramp colour is 20h.
    const std::uint8_t below[] = {0x00, 0x01, 0x2F, 0x30, 0xAF, 0xB0, 0xFF};
    for (int i = 0; i < 7; ++i) parts.run.machine->memory.Write8(0xA000, std::uint16_t(140 * 320 + 134 + i), below[i]);
    Screen().ScrollCommentWindow();
    const std::uint8_t expected[] = {0x00, 0x20, 0x20, 0x60, 0x60, 0x20, 0x20};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(parts.Screen(134 + i, 139), expected[i]) << i;
    // The picture's row 192 enters the bottom row in its ramp colour (20h);
    // outside the window nothing changes.
    EXPECT_EQ(parts.Screen(136, 191), 0x20);
    EXPECT_EQ(parts.Screen(200, 191), 0);
    EXPECT_EQ(parts.Screen(133, 191), 240);
    EXPECT_EQ(parts.Screen(312, 191), 240);
    EXPECT_EQ(parts.Screen(136, 192), 7);
    // Every row takes its own ramp colour: fill the window, step 53 times.
    for (int step = 0; step < 53; ++step) Screen().ScrollCommentWindow();
    for (int y = 139; y <= 191; ++y)
        EXPECT_EQ(parts.Screen(136, y), CommentScreen::commentRamp[std::size_t(y - 139)]) << y;
}

// Text is drawn at row 192 and moves up one row a step: after the 18
// steps of one record, glyph row n of the name stands at row 174 + n and
// glyph row n of the comment at row 180 + n.
std::uint8_t TextColour(const DemoParts& parts, int y) {
    for (int x = 140; x <= 311; ++x)
        if (parts.Screen(x, y) != 0) return parts.Screen(x, y);
    return 0;
}

TEST_F(CommentScreenTest, NamesAndCommentsRiseInTheirTwoColourRuns) {
    WriteBytes(File(), {kNew.begin(), kNew.end()});
    ShowUntilEsc(0.1);                     // Esc waits for the record: 18 steps
    EXPECT_EQ(TextColour(parts, 174), 0);  // the entry row as the picture had it
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(TextColour(parts, 174 + n), CommentScreen::commentRamp[std::size_t(35 + n)]) << n;
        EXPECT_EQ(TextColour(parts, 180 + n), CommentScreen::commentRamp[std::size_t(41 + n)] + 0x40) << n;
    }
    // The last comment row, copied in again by the six empty steps.
    for (int y = 187; y <= 191; ++y)
        EXPECT_EQ(TextColour(parts, y), CommentScreen::commentRamp[std::size_t(y - 139)] + 0x40) << y;
}

TEST_F(CommentScreenTest, OneRecordReentersEveryEighteenSteps) {
    WriteBytes(File(), {kNew.begin(), kNew.end()});
    constexpr pc::Tick kFrame = pc::kPitHz / 70;
    std::vector<std::vector<std::uint8_t>> windows;
    const pc::Tick start = parts.run.machine->Now();
    // Mid-frame snapshots well after the window has filled.
    for (pc::Tick frame : {200, 209, 218, 236})
        parts.run.machine->events.Add(start + frame * kFrame + kFrame / 2,
                                      [&](pc::Tick) { windows.push_back(Window()); });
    ShowUntilEsc(4.0);
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_TRUE(windows[0] != windows[1]) << "9 steps apart";
    EXPECT_TRUE(windows[0] == windows[2]) << "18 steps apart";
    EXPECT_TRUE(windows[0] == windows[3]) << "36 steps apart";
    EXPECT_EQ(Name(), Record("ANNA", "").substr(0, 21));
}

struct TailCase {
    const char* name;
    std::string file;
    double escSeconds;  // a record takes 18 frames, about 0.26 s
    std::string name_;
    std::string comment;
};
void PrintTo(const TailCase& c, std::ostream* out) { *out << c.name; }

class DamagedFile : public CommentScreenTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(DamagedFile, ReadsTheTailByTheRecordRules) {
    const TailCase& c = GetParam();
    WriteBytes(File(), {c.file.begin(), c.file.end()});
    ShowUntilEsc(c.escSeconds);
    EXPECT_EQ(Name(), c.name_);
    EXPECT_EQ(Comment(), c.comment);
    EXPECT_EQ(NextHandle(), 5);
}

const std::string kFirst = Record("AAA", "XXXXXXXX");

INSTANTIATE_TEST_SUITE_P(CommentScreen, DamagedFile,
                         ::testing::Values(
                             // 25 bytes: a whole name and four comment bytes, the rest of the
                             // comment as the record before left it.
                             TailCase{"tail_of_21_to_51_bytes", kFirst + Record("BBB", "YYYY").substr(0, 25), 0.3,
                                      Record("BBB", "").substr(0, 21), "YYYYXXXX" + std::string(23, '$')},
                             // 10 bytes count as the end of the file: the first record again.
                             TailCase{"tail_under_21_bytes", kFirst + std::string("CCCCCCCCCC"), 0.3,
                                      kFirst.substr(0, 21), kFirst.substr(21)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommentScreenTest, EmptyOrMissingFileShowsNothingUntilEsc) {
    for (bool exists : {true, false}) {
        if (exists)
            WriteBytes(File(), {});
        else
            std::filesystem::remove(File());
        const auto before = Window();
        const pc::Tick start = parts.run.machine->Now();
        ShowUntilEsc(0.5);
        EXPECT_GE(parts.run.machine->Now() - start, Seconds(0.5)) << exists;
        EXPECT_LT(parts.run.machine->Now() - start, Seconds(0.6)) << exists;
        EXPECT_EQ(Window(), before) << exists;
        // The key stays for the caller; no file is left open or made.
        EXPECT_EQ(parts.run.program->keyboard.NoKeyWaiting(), 0) << exists;
        parts.run.program->keyboard.FlushKeyBuffer();
        EXPECT_EQ(NextHandle(), 5) << exists;
        EXPECT_EQ(std::filesystem::exists(File()), exists);
    }
}

TEST_F(CommentScreenTest, ANameOfFillOnlyLeavesSixStepsEmpty) {
    const std::string record = Record("", "ZZZ");
    WriteBytes(File(), {record.begin(), record.end()});
    ShowUntilEsc(0.1);
    for (int y = 175; y <= 180; ++y) EXPECT_EQ(TextColour(parts, y), 0) << y;
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(TextColour(parts, 180 + n), CommentScreen::commentRamp[std::size_t(41 + n)] + 0x40) << n;
}

}  // namespace
}  // namespace demo_test
