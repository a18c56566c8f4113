// The picture and palette stored in the player, drawn at build time by
// tools/picture.
#pragma once

#include <cstdint>
#include <span>

namespace player {

inline constexpr std::size_t kPictureBytes = 64000;
inline constexpr std::size_t kPaletteBytes = 768;

std::span<const std::uint8_t, kPictureBytes> BuiltInPicture();
std::span<const std::uint8_t, kPaletteBytes> BuiltInPalette();

}  // namespace player
