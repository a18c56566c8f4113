// PNG files of the picture (captures, screenshots), written with libpng.
#pragma once

#include <filesystem>
#include <string>

#include "host/output/vga_render.h"

namespace host {

// Writes `image` as an 8-bit RGB PNG. On failure returns false and says why.
bool WritePng(const std::filesystem::path& file, const RgbImage& image, std::string& why);

// Reads an 8-bit RGB (or RGBA/grey, converted) PNG back, for tests and
// comparisons. On failure returns an empty image and says why.
RgbImage ReadPng(const std::filesystem::path& file, std::string& why);

}  // namespace host
