// The name and comment entry: letters stored upper case in fixed cells,
// refused keys flushing the buffer, Backspace, Enter; and the comment
// picture's reading.
#include <gtest/gtest.h>

#include "tests/demo/demo_fixture.h"

namespace demo_test {
namespace {

using demo::DemoData;

class GuestEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        parts.ReadFonts();
        // CurrentPalette holds the built-in palette from here on, as in the demo.
        parts.run.program->playerScreen.ShowBuiltInPicture();
        parts.Demo().entry.ShowCommentPicture();
    }
    std::string Name() const { return parts.Field(DemoData::kNameField, DemoData::kNameBytes); }
    std::string Comment() const { return parts.Field(DemoData::kCommentField, DemoData::kCommentBytes); }
    // Runs EnterName, then EnterComment, as long as the typed keys last.
    void EnterBoth() {
        parts.Demo().entry.EnterName();
        parts.Demo().entry.EnterComment();
    }
    // True when the small font's glyph of `c` stands at (x, 90) in `colour`.
    bool GlyphAt(char c, int x, std::uint8_t colour) const {
        for (int r = 0; r < 6; ++r)
            for (int k = 0; k < 5; ++k) {
                const std::uint8_t want = LetterPixel(std::uint8_t(c), r, k) ? colour : 240;
                if (parts.Screen(x + k, 90 + r) != want) return false;
            }
        return true;
    }
    bool Clear(int x) const {
        for (int r = 0; r < 6; ++r)
            for (int k = 0; k < 6; ++k)
                if (parts.Screen(x + k, 90 + r) != 240) return false;
        return true;
    }

    DemoParts parts;
};

TEST_F(GuestEntryTest, LettersAreStoredUpperCaseInSixPixelCells) {
    parts.Type(1.0, "abc\rXy z\r");
    EnterBoth();
    EXPECT_EQ(Name(), "ABC" + std::string(18, '$'));
    EXPECT_EQ(Comment(), "XY Z" + std::string(27, '$'));
    EXPECT_TRUE(GlyphAt('A', 13, 1));
    EXPECT_TRUE(GlyphAt('B', 19, 1));
    EXPECT_TRUE(GlyphAt('C', 25, 1));
    EXPECT_TRUE(Clear(31));
    EXPECT_TRUE(GlyphAt('X', 140, 2));
    EXPECT_TRUE(GlyphAt('Y', 146, 2));
    EXPECT_TRUE(Clear(152));  // the blank has no glyph
    EXPECT_TRUE(GlyphAt('Z', 158, 2));
    EXPECT_EQ(parts.Demo().entry.nameCursor, 4);
    EXPECT_EQ(parts.Demo().entry.commentCursor, 5);
}

struct RefusedCase {
    const char* name;
    std::string typed;  // name, Enter, comment, Enter
    std::string storedName;
    std::string storedComment;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedKeys : public GuestEntryTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedKeys, AreDroppedWithWhateverWasTypedAhead) {
    const RefusedCase& c = GetParam();
    parts.Type(1.0, c.typed);
    EnterBoth();
    EXPECT_EQ(Name(), c.storedName + std::string(21 - c.storedName.size(), '$'));
    EXPECT_EQ(Comment(), c.storedComment + std::string(31 - c.storedComment.size(), '$'));
}

const std::string k18(18, 'N');
const std::string k28(28, 'C');

INSTANTIATE_TEST_SUITE_P(GuestEntry, RefusedKeys,
                         ::testing::Values(RefusedCase{"digits_and_punctuation", "a1b.c\rd-e!\r", "ABC", "DE"},
                                           // Esc never leaves a field: only Enter does.
                                           RefusedCase{"escape",
                                                       "a\x1b"
                                                       "b\rc\x1b\r",
                                                       "AB", "C"},
                                           RefusedCase{"backspace_in_an_empty_field", "\b\bab\r\bc\r", "AB", "C"},
                                           RefusedCase{"nineteenth_name_character", k18 + "XY\r" + "c\r", k18, "C"},
                                           RefusedCase{"twenty_ninth_comment_character", "a\r" + k28 + "Z\r", "A", k28},
                                           RefusedCase{"blanks_are_characters", "  \r \r", "  ", " "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuestEntryTest, ARefusedKeyFlushesKeysTypedAhead) {
    // Typed before the entry asks: all three wait in the BIOS buffer, and
    // the refusal of "5" throws "b" and "c" away with it.
    parts.Type(1.0, "5bc");
    parts.run.machine->ElapseUntil(Seconds(1.5));
    parts.Type(2.0, "d\r\r");
    EnterBoth();
    EXPECT_EQ(Name(), "D" + std::string(20, '$'));
}

TEST_F(GuestEntryTest, BackspaceErasesTheLastCharacterAndRestoresTheFill) {
    parts.Type(1.0, "ab\bc\rx\b\r");
    EnterBoth();
    EXPECT_EQ(Name(), "AC" + std::string(19, '$'));
    // B was erased whole before C took its cell.
    EXPECT_TRUE(GlyphAt('C', 19, 1));
    EXPECT_EQ(Comment(), std::string(31, '$'));
    EXPECT_TRUE(Clear(140));
}

TEST_F(GuestEntryTest, CommentPictureReplacesTheScreenInTheCurrentPalette) {
    EXPECT_EQ(parts.Screen(0, 0), 240);
    EXPECT_EQ(parts.Screen(136, 192), 7);
    EXPECT_EQ(parts.Buffer(136, 192), 7);
    EXPECT_EQ(parts.Screen(200, 192), 0);
    const auto& palette = parts.run.program->palette.CurrentPalette;
    const auto dac = parts.run.machine->vga.Dac();
    for (int entry = 0; entry < 256; ++entry) {
        for (int part = 0; part < 3; ++part)
            ASSERT_EQ(dac[std::size_t(entry)][std::size_t(part)], palette[std::size_t(entry * 3 + part)]) << entry;
    }
}

}  // namespace
}  // namespace demo_test
