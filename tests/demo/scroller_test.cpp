// The scroller: columns entering at 304, the band moving left and shown,
// cells of w + s + 1 columns, glyph-less characters and the wrap.
#include <gtest/gtest.h>

#include "tests/demo/demo_fixture.h"

namespace demo_test {
namespace {

class ScrollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        parts.ReadFonts();
        // A clear band, as RunDemo leaves it.
        for (int y = 144; y <= 157; ++y)
            for (int x = 15; x <= 304; ++x) SetBuffer(x, y, 0);
    }
    void SetBuffer(int x, int y, std::uint8_t value) {
        parts.run.machine->memory.Write8(parts.run.program->screenBufferSegment, std::uint16_t(y * 320 + x), value);
    }
    demo::Scroller& Scroller() { return parts.Demo().scroller; }
    // The 12 glyph rows of buffer column x.
    std::vector<std::uint8_t> Column(int x) {
        std::vector<std::uint8_t> column;
        for (int y = 145; y < 157; ++y) column.push_back(parts.Buffer(x, y));
        return column;
    }
    static std::vector<std::uint8_t> GlyphColumn(char c, int k) {
        std::vector<std::uint8_t> column;
        for (int r = 0; r < 12; ++r) column.push_back(LetterPixel(std::uint8_t(c), r, k));
        return column;
    }

    DemoParts parts;
};

TEST_F(ScrollerTest, FirstFrameDrawsColumnOneAt304AndShowsItAt303) {
    parts.SetScrollText("HI");
    Scroller().ScrollStep();
    EXPECT_EQ(Column(303), GlyphColumn('H', 0));
    EXPECT_EQ(Column(304), GlyphColumn('H', 0));  // until the next column comes
    EXPECT_EQ(Column(302), std::vector<std::uint8_t>(12, 0));
    // Shown: rows 144-156 of the buffer, on the screen.
    for (int y = 144; y <= 156; ++y) EXPECT_EQ(parts.Screen(303, y), parts.Buffer(303, y)) << y;
    EXPECT_EQ(Scroller().ScrollIndex, 1);
    EXPECT_EQ(Scroller().ScrollColumn, 2);
}

struct CellCase {
    const char* name;
    std::string text;
    // Buffer columns 304-k after len(expected) frames: 'H0' glyph column 0
    // of H, '.' black, '=' a copy of the column to its left.
    std::string expected;
};
void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

// Reads back, left to right, what the last frames drew: each frame's
// column is the buffer column it has moved to.
class ScrollerCells : public ScrollerTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(ScrollerCells, EachCharacterTakesWidthPlusSpacingPlusOneColumns) {
    const CellCase& c = GetParam();
    parts.SetScrollText(c.text);
    const int frames = int(c.expected.size() / 2);
    for (int i = 0; i < frames; ++i) Scroller().ScrollStep();
    for (int i = 0; i < frames; ++i) {
        const int x = 304 - frames + i;  // the column drawn in frame i+1
        const char kind = c.expected[std::size_t(2 * i)];
        const char detail = c.expected[std::size_t(2 * i + 1)];
        if (kind == '.') {
            EXPECT_EQ(Column(x), std::vector<std::uint8_t>(12, 0)) << "frame " << i + 1;
        } else if (kind == '=') {
            EXPECT_EQ(Column(x), Column(x - 1)) << "frame " << i + 1;
        } else {
            EXPECT_EQ(Column(x), GlyphColumn(kind, detail - '0')) << "frame " << i + 1;
        }
    }
}

// The scroll font: letters 4 wide, spacing 1; the blank 5 wide, no glyph.
INSTANTIATE_TEST_SUITE_P(Scroller, ScrollerCells,
                         ::testing::Values(
                             // 4 glyph columns, then spacing + 1 = 2 black columns.
                             CellCase{"letter_then_letter", "AB", "A0A1A2A3....B0"},
                             // A glyph-less blank repeats the column before it, here black.
                             CellCase{"blank_without_glyph", "A B", "A0A1A2A3....==============B0"},
                             // At the NUL one frame draws nothing (column 304 stays), then the
                             // message starts again.
                             CellCase{"wrap_at_the_terminator", "A", "A0A1A2A3....=.A0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollerTest, SpacingZeroStillLeavesOneBlackColumn) {
    auto bytes = ScrollFont().Bytes(6381);
    bytes[1592] = 0;
    parts.Demo().ScrollFont = parts.ReadBlock("ZERO.DAT", bytes);
    parts.SetScrollText("AB");
    for (int i = 0; i < 6; ++i) Scroller().ScrollStep();
    EXPECT_EQ(Column(302), std::vector<std::uint8_t>(12, 0));  // frame 5: the one black column
    EXPECT_EQ(Column(303), GlyphColumn('B', 0));               // frame 6
}

TEST_F(ScrollerTest, GlyphRowsFromTheThirteenthOnAreNeverShown) {
    // A 14-row font: row 13 lands on buffer row 157, scrolled but not shown.
    FontBuilder tall(14, 1);
    tall.Glyph('T', 1, std::vector<std::uint8_t>(14, 0x44));
    parts.Demo().ScrollFont = parts.ReadBlock("TALL.DAT", tall.Bytes(6381));
    parts.SetScrollText("T");
    Scroller().ScrollStep();
    EXPECT_EQ(parts.Buffer(303, 157), 0x44);
    EXPECT_EQ(parts.Buffer(304, 158), 0x44);  // drawn, never scrolled
    EXPECT_NE(parts.Buffer(303, 158), 0x44);
    EXPECT_EQ(parts.Screen(303, 156), 0x44);
    EXPECT_NE(parts.Screen(303, 157), 0x44);
}

}  // namespace
}  // namespace demo_test
