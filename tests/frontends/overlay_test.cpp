// What the window draws over the picture: the song line, the help and a
// message box, as cells of the VGA font on a canvas of its own.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/frontends/window_overlay.h"
#include "host/output/vga_render.h"

namespace {

// One state of the player and the exact line it must give; name becomes the end of the test's
// name.
struct LineCase {
    const char* name;
    host::SongStatus song;
    bool paused;
    int volume;
    const char* expected;
};
// GoogleTest finds this by overload and prints the case's name in place of its raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Order counts from 0 and is -1 before the first row; a length of 0 means that it is not known.
host::SongStatus Song(const char* title, int positions, int order, double elapsed, double length) {
    host::SongStatus song;
    song.title = title;
    song.positions = positions;
    song.order = order;
    song.elapsed = elapsed;
    song.length = length;
    return song;
}

class SongLineText : public ::testing::TestWithParam<LineCase> {};

// Times are cut to whole seconds, so 12.7 shows as 0:12, and hours appear only when needed: 3725 s
// is 1:02:05. The position is order + 1, but an order of -1 still shows as 1. An unknown length
// leaves out the slash and the total.
TEST_P(SongLineText, SaysWhatPlays) {
    const LineCase& c = GetParam();
    EXPECT_EQ(host::SongLine(c.song, c.paused, c.volume), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SongLineText,
                         ::testing::Values(LineCase{"WithLength", Song("space debris", 40, 4, 12.7, 191.2), false, 100,
                                                    "space debris  0:12 / 3:11  position 5 / 40  volume 100 %"},
                                           LineCase{"LengthUnknown", Song("tune", 3, 0, 0.2, 0), false, 80,
                                                    "tune  0:00  position 1 / 3  volume 80 %"},
                                           LineCase{"BeforeTheFirstRow", Song("tune", 3, -1, 0, 0), false, 100,
                                                    "tune  0:00  position 1 / 3  volume 100 %"},
                                           LineCase{"Paused", Song("tune", 3, 2, 65, 70), true, 150,
                                                    "tune  1:05 / 1:10  position 3 / 3  paused  volume 150 %"},
                                           LineCase{"OverAnHour", Song("long", 128, 127, 3725, 3726), false, 0,
                                                    "long  1:02:05 / 1:02:06  position 128 / 128  volume 0 %"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line may fill the width exactly, as "one two" does at 7, and the blank at the break is
// dropped. A newline always breaks. Empty text gives no lines at all, not one empty line.
TEST(WrapText, BreaksAtBlanksAndCutsLongWords) {
    EXPECT_EQ(host::WrapText("one two three", 7), (std::vector<std::string>{"one two", "three"}));
    EXPECT_EQ(host::WrapText("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
    EXPECT_EQ(host::WrapText("a\nb c", 10), (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(host::WrapText("", 10), std::vector<std::string>{});
}

TEST(HelpLines, SayThatLettersAreTheProgramsAndNameEveryPlayerKey) {
    std::string all;
    for (const std::string& line : host::HelpLines()) {
        // A box is 4 cells wider than its longest line, so a longer help line would not fit the
        // canvas.
        EXPECT_LE(line.size(), std::size_t(host::kOverlayColumns - 4)) << line;
        all += line + "\n";
    }
    EXPECT_NE(all.find("Letters"), std::string::npos);
    EXPECT_NE(all.find("Space"), std::string::npos);
    EXPECT_NE(all.find("go to the program"), std::string::npos);
    // The blank after F1 keeps the search from being satisfied by F12.
    for (const char* key : {"Ctrl+Alt+P", "Ctrl+Alt+N", "Ctrl+Alt+B", "Ctrl+Alt+Right", "Ctrl+Alt+U", "Ctrl+Alt+D",
                            "Ctrl+Alt+R", "Alt+Enter", "F12", "F1 "})
        EXPECT_NE(all.find(key), std::string::npos) << key;
}

// The canvas row range a text row covers, and whether any pixel there is drawn.
bool RowsDrawn(const host::OverlayCanvas& canvas, int textRow) {
    // True only if all 16 pixel rows of the text row are marked as used; a single unused one makes
    // it false.
    for (int y = textRow * 16; y < textRow * 16 + 16; ++y)
        if (canvas.rowUsed[std::size_t(y)] == 0) return false;
    return true;
}

TEST(DrawOverlay, SongLineFillsTheBottomRowAndLeavesThePictureClear) {
    host::OverlayContent content;
    content.songLine = "tune  0:01";
    const host::OverlayCanvas canvas = host::DrawOverlay(content);
    ASSERT_EQ(canvas.pixels.size(), std::size_t(host::kOverlayWidth) * host::kOverlayHeight);
    EXPECT_TRUE(RowsDrawn(canvas, host::kOverlayRows - 1));
    // Above the line both the row marks and the pixels must be zero, as a pixel of 0 is fully
    // transparent.
    for (int y = 0; y < (host::kOverlayRows - 1) * 16; ++y) {
        ASSERT_EQ(canvas.rowUsed[std::size_t(y)], 0) << y;
        for (int x = 0; x < host::kOverlayWidth; ++x)
            ASSERT_EQ(canvas.pixels[std::size_t(y) * host::kOverlayWidth + std::size_t(x)], 0u);
    }
    // Every drawn pixel is opaque; the glyph of 't' in the second cell is the font's.
    const int top = (host::kOverlayRows - 1) * 16;
    for (int y = top; y < host::kOverlayHeight; ++y)
        for (int x = 0; x < host::kOverlayWidth; ++x)
            ASSERT_EQ(canvas.pixels[std::size_t(y) * host::kOverlayWidth + std::size_t(x)] >> 24, 0xFFu);
    const auto glyph = host::FontGlyph('t');
    // The text starts in the second cell, so the canvas's first cell on this row is blank and its
    // corner pixel gives the background colour.
    const std::uint32_t paper = canvas.pixels[std::size_t(top) * host::kOverlayWidth];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            // A glyph is 16 bytes, one for each pixel row, with the leftmost pixel in bit 7.
            const bool ink = (glyph[std::size_t(y)] & (0x80 >> x)) != 0;
            const std::uint32_t pixel = canvas.pixels[std::size_t(top + y) * host::kOverlayWidth + std::size_t(8 + x)];
            EXPECT_EQ(pixel != paper, ink) << x << "," << y;
        }
}

// With the frame the box is 4 rows high, and (25 - 4) / 2 = 10 is its first row. Across, (80 - 22)
// / 2 = 29 is its first cell and 29 + 22 - 1 = 50 its last.
TEST(DrawOverlay, BoxIsCentredAndFramed) {
    host::OverlayContent content;
    content.box = {"why it cannot play", "press a key"};
    const host::OverlayCanvas canvas = host::DrawOverlay(content);
    // Two lines and the frame: rows 10 to 13 of 25.
    for (int row = 0; row < host::kOverlayRows; ++row) EXPECT_EQ(RowsDrawn(canvas, row), row >= 10 && row <= 13) << row;
    // The box is 18 + 4 cells wide, centred: cells 29 to 50.
    const int y = 11 * 16 + 8;
    // Samples the middle of a cell, halfway down the box's first text line; cell 29 is read at x =
    // 236. Background counts as drawn too, because it is opaque.
    auto drawn = [&](int cell) {
        return canvas.pixels[std::size_t(y) * host::kOverlayWidth + std::size_t(cell * 8 + 4)] != 0;
    };
    EXPECT_FALSE(drawn(28));
    EXPECT_TRUE(drawn(29));
    EXPECT_TRUE(drawn(50));
    EXPECT_FALSE(drawn(51));
}

// With neither a song line nor a box, no row may be marked as used.
TEST(DrawOverlay, NothingToShowDrawsNothing) {
    const host::OverlayCanvas canvas = host::DrawOverlay(host::OverlayContent{});
    for (std::uint8_t used : canvas.rowUsed) ASSERT_EQ(used, 0);
}

}  // namespace
