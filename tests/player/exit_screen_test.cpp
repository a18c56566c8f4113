// The exit screen as it is left on the console: 22 rows, their attributes,
// the cursor below them; the same after every course.
#include <gtest/gtest.h>

#include "player/exit_screen.h"
#include "tests/player/mod_writer.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

// Resizing fills short text with blanks up to 80 columns and would cut longer text. TextRow also
// returns 80 characters, so comparing the two covers the blanks at the end of a row as well.
std::string Padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

std::string Repeat(char c, int count) { return std::string(std::size_t(count), c); }

// The fixed rows, byte for byte (code page 437 box characters).
const std::vector<std::pair<int, std::string>>& FixedRows() {
    // Rows 10 to 12 and 16 to 21 are absent here; ExpectExitScreen tests their layout instead of
    // their exact text. The frame pieces must add up: row 2 is 19 + 3 + 12 + 9 + 13 + 3 = 59
    // characters before padding, the same as 19 + 1 + 38 + 1 in rows 1 and 3.
    static const std::vector<std::pair<int, std::string>> rows = {
        {1, Padded(Repeat(' ', 19) + "\xDA" + Repeat('\xC4', 38) + "\xBF")},
        {2, Padded(Repeat(' ', 19) + "\xC3\xC4=" + Repeat(' ', 12) + "Korvan II" + Repeat(' ', 13) + "=\xC4\xB4")},
        {3, Padded(Repeat(' ', 19) + "\xC0" + Repeat('\xC4', 38) + "\xD9")},
        {4, Padded("")},
        {5, Padded("If you wish to contact us, we can be reached via:")},
        {6, Padded("")},
        {7, Padded("\xDA" + Repeat('\xC4', 17) + "\xBF" + Repeat(' ', 20) + "\xDA" + Repeat('\xC4', 17) + "\xBF")},
        {8, Padded("\xB3 FIDONET/TOPNET: \xB3" + Repeat(' ', 20) + "\xB3 SUPPORT BBS'S:  \xB3")},
        {9, Padded("\xC0" + Repeat('\xC4', 17) + "\xD9" + Repeat(' ', 20) + "\xC0" + Repeat('\xC4', 17) + "\xD9")},
        {13, Padded("\xDA" + Repeat('\xC4', 17) + "\xBF" + Repeat(' ', 20) + "\xDA" + Repeat('\xC4', 17) + "\xBF")},
        {14, Padded("\xB3 SNAILMAIL:      \xB3" + Repeat(' ', 20) + "\xB3 VOICE:          \xB3")},
        {15, Padded("\xC0" + Repeat('\xC4', 17) + "\xD9" + Repeat(' ', 20) + "\xC0" + Repeat('\xC4', 17) + "\xD9")},
        {22, Padded("")},
        {23, Padded("")},
        {24, Padded("")},
        {25, Padded("")},
    };
    return rows;
}

std::uint8_t RowAttribute(int row) {
    // These are text attributes on a black background: 0x09 light blue for the boxes, 0x03 cyan
    // for row 5 and the contact rows, 0x07 light grey for the rest. The default covers the blank
    // rows 4, 6 and 22 to 25, since a blank cell still has an attribute.
    switch (row) {
        case 1:
        case 2:
        case 3:
        case 7:
        case 8:
        case 9:
        case 13:
        case 14:
        case 15: return 0x09;
        case 5:
        case 10:
        case 11:
        case 12:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return 0x03;
        default: return 0x07;
    }
}

