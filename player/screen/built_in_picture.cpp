/*
 * Gives out fixed-size views of the stored picture and palette, which callers copy from.
 */
#include "player/screen/built_in_picture.h"

#include "player/built_in_art.h"

namespace player {

std::span<const std::uint8_t, kPictureBytes> BuiltInPicture() { return art::kPicture; }

std::span<const std::uint8_t, kPaletteBytes> BuiltInPalette() { return art::kPalette; }

}  // namespace player
