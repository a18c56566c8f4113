// The player's built-in palette: single colours and evenly stepped ramps.
#pragma once

#include <array>
#include <cstdint>

namespace picture {

using Palette = std::array<std::uint8_t, 768>;

Palette BuildBuiltInPalette();

// How two entries contrast as a screen shows them: the ratio of their
// relative luminances (sRGB, the DAC's six bits scaled to eight), each plus
// 0.05; 1 for equal colours, 21 for black against white.
double ContrastRatio(const Palette& palette, std::uint8_t a, std::uint8_t b);

}  // namespace picture
