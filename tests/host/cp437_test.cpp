/*
 * Checks the table that turns code page 437 screen bytes into Unicode, and the conversions to
 * UTF-8 and plain ASCII. The two whole-range loops cover the full byte range; the other tests pin
 * down single characters, whole strings and the bytes that count as blank.
 */
#include "host/output/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace host {
namespace {

TEST(Cp437, TableHas256DistinctPrintableCodePoints) {
    const auto& table = Cp437Table();
    // A set drops duplicates, so a size of 256 proves that no two bytes share a character.
    const std::set<char32_t> distinct(table.begin(), table.end());
    EXPECT_EQ(distinct.size(), 256u);
    for (int code = 0; code < 256; ++code) {
        const char32_t c = table[std::size_t(code)];
        // 0xA0 itself is allowed: byte 0xFF maps to it.
        EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "byte " << code << " maps to a control code";
    }
}

TEST(Cp437, KnownCharacters) {
    struct Case {
        std::uint8_t code;
        char32_t unicode;
    };
    const Case cases[] = {
        {0x01, U'☺'}, {0x03, U'♥'}, {0x0D, U'♪'}, {0x10, U'►'}, {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'},
        {0x7F, U'⌂'}, {0x80, U'Ç'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xBA, U'║'}, {0xC4, U'─'}, {0xC9, U'╔'},
        {0xCE, U'╬'}, {0xDB, U'█'}, {0xDF, U'▀'}, {0xE1, U'ß'}, {0xFB, U'√'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << int(c.code);
}

TEST(Cp437, Utf8EncodingOfScreenBytes) {
    // The literal is split because "\x01A" would be read as one hex escape.
    EXPECT_EQ(Cp437ToUtf8(std::string("\x01"
                                      "A\xFE",
                                      3)),
              "\u263A"
              "A"
              "\u25A0");
    EXPECT_EQ(Cp437ToUtf8(std::string("\xC9\xCD\xBB", 3)), "╔═╗");
    std::string out;
    AppendUtf8(out, U'\U0001F600');
    EXPECT_EQ(out, "\xF0\x9F\x98\x80");
}

TEST(Cp437, AsciiFallbackIsPrintable) {
    for (int code = 0; code < 256; ++code) {
        const char c = Cp437ToAscii(std::uint8_t(code));
        EXPECT_GE(c, 0x20) << code;
        EXPECT_LT(c, 0x7F) << code;
    }
    // The last argument selects the ASCII fallback: corners become +, and 0x82, an accented e,
    // becomes e.
    EXPECT_EQ(Cp437ToUtf8(std::string("\xC9\xCD\xBB\xB3\x82", 5), true), "+-+|e");
    for (int code = 0x20; code < 0x7F; ++code) EXPECT_EQ(Cp437ToAscii(std::uint8_t(code)), char(code));
}

TEST(Cp437, BlankCells) {
    EXPECT_TRUE(Cp437IsBlank(0x00));
    EXPECT_TRUE(Cp437IsBlank(0x20));
    EXPECT_TRUE(Cp437IsBlank(0xFF));
    EXPECT_FALSE(Cp437IsBlank(0xDB));
}

}  // namespace
}  // namespace host
