/*
 * Feeds key scripts such as 2:esc to the parser and compares the timed scan codes it returns. An
 * item is a time in seconds, a colon, and a key name or quoted text. The codes come back as one
 * flat list in time order, counted in PIT ticks; a bad script throws instead.
 */
#include "host/run/key_script.h"

#include <gtest/gtest.h>

namespace host {
namespace {

constexpr pc::Tick kSecond = pc::kPitHz;

TEST(KeyScript, OneKeyIsPressedThenReleased) {
    const auto codes = ParseKeyScript("2:esc");
    // A release code is the press code with bit 7 set: 0x01 becomes 0x81.
    const std::vector<ScriptedCode> expected = {{2 * kSecond, 0x01}, {2 * kSecond + kKeyHoldTicks, 0x81}};
    EXPECT_EQ(codes, expected);
}

TEST(KeyScript, TextIsTypedEveryFiftyMillisecondsWithShiftForCapitals) {
    const auto codes = ParseKeyScript("0.5:\"Ab\"");
    const pc::Tick t = kSecond / 2;
    // Shift (0x2A) goes down before the letter and up after it at the same ticks, so the order
    // within a tick matters.
    const std::vector<ScriptedCode> expected = {
        {t, 0x2A},
        {t, 0x1E},
        {t + kKeyHoldTicks, 0x9E},
        {t + kKeyHoldTicks, 0xAA},
        {t + kTypingStepTicks, 0x30},
        {t + kTypingStepTicks + kKeyHoldTicks, 0xB0},
    };
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(kTypingStepTicks, pc::SecondsToTicks(0.05));
}

TEST(KeyScript, ItemsComeOutInTimeOrderAndCommasInQuotesAreText) {
    const auto codes = ParseKeyScript("3:enter,1:\"a,b\",2:up");
    ASSERT_FALSE(codes.empty());
    for (std::size_t i = 1; i < codes.size(); ++i) EXPECT_LE(codes[i - 1].time, codes[i].time);
    EXPECT_EQ(codes.front(), (ScriptedCode{kSecond, 0x1E}));
    // a , b typed, then up (E0 48 / E0 C8), then enter.
    std::vector<std::uint8_t> makes;
    for (const auto& c : codes) makes.push_back(c.code);
    const std::vector<std::uint8_t> expected = {0x1E, 0x9E, 0x33, 0xB3, 0x30, 0xB0, 0xE0, 0x48, 0xE0, 0xC8, 0x1C, 0x9C};
    EXPECT_EQ(makes, expected);
}

TEST(KeyScript, DoubledQuoteTypesAQuote) {
    // The script reads 0:"""": the outer quotes delimit, the doubled inner pair is one quote
    // character, typed as shift plus 0x28.
    const auto codes = ParseKeyScript("0:\"\"\"\"");
    const std::vector<ScriptedCode> expected = {{0, 0x2A}, {0, 0x28}, {kKeyHoldTicks, 0xA8}, {kKeyHoldTicks, 0xAA}};
    EXPECT_EQ(codes, expected);
}

TEST(KeyScript, EmptyScriptHasNoKeys) { EXPECT_TRUE(ParseKeyScript("").empty()); }

TEST(KeyScript, BadScriptsAreRefusedWithTheirItem) {
    const char* bad[] = {"esc",    "x:esc",      "1:",    "1:escape", "-1:a",  "1:\"abc", "1:\"\"",     "1:esc,,2:a",
                         "1:esc,", "1:\"\x80\"", "nan:a", "1e9:a",    "1:f13", ":a",      "1:\"a\"b\"", "1s:esc"};
    for (const char* script : bad) {
        EXPECT_THROW(ParseKeyScript(script), KeyScriptError) << script;
    }
    try {
        ParseKeyScript("1:esc,4:bogus");
        FAIL();
    } catch (const KeyScriptError& error) {
        // The message must name the item at fault, not just the script.
        EXPECT_NE(std::string(error.what()).find("4:bogus"), std::string::npos) << error.what();
    }
}

TEST(KeyScript, SecondsBecomeTicks) {
    pc::Tick t = 0;
    ASSERT_TRUE(ParseSeconds("1.5", t));
    EXPECT_EQ(t, kSecond + kSecond / 2);
    ASSERT_TRUE(ParseSeconds("0", t));
    EXPECT_EQ(t, 0u);
    for (const char* bad : {"", "x", "1.5x", "-2", "inf", " 1"}) EXPECT_FALSE(ParseSeconds(bad, t)) << bad;
}

}  // namespace
}  // namespace host
