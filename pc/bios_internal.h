// Parts of the BIOS shared by its files (bios*.cpp): the data-area fields
// not named in bios.h, the keyboard flag bits and the beep tone.
#pragma once

#include <cstdint>

namespace pc::bios_detail {

// Data-area offsets (segment 40h).
inline constexpr std::uint16_t kEquipment = 0x10;
inline constexpr std::uint16_t kMemorySize = 0x13;
inline constexpr std::uint16_t kShiftFlags = 0x17;
inline constexpr std::uint16_t kShiftFlags2 = 0x18;
inline constexpr std::uint16_t kVideoMode = 0x49;
inline constexpr std::uint16_t kColumns = 0x4A;
inline constexpr std::uint16_t kPageSize = 0x4C;
inline constexpr std::uint16_t kPageStart = 0x4E;
inline constexpr std::uint16_t kCursorPositions = 0x50;
inline constexpr std::uint16_t kCursorShape = 0x60;
inline constexpr std::uint16_t kActivePage = 0x62;
inline constexpr std::uint16_t kCrtcBase = 0x63;
inline constexpr std::uint16_t kModeControl = 0x65;
inline constexpr std::uint16_t kPaletteRegister = 0x66;
inline constexpr std::uint16_t kMidnightFlag = 0x70;
inline constexpr std::uint16_t kBreakFlag = 0x71;
inline constexpr std::uint16_t kBufferStartField = 0x80;
inline constexpr std::uint16_t kBufferEndField = 0x82;
inline constexpr std::uint16_t kRowsMinusOne = 0x84;
inline constexpr std::uint16_t kCharacterHeight = 0x85;
inline constexpr std::uint16_t kKeyboardFlags3 = 0x96;

// Shift flags at 17h.
inline constexpr std::uint8_t kRightShift = 0x01;
inline constexpr std::uint8_t kLeftShift = 0x02;
inline constexpr std::uint8_t kCtrl = 0x04;
inline constexpr std::uint8_t kAlt = 0x08;
inline constexpr std::uint8_t kScrollLock = 0x10;
inline constexpr std::uint8_t kNumLock = 0x20;
inline constexpr std::uint8_t kCapsLock = 0x40;
inline constexpr std::uint8_t kInsert = 0x80;
// At 18h: left Ctrl and left Alt held; the lock bits above mean "key held".
inline constexpr std::uint8_t kLeftCtrlHeld = 0x01;
inline constexpr std::uint8_t kLeftAltHeld = 0x02;
// At 96h: right Ctrl / right Alt held, 101-key keyboard present.
inline constexpr std::uint8_t kRightCtrlHeld = 0x04;
inline constexpr std::uint8_t kRightAltHeld = 0x08;
inline constexpr std::uint8_t kEnhancedKeyboard = 0x10;

}  // namespace pc::bios_detail
