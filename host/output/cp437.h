// Code page 437 as Unicode: the glyphs a VGA shows for every byte, the
// control range 01h-1Fh and 7Fh included (☺ ♪ ⌂ ...), so no byte of video
// memory ever becomes a control code on a host terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// 256 distinct code points. 00h, which the VGA shows as a blank cell, is
// U+2007 (figure space: blank, one column wide, distinct from 20h and FFh).
const std::array<char32_t, 256>& Cp437Table();
inline char32_t Cp437ToUnicode(std::uint8_t code) { return Cp437Table()[code]; }

// A printable ASCII stand-in for each byte (terminals without the glyphs,
// --ascii): letters with accents lose them, lines become - | +, shades #.
char Cp437ToAscii(std::uint8_t code);

// True for the bytes the VGA draws as an empty cell (00h, 20h, FFh).
constexpr bool Cp437IsBlank(std::uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

// UTF-8 encoding of one code point appended to `out`.
void AppendUtf8(std::string& out, char32_t codePoint);
// CP437 bytes to UTF-8 (through Cp437Table, or the ASCII table when `ascii`).
std::string Cp437ToUtf8(std::string_view bytes, bool ascii = false);

}  // namespace host
