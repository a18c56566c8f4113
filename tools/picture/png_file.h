// One PNG writer for the build-time generators (previews, the contact sheet,
// the desktop icon).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picture {

// Writes an 8-bit PNG of width x height pixels, rows top to bottom, with
// `channels` bytes a pixel: 3 for RGB, 4 for RGBA. False when the file
// cannot be written or the pixel count does not fit.
bool WritePng(const std::string& path, int width, int height, int channels, const std::vector<std::uint8_t>& pixels);

// The RGB bytes of palette indices, each 6-bit VGA level stretched to 8 bits.
std::vector<std::uint8_t> IndicesToRgb(const std::vector<std::uint8_t>& indices, const std::uint8_t* palette);

}  // namespace picture
