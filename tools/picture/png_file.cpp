/*
 * Writes pixel bytes to a PNG through libpng and turns palette indices into the RGB bytes it
 * takes. IndicesToRgb's result fits WritePng with 3 channels.
 */
#include "tools/picture/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace picture {

bool WritePng(const std::string& path, int width, int height, int channels, const std::vector<std::uint8_t>& pixels) {
    // The size must match exactly, since the row loop below reads width * channels bytes for each
    // row with no further check.
    if ((channels != 3 && channels != 4) || width <= 0 || height <= 0 ||
        pixels.size() != std::size_t(width) * std::size_t(height) * std::size_t(channels)) {
        return false;
    }
    // Closes the file on every way out, the error branch included.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handler of our own, libpng reports a failure by jumping back to this setjmp,
    // which then returns non-zero. It must therefore be set before the first call that writes.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t stride = std::size_t(width) * std::size_t(channels);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + std::size_t(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Bytes still buffered go out here, so a failure to write them is reported; the result of the
    // later fclose is lost.
    return std::fflush(file.get()) == 0;
}

std::vector<std::uint8_t> IndicesToRgb(const std::vector<std::uint8_t>& indices, const std::uint8_t* palette) {
    std::vector<std::uint8_t> rgb(indices.size() * 3);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // Multiplying before dividing keeps the precision: 63 becomes 255 and 31 becomes 125.
        for (std::size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = std::uint8_t(palette[indices[i] * 3u + c] * 255 / 63);
    }
    return rgb;
}

}  // namespace picture
