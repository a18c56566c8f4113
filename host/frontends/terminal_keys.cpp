/*
 * Turns what ncurses reads into complete keystrokes in scan codes. Characters and function key
 * codes have separate entry points; both find the key by name, character or code, then build one
 * stroke that presses and releases it. An empty result means there is nothing to send, and the
 * helpers pass it up unchanged. No state is kept between calls, so a modifier never stays down
 * from one key to the next.
 */
#include "host/frontends/terminal_keys.h"

#include <ncursesw/curses.h>

#include <optional>
#include <string>

#include "host/frontends/scan_codes.h"

namespace host {

namespace {

constexpr ScanKey kLeftCtrlKey{0x1D, false};
constexpr ScanKey kLeftAltKey{0x38, false};
constexpr std::uint32_t kDelete = 0x7F;
constexpr std::uint32_t kEscape = 0x1B;

// The modifier goes down first and comes up last, so the key is struck while it is held: Ctrl+C
// gives 1D 2E AE 9D.
std::vector<std::uint8_t> Stroke(ScanKey key, std::optional<ScanKey> modifier = std::nullopt) {
    std::vector<std::uint8_t> codes;
    auto append = [&codes](const std::vector<std::uint8_t>& more) {
        codes.insert(codes.end(), more.begin(), more.end());
    };
    if (modifier) append(MakeCodes(*modifier));
    append(MakeCodes(key));
    append(BreakCodes(key));
    if (modifier) append(BreakCodes(*modifier));
    return codes;
}

std::vector<std::uint8_t> Typed(std::optional<TypedKey> typed) {
    if (!typed) return {};
    return Stroke(typed->key, typed->shift ? std::optional<ScanKey>(kLeftShiftKey) : std::nullopt);
}

std::vector<std::uint8_t> Named(const char* name, bool shift = false) {
    std::optional<TypedKey> typed = KeyByName(name);
    if (!typed) return {};
    typed->shift = typed->shift || shift;
    return Typed(typed);
}

// The grey editing keys, which the script names do not cover.
std::optional<ScanKey> EditingKey(int keyCode) {
    // In set 1 the grey keys share their numbers with the keypad's, 47h being both Home and keypad
    // 7, so the true flag is what tells them apart here.
    switch (keyCode) {
        case KEY_HOME: return ScanKey{0x47, true};
        case KEY_END: return ScanKey{0x4F, true};
        case KEY_PPAGE: return ScanKey{0x49, true};
        case KEY_NPAGE: return ScanKey{0x51, true};
        case KEY_IC: return ScanKey{0x52, true};
        case KEY_DC: return ScanKey{0x53, true};
        default: return std::nullopt;
    }
}

}  // namespace

std::vector<std::uint8_t> ScanCodesForTerminalCharacter(std::uint32_t character) {
    if (character == kEscape) return Named("esc");
    if (character == kDelete || character == '\b') return Named("backspace");
    if (character == '\r' || character == '\n') return Named("enter");
    if (character == '\t') return Named("tab");
    // Backspace, Tab and Enter share 08h, 09h, 0Ah and 0Dh with Ctrl+H, I, J and M, so the tests
    // above must come first; 03h becomes 'a' + 2, the C key.
    if (character >= 0x01 && character <= 0x1A) {
        // Ctrl+letter arrives as 01h-1Ah.
        const std::optional<TypedKey> letter = KeyForCharacter(char('a' + character - 1));
        if (!letter) return {};
        return Stroke(letter->key, kLeftCtrlKey);
    }
    if (character >= 0x20 && character < 0x7F) return Typed(KeyForCharacter(char(character)));
    return {};
}

std::vector<std::uint8_t> ScanCodesForTerminalAltCharacter(std::uint32_t character) {
    const std::vector<std::uint8_t> stroke = ScanCodesForTerminalCharacter(character);
    // Checked before Alt is added, or a character with no key would send a lone Alt press and
    // release.
    if (stroke.empty()) return {};
    std::vector<std::uint8_t> codes = MakeCodes(kLeftAltKey);
    codes.insert(codes.end(), stroke.begin(), stroke.end());
    const std::vector<std::uint8_t> release = BreakCodes(kLeftAltKey);
    codes.insert(codes.end(), release.begin(), release.end());
    return codes;
}

std::vector<std::uint8_t> ScanCodesForTerminalKeyCode(int keyCode) {
    if (keyCode >= KEY_F(1) && keyCode <= KEY_F(24)) {
        // Terminals report Shift+F1..F12 as F13..F24.
        const int number = keyCode - KEY_F(0);
        const bool shift = number > 12;
        return Named(("f" + std::to_string(shift ? number - 12 : number)).c_str(), shift);
    }
    if (const std::optional<ScanKey> key = EditingKey(keyCode)) return Stroke(*key);
    switch (keyCode) {
        case KEY_UP: return Named("up");
        case KEY_DOWN: return Named("down");
        case KEY_LEFT: return Named("left");
        case KEY_RIGHT: return Named("right");
        case KEY_SLEFT: return Named("left", true);
        case KEY_SRIGHT: return Named("right", true);
        // ncurses reports Shift+Up and Shift+Down as scroll reverse and scroll forward.
        case KEY_SR: return Named("up", true);
        case KEY_SF: return Named("down", true);
        case KEY_BACKSPACE: return Named("backspace");
        case KEY_ENTER: return Named("enter");
        case KEY_BTAB: return Named("tab", true);
        default: return {};
    }
}

}  // namespace host
