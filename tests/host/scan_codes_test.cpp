/*
 * Checks how key names, characters and USB usages turn into PC scan codes, and which bytes a press
 * and a release send. Names and characters go through KeyByName and KeyForCharacter, which give a
 * key together with a shift flag, while KeyForUsbUsage gives the bare key. PressCodes and
 * ReleaseCodes wrap the shift key around such a result, and MakeCodes and BreakCodes work on the
 * bare key. An input without a key gives an empty optional.
 */
#include "host/frontends/scan_codes.h"

#include <gtest/gtest.h>

#include <cctype>

namespace host {
namespace {

struct NameCase {
    const char* name;
    std::uint8_t code;
    bool extended;
    bool shift;
};

TEST(ScanCodes, NamesGiveTheirKeys) {
    const NameCase cases[] = {
        {"esc", 0x01, false, false},       {"ESC", 0x01, false, false},  {"enter", 0x1C, false, false},
        {"backspace", 0x0E, false, false}, {"tab", 0x0F, false, false},  {"space", 0x39, false, false},
        {"f1", 0x3B, false, false},        {"f10", 0x44, false, false},  {"f11", 0x57, false, false},
        {"f12", 0x58, false, false},       {"up", 0x48, true, false},    {"down", 0x50, true, false},
        {"left", 0x4B, true, false},       {"right", 0x4D, true, false}, {"a", 0x1E, false, false},
        {"z", 0x2C, false, false},         {"0", 0x0B, false, false},    {"1", 0x02, false, false},
        {"A", 0x1E, false, true},          {"!", 0x02, false, true},     {";", 0x27, false, false},
        {":", 0x27, false, true},          {"/", 0x35, false, false},    {"?", 0x35, false, true},
        {"~", 0x29, false, true},          {"=", 0x0D, false, false},
    };
    for (const NameCase& c : cases) {
        const auto key = KeyByName(c.name);
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(key->key.code, c.code) << c.name;
        EXPECT_EQ(key->key.extended, c.extended) << c.name;
        EXPECT_EQ(key->shift, c.shift) << c.name;
    }
}

TEST(ScanCodes, UnknownNamesAreRefused) {
    // "f0" and "f13" lie just outside f1 to f12, and "up2" shows that a name must match whole.
    // "\x01" and "\x7f" are single characters just outside the printable range, so a one-character
    // name is not accepted for its length alone.
    for (const char* name : {"", "escape", "f13", "f0", "ctrl", "\x01", "\x7f", "up2"}) {
        EXPECT_FALSE(KeyByName(name).has_value()) << name;
    }
}

TEST(ScanCodes, CapitalsAndShiftedMarksComeWithShift) {
    const auto capital = KeyForCharacter('Q');
    ASSERT_TRUE(capital);
    // Shift (0x2A) goes down before the letter and comes up after it, so the letter is typed while
    // Shift is held. The release runs in reverse with bit 7 set: 0x10 becomes 0x90, then 0x2A
    // becomes 0xAA.
    EXPECT_EQ(PressCodes(*capital), (std::vector<std::uint8_t>{0x2A, 0x10}));
    EXPECT_EQ(ReleaseCodes(*capital), (std::vector<std::uint8_t>{0x90, 0xAA}));
    const auto small = KeyForCharacter('q');
    ASSERT_TRUE(small);
    EXPECT_EQ(PressCodes(*small), (std::vector<std::uint8_t>{0x10}));
    EXPECT_EQ(ReleaseCodes(*small), (std::vector<std::uint8_t>{0x90}));
    EXPECT_EQ(KeyForCharacter('"')->key.code, KeyForCharacter('\'')->key.code);
    EXPECT_TRUE(KeyForCharacter('"')->shift);
}

TEST(ScanCodes, EveryPrintableCharacterHasAKey) {
    for (int c = 0x20; c < 0x7F; ++c) {
        const auto key = KeyForCharacter(char(c));
        ASSERT_TRUE(key.has_value()) << c;
        EXPECT_NE(key->key.code, 0) << c;
        // Bit 7 marks a release, so a make code has to stay below 0x80.
        EXPECT_LT(key->key.code, 0x80) << c;
        // Letters need Shift exactly when they are capitals.
        if (std::isalpha(c)) {
            EXPECT_EQ(key->shift, bool(std::isupper(c))) << c;
        }
    }
    // Where char is signed, '\x80' is a negative value, so this also tries a character below the
    // printable range.
    EXPECT_FALSE(KeyForCharacter('\x80').has_value());
    EXPECT_FALSE(KeyForCharacter('\x02').has_value());
}

TEST(ScanCodes, ExtendedKeysCarryThePrefix) {
    const ScanKey up{0x48, true};
    EXPECT_EQ(MakeCodes(up), (std::vector<std::uint8_t>{0xE0, 0x48}));
    // Only the key's own code gets bit 7 on release, 0x48 to 0xC8; the prefix 0xE0 stays as it is.
    EXPECT_EQ(BreakCodes(up), (std::vector<std::uint8_t>{0xE0, 0xC8}));
    EXPECT_EQ(BreakCodes(ScanKey{0x01, false}), (std::vector<std::uint8_t>{0x81}));
}

TEST(ScanCodes, UsbUsagesMapToPcKeys) {
    struct UsageCase {
        std::uint16_t usage;
        std::uint8_t code;
        bool extended;
    };
    // Usages 0x28 and 0x58 both give code 0x1C, and 0x1D and 0x2C swap roles between the columns,
    // so the extended flag and the direction of the lookup both matter.
    const UsageCase cases[] = {
        {0x04, 0x1E, false}, {0x1D, 0x2C, false}, {0x1E, 0x02, false}, {0x27, 0x0B, false}, {0x28, 0x1C, false},
        {0x29, 0x01, false}, {0x2C, 0x39, false}, {0x38, 0x35, false}, {0x3A, 0x3B, false}, {0x45, 0x58, false},
        {0x4F, 0x4D, true},  {0x52, 0x48, true},  {0x58, 0x1C, true},  {0x62, 0x52, false}, {0x63, 0x53, false},
        {0x64, 0x56, false}, {0x65, 0x5D, true},  {0xE1, 0x2A, false}, {0xE4, 0x1D, true},  {0xE6, 0x38, true},
    };
    for (const UsageCase& c : cases) {
        const auto key = KeyForUsbUsage(c.usage);
        ASSERT_TRUE(key.has_value()) << c.usage;
        EXPECT_EQ(key->code, c.code) << c.usage;
        EXPECT_EQ(key->extended, c.extended) << c.usage;
    }
    EXPECT_FALSE(KeyForUsbUsage(0x00).has_value());
    EXPECT_FALSE(KeyForUsbUsage(0x48).has_value());  // Pause has no plain make code
    EXPECT_FALSE(KeyForUsbUsage(0x66).has_value());
}

}  // namespace
}  // namespace host