void ExpectExitScreen(const PlayerRun& run) {
    for (const auto& [row, text] : FixedRows()) EXPECT_EQ(run.TextRow(row), text) << "row " << row;
    // A wrong attribute leaves this helper at the first bad cell, which avoids up to 2000
    // failures. The checks further down are then skipped, though the calling test carries on.
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(run.Attribute(row, column), RowAttribute(row)) << "row " << row << " column " << column;
    // Contact rows: text from column 3 on the left, from column 42 on the right.
    for (int row : {10, 11, 16, 17, 18, 19, 20, 21}) {
        std::string text = run.TextRow(row);
        EXPECT_EQ(text.substr(0, 2), "  ") << row;
        EXPECT_NE(text[2], ' ') << row;
    }
    // Row 12 is in this list but not in the one above, because its left half is blank. Columns
    // count from 1 and string positions from 0, so column 42 is text[41]; an 11-character name
    // field ends at position 51 and the colon stands at 52.
    for (int row : {10, 11, 12, 16, 17}) {
        std::string text = run.TextRow(row);
        EXPECT_EQ(text[40], ' ') << row;
        EXPECT_NE(text[41], ' ') << row;
    }
    // Board names fill an 11-column field before ": ".
    for (int row : {10, 11, 12}) EXPECT_EQ(run.TextRow(row).substr(52, 2), ": ") << row;
    EXPECT_EQ(run.TextRow(12).substr(0, 41), Repeat(' ', 41));
    // Fictional numbers only.
    for (int row : {10, 11, 12, 16}) EXPECT_NE(run.TextRow(row).find("555-01"), std::string::npos) << row;
    auto cursor = run.machine->bios.GetCursor(0);
    EXPECT_EQ(cursor.row, 22);  // row 23 on the screen
    EXPECT_EQ(cursor.column, 0);
    EXPECT_EQ(run.machine->vga.Mode(), 0x03);
    // CRTC register 9 holds the cell height less one in its low five bits: 0x4F gives 15, so 16
    // scan lines.
    EXPECT_EQ(run.machine->vga.Crtc(9), 0x4F);
}

TEST(ExitScreen, TextIsOneDosStringOfTwentyTwoLines) {
    const std::string& text = player::ExitScreenText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '$');
    // DOS function 09h prints up to the first '$', so a second one inside the text would cut the
    // screen short.
    EXPECT_EQ(std::count(text.begin(), text.end(), '$'), 1);
    std::size_t lines = 0;
    for (std::size_t at = text.find("\n\r"); at != std::string::npos; at = text.find("\n\r", at + 2)) ++lines;
    EXPECT_EQ(lines, 22u);
    // Two line ends in a row leave row 22 blank, and the last one puts the cursor on row 23.
    EXPECT_EQ(text.substr(text.size() - 5), "\n\r\n\r$");
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '\r') continue;
        ASSERT_EQ(text[i - 1], '\n') << "line feed first, then carriage return";
    }
}

TEST(ExitScreen, AfterFilePlay) {
    PlayerRun run;
    ModWriter writer;
    writer.SetCell(0, 0, 0, {1, 428, 0, 0});
    writer.Write(run.directory / "TUNE.MOD");
    run.Key(0.6, kEscPress);
    // The tail names the song without its extension. Exit code 0 also rules out the fixture's time
    // limit, which returns 99.
    ASSERT_EQ(run.Run(" TUNE"), 0);
    ExpectExitScreen(run);
}

TEST(ExitScreen, AfterNothingToPlay) {
    PlayerRun run;
    ASSERT_EQ(run.Run("  "), 0);
    ExpectExitScreen(run);
}

TEST(ExitScreen, UnfoldsFromSquashedCells) {
    PlayerRun run;
    std::vector<int> heights;
    run.machine->vga.AddFrameObserver([&](pc::Tick) {
        if (!run.machine->vga.GraphicsMode()) heights.push_back(run.machine->vga.CellHeight());
    });
    ASSERT_EQ(run.Run(" "), 0);
    // The empty text screen squashed to two scan lines, then the page grows
    // back to sixteen.
    auto squashed = std::find(heights.begin(), heights.end(), 2);
    // Without this check a missing squash would pass the next one, because an empty range counts
    // as sorted.
    ASSERT_NE(squashed, heights.end());
    EXPECT_TRUE(std::is_sorted(squashed, heights.end()));
    EXPECT_EQ(heights.back(), 16);
}

}  // namespace
}  // namespace player_test
