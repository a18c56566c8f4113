// The font block's layout, as the program reads it in place and the font
// builder writes it. Offsets from the block's start, words little-endian:
//   0     813        not read by the player (the builder writes the name)
//   813   256 words  glyph offsets from the glyph area (0 = no glyph)
//   1325  256 bytes  glyph widths
//   1581  10         not read by the player
//   1591  1 byte     height of every glyph
//   1592  1 byte     blank pixels after each character
//   1593  ...        glyph area: rows top to bottom, palette indexes, 0 = clear
#pragma once

#include <cstdint>

namespace demoutil {

inline constexpr std::uint16_t kGlyphOffsetTable = 813;
inline constexpr std::uint16_t kGlyphWidthTable = 1325;
inline constexpr std::uint16_t kHeightByte = 1591;
inline constexpr std::uint16_t kSpacingByte = 1592;
inline constexpr std::uint16_t kGlyphArea = 1593;

static_assert(kGlyphWidthTable == kGlyphOffsetTable + 2 * 256);

}  // namespace demoutil
