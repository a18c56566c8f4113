// The two fonts of the data file obey their rules, and the rules catch the
// faults a font can have.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <set>
#include <string>

#include "tests/content/content_fixture.h"
#include "tools/data_file/data_file.h"
#include "tools/demo_fonts/font_block.h"

namespace {

using content::GlyphOffset;
using content::GlyphWidth;

// Cuts the two fonts out of the data file and holds each to its own rules, then tries the rule
// checker on a tiny font built in memory. CheckFontBlock returns a text that is empty when it
// finds no fault, so comparing with "" puts its reason into the failure message. Pixels follow the
// tables; GlyphOffset counts from kGlyphArea, and 0 means that a character has no pixels. The
// fault cases build a block, see it accepted, damage it and expect a refusal.
std::vector<std::uint8_t> ScrollFont() {
    return content_test::Piece(content::kScrollFontOffset, content::kScrollFontSize);
}
std::vector<std::uint8_t> SmallFont() {
    return content_test::Piece(content::kSmallFontOffset, content::kSmallFontSize);
}

TEST(ShippedFonts, ScrollFontDrawsEveryCharacterOfTheMessage) {
    const auto font = ScrollFont();
    ASSERT_EQ(font.size(), 6381u);
    EXPECT_EQ(content::CheckFontBlock(font, content::ScrollFontRules(content_test::ScrollCharacters())), "");
    const int height = font[content::kHeightByte];
    EXPECT_GE(height, 8);
    EXPECT_LE(height, 12);  // the band shows twelve rows
    std::set<unsigned char> used(content_test::ScrollCharacters().begin(), content_test::ScrollCharacters().end());
    // The blank needs a width so that the text advances, but may have offset 0, as it has nothing
    // to draw.
    for (unsigned char c : used) {
        EXPECT_GT(GlyphWidth(font, c), 0) << int(c);
        if (c != ' ') {
            EXPECT_NE(GlyphOffset(font, c), 0) << int(c);
        }
    }
    // Multicoloured, and never in the band's cycled or the flash colours.
    std::set<std::uint8_t> colours;
    // Starting at the glyph area keeps table bytes from being taken for colours. Zero is a glyph's
    // empty ground, not an ink.
    for (std::size_t i = content::kGlyphArea; i < font.size(); ++i) {
        if (font[i] == 0) continue;
        colours.insert(font[i]);
        EXPECT_FALSE((font[i] >= 117 && font[i] <= 127) || font[i] >= 252) << int(font[i]);
    }
    EXPECT_GE(colours.size(), 4u);
}

// The small font's strokes as a 5 x 6 grid, glyphs left-aligned as drawn.
std::array<bool, 30> SmallGlyph(const std::vector<std::uint8_t>& font, unsigned char c) {
    std::array<bool, 30> cells{};
    const int width = GlyphWidth(font, c), offset = GlyphOffset(font, c);
    // Pixels lie row by row with the glyph's own width as stride, while the grid's stride is 5: in
    // a glyph 3 wide, row 2, column 1 is read at offset + 7 and lands in cell 11. Cells past the
    // width, and the whole grid of a character without pixels, stay false.
    for (int row = 0; offset != 0 && row < 6; ++row)
        for (int column = 0; column < width && column < 5; ++column)
            cells[std::size_t(row * 5 + column)] =
                font[content::kGlyphArea + std::size_t(offset + row * width + column)] != 0;
    return cells;
}

// Every two characters of the guest book differ in two strokes or more, and
// Z and 2, * and X (read apart in "LAZY" and a rating) in four or more.
TEST(ShippedFonts, SmallFontCharactersReadApart) {
    const auto font = SmallFont();
    // Two characters that both lack a glyph give equal empty grids, distance 0, and so fail as a
    // pair.
    auto distance = [&font](unsigned char a, unsigned char b) {
        const auto x = SmallGlyph(font, a), y = SmallGlyph(font, b);
        int differ = 0;
        for (std::size_t i = 0; i < x.size(); ++i) differ += x[i] != y[i];
        return differ;
    };
    const std::string set = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,'()*-/:?!";
    for (std::size_t i = 0; i < set.size(); ++i)
        for (std::size_t j = i + 1; j < set.size(); ++j)
            EXPECT_GE(distance(std::uint8_t(set[i]), std::uint8_t(set[j])), 2) << set[i] << " and " << set[j];
    EXPECT_GE(distance('Z', '2'), 4);
    EXPECT_GE(distance('*', 'X'), 4);
}

TEST(ShippedFonts, SmallFontFitsTheEntryCells) {
    const auto font = SmallFont();
    ASSERT_EQ(font.size(), 2949u);
    EXPECT_EQ(content::CheckFontBlock(font, content::SmallFontRules()), "");
    EXPECT_EQ(font[content::kHeightByte], 6);
    EXPECT_EQ(font[content::kSpacingByte], 1);
    // A string_view leaves out the literal's terminating zero, which a loop over the bare literal
    // would look up as a character.
    for (unsigned char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
        EXPECT_NE(GlyphOffset(font, c), 0) << c;
        EXPECT_GE(GlyphWidth(font, c), 1) << c;
        // With a spacing of 1, the widest glyph that passes has 5 columns, as many as SmallGlyph's
        // grid.
        EXPECT_LE(GlyphWidth(font, c) + font[content::kSpacingByte], 6) << c;
    }
    EXPECT_GT(GlyphWidth(font, ' '), 0);
}

// A small valid font, then one fault at a time.
content::FontImage TinyFont() {
    content::FontImage font{"TINY", 2, 1, {}};
    font.glyphs.push_back({' ', 2, {}});
    font.glyphs.push_back({'A', 2, {24, 24, 150, 150}});
    font.glyphs.push_back({'B', 3, {24, 0, 24, 150, 0, 150}});
    return font;
}

// The fault cases step just over these limits: a height of 5 against 4, a width of 4 against 3,
// 1699 bytes against 1700.
content::FontRules TinyRules() { return {1700, 1, 4, 3, -1, "AB ", false}; }

struct FontFault {
    const char* name;
    void (*breakIt)(std::vector<std::uint8_t>&);
};

// Cases print by name in test listings.
void PrintTo(const FontFault& value, std::ostream* out) { *out << value.name; }

class FontRuleFaults : public ::testing::TestWithParam<FontFault> {};

TEST_P(FontRuleFaults, AreFound) {
    std::vector<std::uint8_t> block;
    std::string error;
    ASSERT_TRUE(content::BuildFontBlock(TinyFont(), 1700, block, error)) << error;
    // The undamaged block must pass first, or the refusal below would prove nothing about the
    // fault.
    ASSERT_EQ(content::CheckFontBlock(block, TinyRules()), "");
    GetParam().breakIt(block);
    EXPECT_NE(content::CheckFontBlock(block, TinyRules()), "");
}

// Offsets take two bytes a character, hence 2 * 'B', and widths one. kGlyphArea + 1 is A's first
// pixel, since A's offset is 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, FontRuleFaults,
    ::testing::Values(FontFault{"MissingGlyph", [](auto& b) { b[content::kGlyphOffsetTable + 2 * 'B'] = 0; }},
                      FontFault{"MissingBlankWidth", [](auto& b) { b[content::kGlyphWidthTable + ' '] = 0; }},
                      FontFault{"TooTall", [](auto& b) { b[content::kHeightByte] = 5; }},
                      FontFault{"TooWide", [](auto& b) { b[content::kGlyphWidthTable + 'B'] = 4; }},
                      FontFault{"GlyphPastTheBlock", [](auto& b) { b[content::kGlyphOffsetTable + 2 * 'B'] = 250; }},
                      FontFault{"BandColour", [](auto& b) { b[content::kGlyphArea + 1] = 120; }},
                      FontFault{"FlashColour", [](auto& b) { b[content::kGlyphArea + 1] = 253; }},
                      FontFault{"ShorterBlock", [](auto& b) { b.pop_back(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Offset 0 is taken as the mark for no pixels, so the glyph area's first byte stays unused: A
// fills bytes 1 to 4, B 5 to 10.
TEST(FontBlock, FirstGlyphStartsAfterOffsetZero) {
    std::vector<std::uint8_t> block;
    std::string error;
    ASSERT_TRUE(content::BuildFontBlock(TinyFont(), 1700, block, error));
    EXPECT_EQ(GlyphOffset(block, 'A'), 1);
    EXPECT_EQ(GlyphOffset(block, 'B'), 5);
    EXPECT_EQ(GlyphOffset(block, ' '), 0);
    EXPECT_EQ(GlyphWidth(block, ' '), 2);
    EXPECT_EQ(block[content::kGlyphArea + 5 + 3], 150);  // B's second row starts with its fourth byte
}

TEST(FontBlock, GlyphsThatDoNotFitAreRefused) {
    std::vector<std::uint8_t> block;
    std::string error;
    // The tiny font needs 11 bytes of glyph area: the unused first one, 4 for A and 6 for B.
    EXPECT_FALSE(content::BuildFontBlock(TinyFont(), content::kGlyphArea + 8, block, error));
    EXPECT_NE(error.find("overrun"), std::string::npos) << error;
}

TEST(FontBlock, SingleColourRuleSeesASecondInk) {
    content::FontImage font = TinyFont();
    content::FontRules rules = TinyRules();
    rules.singleColour = true;
    std::vector<std::uint8_t> block;
    std::string error;
    ASSERT_TRUE(content::BuildFontBlock(font, 1700, block, error));
    EXPECT_NE(content::CheckFontBlock(block, rules), "");
    // Inks 24 and 150 both become 1 while 0 stays empty, so the shapes are kept and only the
    // second colour goes.
    for (auto& glyph : font.glyphs)
        for (auto& p : glyph.pixels) p = p ? 1 : 0;
    ASSERT_TRUE(content::BuildFontBlock(font, 1700, block, error));
    EXPECT_EQ(content::CheckFontBlock(block, rules), "");
}

}  // namespace
