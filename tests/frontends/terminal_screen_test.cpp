// The terminal's cells, colours and choice of drawing, without a terminal.
#include <gtest/gtest.h>

#include <string>

#include "host/frontends/terminal_graphics.h"
#include "host/frontends/terminal_picture.h"
#include "host/frontends/terminal_screen.h"
#include "pc/machine.h"

namespace host {
namespace {

// --- text cells ----------------------------------------------------------

struct TextCellCase {
    // Also the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // A code of the PC's character set, not Unicode: 0xC9 is the double-line corner.
    std::uint8_t character;
    // The low four bits are the foreground and the next three the background. Bit 7 is blinking
    // here, so 0x8F is white on black, not on dark grey.
    std::uint8_t attribute;
    // Which half of the blink is showing; it matters only for attributes with bit 7 set.
    bool blinkOn;
    char32_t glyph;
    TerminalColour24 foreground;
    TerminalColour24 background;
};
void PrintTo(const TextCellCase& c, std::ostream* out) { *out << c.name; }

class TextCellOnTheTerminal : public ::testing::TestWithParam<TextCellCase> {};

// A cell that shows no ink becomes a space whose foreground equals its background, as for blank,
// NUL and a blinking character in its off half. A full block becomes a space too, with its
// foreground colour as the background.
TEST_P(TextCellOnTheTerminal, IsItsGlyphOnItsBackground) {
    pc::Machine machine;  // text mode 3, the VGA's own palette
    const TextCellCase& c = GetParam();
    const TerminalCell cell =
        TextCellOnTerminal(machine.vga, TextCell{c.character, c.attribute}, true, c.blinkOn, false);
    EXPECT_EQ(cell.glyph, c.glyph);
    EXPECT_EQ(cell.foreground, c.foreground);
    EXPECT_EQ(cell.background, c.background);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, TextCellOnTheTerminal,
    ::testing::Values(TextCellCase{"Letter", 'A', 0x1E, true, U'A', 0xFFFF55, 0x0000AA},
                      TextCellCase{"LineDrawing", 0xC9, 0x07, true, U'╔', 0xAAAAAA, 0x000000},
                      // A bright blue full block (the checker's background) is a space on bright blue.
                      TextCellCase{"FullBlock", 0xDB, 0x09, true, U' ', 0x5555FF, 0x5555FF},
                      TextCellCase{"Blank", ' ', 0x71, true, U' ', 0xAAAAAA, 0xAAAAAA},
                      TextCellCase{"Nul", 0x00, 0x4F, true, U' ', 0xAA0000, 0xAA0000},
                      TextCellCase{"BlinkOn", 'B', 0x8F, true, U'B', 0xFFFFFF, 0x000000},
                      TextCellCase{"BlinkOff", 'B', 0x8F, false, U' ', 0x000000, 0x000000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextCellOnTheTerminal, FollowsTheDac) {
    pc::Machine machine;
    // Colour 7 of the attribute palette is DAC entry 7: made a dark grey.
    machine.Out(0x3C8, 7);
    // After the index, the DAC takes red, green and blue in turn through the same port, so an
    // entry needs three writes. Levels have 6 bits: 0x10 is 16, and 16 * 255 / 63 = 64.8 rounds to
    // 0x41.
    for (int c = 0; c < 3; ++c) machine.Out(0x3C9, 0x10);
    const TerminalCell cell = TextCellOnTerminal(machine.vga, TextCell{'x', 0x07}, true, true, false);
    EXPECT_EQ(cell.foreground, 0x414141);
}

// --- colours ---------------------------------------------------------------

struct NearestCase {
    const char* name;
    TerminalColour24 rgb;
    // Black is 16 and white 231, not 0 and 15: the first sixteen entries are passed over, as
    // terminals let users change them.
    int of256;
    int of16;
};
void PrintTo(const NearestCase& c, std::ostream* out) { *out << c.name; }

class NearestColour : public ::testing::TestWithParam<NearestCase> {};

// The 256 colours hold a 6 x 6 x 6 cube with levels 0, 95, 135, 175, 215 and 255, then greys in
// steps of 10. VGA blue's 170 is nearest 175, level 3, which gives 16 + 3 = 19. Light grey's 170
// is nearer the grey 168, entry 248, than the cube's 175.
TEST_P(NearestColour, IsTheClosestOfTheFixedOnes) {
    EXPECT_EQ(NearestOf256(GetParam().rgb), GetParam().of256);
    EXPECT_EQ(NearestOf16(GetParam().rgb), GetParam().of16);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, NearestColour,
    ::testing::Values(NearestCase{"Black", 0x000000, 16, 0}, NearestCase{"White", 0xFFFFFF, 231, 15},
                      NearestCase{"VgaBlue", 0x0000AA, 19, 4}, NearestCase{"VgaYellow", 0xFFFF55, 227, 11},
                      NearestCase{"VgaLightGrey", 0xAAAAAA, 248, 7}, NearestCase{"VgaBrown", 0xAA5500, 130, 3},
                      NearestCase{"DarkGrey", 0x404040, 238, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the screen's writes ------------------------------------------------------

TEST(TerminalScreen, WritesOnlyWhatChanged) {
    TerminalScreen screen(TerminalColours::Direct);
    // Resize takes columns first, while Put takes the row first.
    screen.Resize(10, 3);
    screen.Put(1, 2, TerminalCell{U'X', 0xFFFF55, 0x0000AA});
    const std::string first = screen.Flush();
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
    // Cells count from 0 but the terminal's cursor positions from 1, so row 1, column 2 is written
    // as 2;3.
    EXPECT_NE(first.find("\x1b[2;3H"), std::string::npos);
    EXPECT_NE(first.find("38;2;255;255;85;48;2;0;0;170mX"), std::string::npos) << first;
    // Nothing changed: nothing written.
    EXPECT_EQ(screen.Flush(), "");
    // Putting an equal cell again is no change: what counts is the difference from what was last
    // written.
    screen.Put(1, 2, TerminalCell{U'X', 0xFFFF55, 0x0000AA});
    EXPECT_EQ(screen.Flush(), "");
    // One cell changed: that cell, its colours kept.
    screen.Put(1, 3, TerminalCell{U'Y', 0xFFFF55, 0x0000AA});
    // The cursor already stands after the X and the colours are still set, so the character alone
    // is enough.
    EXPECT_EQ(screen.Flush(), "Y");
    screen.Put(0, 0, TerminalCell{U'Z', 0xFFFF55, 0x000000});
    // Here the cursor has to move, but only the background differs, so no foreground is sent.
    EXPECT_EQ(screen.Flush(), "\x1b[1;1H\x1b[48;2;0;0;0mZ");
}

// The flag chooses background (48) over foreground (38). For 0x5555FF the nearest cube levels are
// 1, 1 and 5, so the index is 16 + 36 + 6 + 5 = 63. Among sixteen it is bright blue, 12, and
// bright backgrounds start at 100 for colour 8, hence 104.
TEST(TerminalScreen, ColourDepths) {
    std::string direct, indexed, ansi;
    AppendColourParameters(direct, false, 0x5555FF, TerminalColours::Direct);
    AppendColourParameters(indexed, true, 0x5555FF, TerminalColours::Palette256);
    AppendColourParameters(ansi, true, 0x5555FF, TerminalColours::Ansi16);
    EXPECT_EQ(direct, "38;2;85;85;255");
    EXPECT_EQ(indexed, "48;5;63");
    EXPECT_EQ(ansi, "104");
}

TEST(TerminalScreen, ANewSizeErasesAndWritesEverythingAgain) {
    TerminalScreen screen(TerminalColours::Palette256);
    screen.Resize(4, 2);
    screen.Put(0, 0, TerminalCell{U'a', 0xFFFFFF, 0x000000});
    screen.Flush();
    // The same cell is put again after this, so only the new size can cause it to be written a
    // second time.
    screen.Resize(6, 2);
    screen.Put(0, 0, TerminalCell{U'a', 0xFFFFFF, 0x000000});
    const std::string again = screen.Flush();
    EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(again.find('a'), std::string::npos);
}

// --- fitting ---------------------------------------------------------------------

TEST(FitPicture, KeepsFourToThreeAndCentres) {
    // Cells twice as high as wide: 100 x 39 cells hold 100 x 38 at 4:3.
    const PictureArea wide = FitPicture(100, 39, 1, 2);
    // The last two arguments are a cell's width and height, of which only the ratio matters here.
    // 100 wide needs 75 high, and 75 / 2 = 37.5 rounds up to 38 rows.
    EXPECT_EQ(wide.columns, 100);
    EXPECT_EQ(wide.rows, 38);
    EXPECT_EQ(wide.column, 0);
    // A wide terminal: the rows decide, the picture is centred across.
    const PictureArea centred = FitPicture(200, 40, 8, 16);
    EXPECT_EQ(centred.rows, 40);
    EXPECT_EQ(centred.columns, 107);  // 640 * 4 / 3 = 853 pixels
    // Integer division: 93 spare columns put 46 on the left and 47 on the right.
    EXPECT_EQ(centred.column, (200 - 107) / 2);
}

TEST(ScaleNearest, RepeatsWholePixels) {
    // Two pixels side by side, three bytes each. At 4 x 2 each covers a 2 x 2 block, so x = 0 and
    // 1 read the first and x = 2 and 3 the second.
    RgbImage image{2, 1, {1, 2, 3, 4, 5, 6}};
    const RgbImage scaled = ScaleNearest(image, 4, 2);
    EXPECT_EQ(scaled.Pixel(0, 0), (RgbImage::Rgb{1, 2, 3}));
    EXPECT_EQ(scaled.Pixel(1, 1), (RgbImage::Rgb{1, 2, 3}));
    EXPECT_EQ(scaled.Pixel(2, 0), (RgbImage::Rgb{4, 5, 6}));
    EXPECT_EQ(scaled.Pixel(3, 1), (RgbImage::Rgb{4, 5, 6}));
}

// --- choosing the drawing ---------------------------------------------------

struct DrawingCase {
    const char* name;
    TerminalTraits traits;
    // Auto leaves the choice to the traits; any other value here is taken as asked.
    TerminalGraphics asked;
    TerminalGraphics graphics;
    TerminalColours colours;
};
void PrintTo(const DrawingCase& c, std::ostream* out) { *out << c.name; }

class ChooseDrawing : public ::testing::TestWithParam<DrawingCase> {};

// Graphics and colours are chosen separately: the VT340 case draws sixels with only 16 colours,
// and asking for no graphics still gives direct colour. Foot gets sixels without having sent any
// attributes, while under tmux the choice falls to symbols.
TEST_P(ChooseDrawing, TakesTheBestOnOffer) {
    const TerminalDrawing drawing = ChooseTerminalDrawing(GetParam().traits, GetParam().asked);
    EXPECT_EQ(drawing.graphics, GetParam().graphics);
    EXPECT_EQ(drawing.colours, GetParam().colours);
}

// Leaves xtermVersion at its default; the cases that need one set it afterwards.
TerminalTraits Traits(std::string term, std::string colourTerm, int colours, std::string attributes = "",
                      bool tmux = false, bool kitty = false) {
    TerminalTraits traits;
    traits.term = std::move(term);
    traits.colourTerm = std::move(colourTerm);
    traits.terminfoColours = colours;
    traits.deviceAttributes = std::move(attributes);
    traits.insideTmux = tmux;
    traits.kittyWindow = kitty;
    return traits;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ChooseDrawing,
    ::testing::Values(DrawingCase{"Kitty", Traits("xterm-kitty", "truecolor", 256, "", false, true),
                                  TerminalGraphics::Auto, TerminalGraphics::Kitty, TerminalColours::Direct},
                      DrawingCase{"XtermVt340", Traits("xterm", "", 8, "\x1b[?63;1;2;4;6;9;15;22c"),
                                  TerminalGraphics::Auto, TerminalGraphics::Sixel, TerminalColours::Ansi16},
                      DrawingCase{"Foot", Traits("foot", "truecolor", 256), TerminalGraphics::Auto,
                                  TerminalGraphics::Sixel, TerminalColours::Direct},
                      DrawingCase{"TmuxTrueColour", Traits("tmux-256color", "truecolor", 256, "", true),
                                  TerminalGraphics::Auto, TerminalGraphics::Symbols, TerminalColours::Direct},
                      DrawingCase{"Xterm256", Traits("xterm-256color", "", 256, "\x1b[?64;1;2;6;22c"),
                                  TerminalGraphics::Auto, TerminalGraphics::Symbols, TerminalColours::Palette256},
                      DrawingCase{"Linux", Traits("linux", "", 8), TerminalGraphics::Auto, TerminalGraphics::Symbols,
                                  TerminalColours::Ansi16},
                      DrawingCase{"XtermItself",
                                  [] {
                                      // A version found for xterm itself outweighs the 8 colours
                                      // of its terminfo entry: 379 gives direct colour, and 300 in
                                      // the next case gives 256 colours.
                                      TerminalTraits t = Traits("xterm", "", 8);
                                      t.xtermVersion = 379;
                                      return t;
                                  }(),
                                  TerminalGraphics::Auto, TerminalGraphics::Symbols, TerminalColours::Direct},
                      DrawingCase{"OldXterm",
                                  [] {
                                      TerminalTraits t = Traits("xterm", "", 8);
                                      t.xtermVersion = 300;
                                      return t;
                                  }(),
                                  TerminalGraphics::Auto, TerminalGraphics::Symbols, TerminalColours::Palette256},
                      DrawingCase{"AskedNone", Traits("foot", "truecolor", 256), TerminalGraphics::None,
                                  TerminalGraphics::None, TerminalColours::Direct},
                      DrawingCase{"AskedSymbols", Traits("xterm", "", 8, "\x1b[?63;4c"), TerminalGraphics::Symbols,
                                  TerminalGraphics::Symbols, TerminalColours::Ansi16}),
    [](const auto& info) { return std::string(info.param.name); });

// The first number is the terminal's class, and the rest are compared as whole numbers, so 14 does
// not count as 4. An empty answer means no sixels.
TEST(ChooseDrawing, SixelsOnlyFromTheAttributesAfterTheClass) {
    EXPECT_TRUE(AnswerHasSixels("\x1b[?62;4;22c"));
    EXPECT_FALSE(AnswerHasSixels("\x1b[?4;22c"));  // 4 as the terminal's class
    EXPECT_FALSE(AnswerHasSixels("\x1b[?62;14;22c"));
    EXPECT_FALSE(AnswerHasSixels(""));
}

// Only the exact word counts; anything else gives no value, so a mistyped option can be told from
// a valid one.
TEST(ChooseDrawing, OptionWords) {
    EXPECT_EQ(TerminalGraphicsNamed("sixel"), TerminalGraphics::Sixel);
    EXPECT_EQ(TerminalGraphicsNamed("none"), TerminalGraphics::None);
    EXPECT_EQ(TerminalGraphicsNamed("sixels"), std::nullopt);
}

}  // namespace
}  // namespace host
