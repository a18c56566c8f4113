// Set-1 scan codes of the US PC/AT keyboard (with the 101-key extras behind
// their E0h prefix).
#include "host/frontends/scan_codes.h"

#include <array>
#include <cctype>
#include <string>

// Hand-laid tables: kept as written.
// clang-format off
namespace host {
namespace {

// Sent as its own byte ahead of both the make and the break code: Up is E0h 48h when pressed and
// E0h C8h when released.
constexpr std::uint8_t kExtendedPrefix = 0xE0;
// Or-ed into the make code, which therefore has to stay below 80h: A is 1Eh pressed and 9Eh
// released.
constexpr std::uint8_t kBreakBit = 0x80;

// Printable ASCII 20h-7Eh: make code and Shift, as the US layout has them.
struct CharacterKey {
    // An unprefixed make code; no character in the table needs the E0h prefix, so KeyForCharacter
    // fills in `extended` as false.
    std::uint8_t code;
    bool shift;
};
// Indexed by character minus 20h, so the 95 entries must stay in ASCII order without a gap; one
// too many or too few shifts the characters behind it. 'A' is 41h, index 33, and gives 1Eh with
// Shift.
constexpr std::array<CharacterKey, 95> kPrintable = {{
    {0x39, false},  // space
    {0x02, true},   // !
    {0x28, true},   // "
    {0x04, true},   // #
    {0x05, true},   // $
    {0x06, true},   // %
    {0x08, true},   // &
    {0x28, false},  // '
    {0x0A, true},   // (
    {0x0B, true},   // )
    {0x09, true},   // *
    {0x0D, true},   // +
    {0x33, false},  // ,
    {0x0C, false},  // -
    {0x34, false},  // .
    {0x35, false},  // /
    {0x0B, false}, {0x02, false}, {0x03, false}, {0x04, false}, {0x05, false},  // 0-4
    {0x06, false}, {0x07, false}, {0x08, false}, {0x09, false}, {0x0A, false},  // 5-9
    {0x27, true},   // :
    {0x27, false},  // ;
    {0x33, true},   // <
    {0x0D, false},  // =
    {0x34, true},   // >
    {0x35, true},   // ?
    {0x03, true},   // @
    // A-Z
    {0x1E, true}, {0x30, true}, {0x2E, true}, {0x20, true}, {0x12, true}, {0x21, true}, {0x22, true},
    {0x23, true}, {0x17, true}, {0x24, true}, {0x25, true}, {0x26, true}, {0x32, true}, {0x31, true},
    {0x18, true}, {0x19, true}, {0x10, true}, {0x13, true}, {0x1F, true}, {0x14, true}, {0x16, true},
    {0x2F, true}, {0x11, true}, {0x2D, true}, {0x15, true}, {0x2C, true},
    {0x1A, false},  // [
    {0x2B, false},  // backslash
    {0x1B, false},  // ]
    {0x07, true},   // ^
    {0x0C, true},   // _
    {0x29, false},  // `
    // a-z
    {0x1E, false}, {0x30, false}, {0x2E, false}, {0x20, false}, {0x12, false}, {0x21, false}, {0x22, false},
    {0x23, false}, {0x17, false}, {0x24, false}, {0x25, false}, {0x26, false}, {0x32, false}, {0x31, false},
    {0x18, false}, {0x19, false}, {0x10, false}, {0x13, false}, {0x1F, false}, {0x14, false}, {0x16, false},
    {0x2F, false}, {0x11, false}, {0x2D, false}, {0x15, false}, {0x2C, false},
    {0x1A, true},   // {
    {0x2B, true},   // |
    {0x1B, true},   // }
    {0x29, true},   // ~
}};

struct NamedKey {
    const char* name;
    ScanKey key;
};
// Names stay in lower case because KeyByName lowers its input before comparing. The function keys
// do not run on evenly: F10 is 44h but F11 is 57h. The arrows carry the prefix, which tells them
// from the keypad keys of the same code.
constexpr std::array<NamedKey, 21> kNamed = {{
    {"esc", {0x01, false}},   {"enter", {0x1C, false}}, {"backspace", {0x0E, false}},
    {"tab", {0x0F, false}},   {"space", {0x39, false}}, {"f1", {0x3B, false}},
    {"f2", {0x3C, false}},    {"f3", {0x3D, false}},    {"f4", {0x3E, false}},
    {"f5", {0x3F, false}},    {"f6", {0x40, false}},    {"f7", {0x41, false}},
    {"f8", {0x42, false}},    {"f9", {0x43, false}},    {"f10", {0x44, false}},
    {"f11", {0x57, false}},   {"f12", {0x58, false}},   {"up", {0x48, true}},
    {"down", {0x50, true}},   {"left", {0x4B, true}},   {"right", {0x4D, true}},
}};

// USB HID keyboard usages 04h-65h in order (code 0: no PC/AT key).
constexpr std::array<ScanKey, 0x62> kUsbUsages = {{
    // 04h-1Dh: a-z
    {0x1E, false}, {0x30, false}, {0x2E, false}, {0x20, false}, {0x12, false}, {0x21, false}, {0x22, false},
    {0x23, false}, {0x17, false}, {0x24, false}, {0x25, false}, {0x26, false}, {0x32, false}, {0x31, false},
    {0x18, false}, {0x19, false}, {0x10, false}, {0x13, false}, {0x1F, false}, {0x14, false}, {0x16, false},
    {0x2F, false}, {0x11, false}, {0x2D, false}, {0x15, false}, {0x2C, false},
    // 1Eh-27h: 1-9, 0
    {0x02, false}, {0x03, false}, {0x04, false}, {0x05, false}, {0x06, false},
    {0x07, false}, {0x08, false}, {0x09, false}, {0x0A, false}, {0x0B, false},
    // 28h-38h: enter esc backspace tab space - = [ ] \ (non-US #) ; ' ` , . /
    {0x1C, false}, {0x01, false}, {0x0E, false}, {0x0F, false}, {0x39, false}, {0x0C, false},
    {0x0D, false}, {0x1A, false}, {0x1B, false}, {0x2B, false}, {0x2B, false}, {0x27, false},
    {0x28, false}, {0x29, false}, {0x33, false}, {0x34, false}, {0x35, false},
    // 39h: caps lock; 3Ah-45h: F1-F12
    {0x3A, false}, {0x3B, false}, {0x3C, false}, {0x3D, false}, {0x3E, false}, {0x3F, false},
    {0x40, false}, {0x41, false}, {0x42, false}, {0x43, false}, {0x44, false}, {0x57, false},
    {0x58, false},
    // 46h print screen, 47h scroll lock, 48h pause (its own sequence: none here)
    {0x37, true}, {0x46, false}, {0x00, false},
    // 49h-52h: insert home page-up delete end page-down right left down up
    {0x52, true}, {0x47, true}, {0x49, true}, {0x53, true}, {0x4F, true}, {0x51, true},
    {0x4D, true}, {0x4B, true}, {0x50, true}, {0x48, true},
    // 53h num lock, 54h-58h: keypad / * - + enter
    {0x45, false}, {0x35, true}, {0x37, false}, {0x4A, false}, {0x4E, false}, {0x1C, true},
    // 59h-63h: keypad 1-9, 0, .
    {0x4F, false}, {0x50, false}, {0x51, false}, {0x4B, false}, {0x4C, false}, {0x4D, false},
    {0x47, false}, {0x48, false}, {0x49, false}, {0x52, false}, {0x53, false},
    // 64h: the key between left Shift and Z on non-US boards; 65h application
    {0x56, false}, {0x5D, true},
}};

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 7Fh can be.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::vector<std::uint8_t> MakeCodes(ScanKey key) {
    if (key.extended) return {kExtendedPrefix, key.code};
    return {key.code};
}

// Just the code itself takes the break bit; the prefix byte goes out unchanged, so Right gives E0h
// CDh.
std::vector<std::uint8_t> BreakCodes(ScanKey key) {
    const auto code = std::uint8_t(key.code | kBreakBit);
    if (key.extended) return {kExtendedPrefix, code};
    return {code};
}

std::optional<TypedKey> KeyForCharacter(char character) {
    // Unsigned, so that a char above 7Fh does not turn negative; it fails the range test and ends
    // as nullopt.
    const auto c = static_cast<unsigned char>(character);
    if (c >= 0x20 && c <= 0x7E) {
        const CharacterKey& k = kPrintable[c - 0x20];
        return TypedKey{{k.code, false}, k.shift};
    }
    switch (c) {
        // Carriage return and line feed are both the Enter key, so text with either line ending
        // works; a CR LF pair gives two strokes.
        case '\r':
        case '\n': return TypedKey{{0x1C, false}, false};
        case '\t': return TypedKey{{0x0F, false}, false};
        case '\b': return TypedKey{{0x0E, false}, false};
        case 0x1B: return TypedKey{{0x01, false}, false};
        default: return std::nullopt;
    }
}

// A one-character name is taken as the character itself before any lowering, so "A" keeps its
// Shift while "a" has none. Longer names are searched in kNamed without regard to case: "F1" and
// "f1" both give 3Bh. An empty or unknown name ends as nullopt.
std::optional<TypedKey> KeyByName(std::string_view name) {
    if (name.size() == 1) return KeyForCharacter(name[0]);
    const std::string lower = Lower(name);
    for (const NamedKey& named : kNamed) {
        if (lower == named.name) return TypedKey{named.key, false};
    }
    return std::nullopt;
}

// Usages 04h-65h come from the table, the modifiers E0h-E7h from the switch, since they lie far
// beyond the table's end. Usage 04h is index 0 and gives 1Eh, the A key.
std::optional<ScanKey> KeyForUsbUsage(std::uint16_t usage) {
    // The upper bound follows the table's size: 04h + 62h = 66h is the first usage it refuses.
    if (usage >= 0x04 && usage < 0x04 + kUsbUsages.size()) {
        const ScanKey key = kUsbUsages[usage - 0x04];
        // Pause (48h) holds code 0 in the table and must end here, or MakeCodes would turn it into
        // a 00h byte.
        if (key.code == 0) return std::nullopt;
        return key;
    }
    switch (usage) {
        case 0xE0: return ScanKey{0x1D, false};  // left Ctrl
        case 0xE1: return ScanKey{0x2A, false};  // left Shift
        case 0xE2: return ScanKey{0x38, false};  // left Alt
        case 0xE3: return ScanKey{0x5B, true};   // left GUI
        case 0xE4: return ScanKey{0x1D, true};   // right Ctrl
        case 0xE5: return ScanKey{0x36, false};  // right Shift
        case 0xE6: return ScanKey{0x38, true};   // right Alt
        case 0xE7: return ScanKey{0x5C, true};   // right GUI
        default: return std::nullopt;
    }
}

// Shift has to go down before the key, or the machine would read the unshifted character: 'A'
// gives 2Ah 1Eh, 'a' just 1Eh.
std::vector<std::uint8_t> PressCodes(TypedKey key) {
    std::vector<std::uint8_t> codes;
    if (key.shift) codes = MakeCodes(kLeftShiftKey);
    const auto make = MakeCodes(key.key);
    codes.insert(codes.end(), make.begin(), make.end());
    return codes;
}

// The mirror of PressCodes: the key comes up first and Shift last, so Shift covers the whole
// stroke. 'A' gives 9Eh AAh.
std::vector<std::uint8_t> ReleaseCodes(TypedKey key) {
    std::vector<std::uint8_t> codes = BreakCodes(key.key);
    if (key.shift) {
        const auto shift = BreakCodes(kLeftShiftKey);
        codes.insert(codes.end(), shift.begin(), shift.end());
    }
    return codes;
}

}  // namespace host
// clang-format on
