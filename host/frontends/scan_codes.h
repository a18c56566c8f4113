// Keys of the PC/AT keyboard (US layout) as set-1 scan codes, for scripted
// keys and for the front ends that turn host key events into what a PC
// keyboard sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace host {

// One physical key: its set-1 make code, and whether the keyboard sends an
// E0h prefix before it (grey arrows, right Ctrl/Alt, keypad Enter, ...).
// The break code is the make code with bit 7 set, behind the same prefix.
struct ScanKey {
    std::uint8_t code = 0;
    bool extended = false;
    friend constexpr bool operator==(ScanKey, ScanKey) = default;
};

inline constexpr ScanKey kLeftShiftKey{0x2A, false};

// A key as a person types it: the key, and whether Shift is held with it.
struct TypedKey {
    ScanKey key;
    bool shift = false;
    friend constexpr bool operator==(TypedKey, TypedKey) = default;
};

std::vector<std::uint8_t> MakeCodes(ScanKey key);
std::vector<std::uint8_t> BreakCodes(ScanKey key);

// The key that types `character` on a US keyboard (printable ASCII, plus
// '\r' / '\n' Enter, '\t' Tab, '\b' Backspace, 1Bh Esc); nullopt otherwise.
std::optional<TypedKey> KeyForCharacter(char character);

// A key by its script name: esc, enter, backspace, tab, space, a-z, 0-9,
// f1-f12, up, down, left, right (case-insensitive), or one printable
// character (a capital or shifted punctuation mark comes with Shift).
std::optional<TypedKey> KeyByName(std::string_view name);

// A key by its USB HID usage (keyboard page 07h; SDL_Scancode uses the same
// numbers), for the window front end. nullopt for keys a PC/AT lacks.
std::optional<ScanKey> KeyForUsbUsage(std::uint16_t usage);

// The whole stroke of a typed key: Shift make (if needed), key make, key
// break, Shift break.
std::vector<std::uint8_t> PressCodes(TypedKey key);
std::vector<std::uint8_t> ReleaseCodes(TypedKey key);

}  // namespace host
