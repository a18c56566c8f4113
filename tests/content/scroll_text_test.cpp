// The scroll message's form, on the real text and on broken copies of it.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "demo/scroll_text.h"

namespace {

// Checks the scroll message as shipped, then damages copies of it one fault at a time. Characters
// gives the text without its terminating zero, the form that ScrollTextFormFault is handed
// throughout. That function returns a null pointer for a sound text and something else for a
// broken one, so the parameterised test only asks for non-null.
std::string Characters() {
    const std::string_view text = demo::ScrollText();
    return std::string(text.substr(0, text.size() - 1));
}

TEST(ScrollText, IsTheCharactersAndTheirTerminator) {
    const std::string_view text = demo::ScrollText();
    ASSERT_EQ(text.size(), 2899u);
    EXPECT_EQ(text.back(), '\0');
    // The first zero is also the last character, so none hides inside the message.
    EXPECT_EQ(text.find('\0'), 2898u);
    EXPECT_EQ(demo::ScrollTextFormFault(Characters()), nullptr);
}

TEST(ScrollText, EndsWithAnEllipsisAndTwentyFourBlanks) {
    const std::string text = Characters();
    EXPECT_EQ(text.substr(text.size() - 27), "..." + std::string(24, ' '));
    std::size_t separators = 0;
    // Searching on from at + 1 lets two separators share a blank: " ... ... " counts as two.
    for (std::size_t at = text.find(" ... "); at != std::string::npos; at = text.find(" ... ", at + 1)) ++separators;
    EXPECT_EQ(separators, 53u);
}

struct BrokenText {
    const char* name;
    std::string (*breakIt)(std::string);
};

// Cases print by name in test listings.
void PrintTo(const BrokenText& value, std::ostream* out) { *out << value.name; }

class ScrollTextForm : public ::testing::TestWithParam<BrokenText> {};

TEST_P(ScrollTextForm, BrokenCopyIsRefused) {
    // The cases that replace a word put 7 characters for the 7 of WELCOME, so the length cannot
    // give them away. "W ... E" adds a separator, while "WEL...E" has no blanks around its dots
    // and leaves that count alone.
    const std::string broken = GetParam().breakIt(Characters());
    EXPECT_NE(demo::ScrollTextFormFault(broken), nullptr);
}

// Each keeps the length unless the length is what it breaks.
INSTANTIATE_TEST_SUITE_P(
    Faults, ScrollTextForm,
    ::testing::Values(
        BrokenText{"OneCharacterShort", [](std::string t) { return t.substr(1); }},
        BrokenText{"LowerCaseLetter",
                   [](std::string t) {
                       t[3] = 'e';
                       return t;
                   }},
        BrokenText{"CharacterOutsideTheFont",
                   [](std::string t) {
                       t[3] = '#';
                       return t;
                   }},
        BrokenText{"SeparatorLost", [](std::string t) { return t.replace(t.find(" ... "), 5, " ,,, "); }},
        BrokenText{"ExtraSeparator", [](std::string t) { return t.replace(t.find("WELCOME"), 7, "W ... E"); }},
        BrokenText{"TwentyThreeBlanks",
                   [](std::string t) {
                       // This is the first of the 24 closing blanks, so 23 are left at the end.
                       t[t.size() - 24] = '!';
                       return t;
                   }},
        BrokenText{"TwentyFiveBlanks",
                   [](std::string t) {
                       // The last dot of the closing ellipsis turns blank: two dots, then 25
                       // blanks.
                       t[t.size() - 25] = ' ';
                       return t;
                   }},
        BrokenText{"LastPhraseWithoutEllipsis",
                   [](std::string t) {
                       // The same dot as above, but the 24 blanks stay whole and only the ellipsis
                       // is spoilt.
                       t[t.size() - 25] = '!';
                       return t;
                   }},
        BrokenText{"EllipsisInsideAPhrase", [](std::string t) { return t.replace(t.find("WELCOME"), 7, "WEL...E"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
