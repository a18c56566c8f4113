// The player's built-in palette: single colours and evenly stepped ramps.
#pragma once

#include <array>
#include <cstdint>

namespace picture {

using Palette = std::array<std::uint8_t, 768>;

Palette BuildBuiltInPalette();

}  // namespace picture
