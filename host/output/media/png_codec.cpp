// PNG pictures on libpng.
#include <png.h>

#include <cstdio>
#include <memory>

#include "host/output/media/media_parts.h"

namespace host::media {
namespace {

// Lets File close its handle on every way out of a function, a thrown PngError included.
struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors through longjmp by default; an error callback that
// throws keeps the unwinding in C++ and the resources in RAII hands.
struct PngError {
    // A copy of the text, so the error does not depend on memory that belongs to libpng.
    std::string message;
};
// libpng requires that its error callback does not return; the throw meets that and lands in the
// catch of EncodePng or DecodePng.
[[noreturn]] void OnPngError(png_structp, png_const_charp message) { throw PngError{message}; }
void OnPngWarning(png_structp, png_const_charp) {}

// Owns the two libpng structures for writing. Either can fail to be created, so Ok must be checked
// before use; the destructor copes with both, one or none.
class PngWrite {
public:
    PngWrite() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~PngWrite() { png_destroy_write_struct(png_ ? &png_ : nullptr, info_ ? &info_ : nullptr); }
    PngWrite(const PngWrite&) = delete;
    PngWrite& operator=(const PngWrite&) = delete;
    bool Ok() const { return png_ && info_; }
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// The reading counterpart of PngWrite. The last argument of its destroy call is for a second info
// structure, which is not created here.
class PngRead {
public:
    PngRead() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~PngRead() { png_destroy_read_struct(png_ ? &png_ : nullptr, info_ ? &info_ : nullptr, nullptr); }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;
    bool Ok() const { return png_ && info_; }
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// The io pointer is the string EncodePng registered. Bytes are appended, so whatever the string
// held before stays in front of the picture.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}
void FlushNothing(png_structp) {}

}  // namespace

// On failure the string may already hold part of a picture, so its content counts only when the
// result is true.
bool EncodePng(const RgbImage& image, std::string& bytes, std::string& why) {
    PngWrite png;
    if (!png.Ok()) {
        why = "out of memory";
        return false;
    }
    try {
        png_set_write_fn(png.png_, &bytes, AppendPngBytes, FlushNothing);
        png_set_IHDR(png.png_, png.info_, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png.png_, png.info_);
        for (int y = 0; y < image.height; ++y) {
            // Rows are packed without padding: in a picture 320 wide, row 2 starts at byte 1920.
            // The pixel data must hold width * height * 3 bytes. Widening before the
            // multiplication keeps large pictures from overflowing int.
            png_write_row(png.png_, image.rgb.data() + std::size_t(y) * std::size_t(image.width) * 3);
        }
        png_write_end(png.png_, nullptr);
    } catch (const PngError& error) {
        why = "PNG error: " + error.message;
        return false;
    }
    return true;
}

RgbImage DecodePng(const std::filesystem::path& file, std::string& why) {
    // Opened before the PngRead below is made, so it is closed after libpng's structures are
    // destroyed.
    File in(std::fopen(file.c_str(), "rb"));
    if (!in) {
        why = "cannot open " + file.string();
        return {};
    }
    PngRead png;
    if (!png.Ok()) {
        why = "out of memory";
        return {};
    }
    try {
        png_init_io(png.png_, in.get());
        png_read_info(png.png_, png.info_);
        // These four requests bring palette, grey, 16-bit and transparent pictures to one form,
        // 8-bit RGB without alpha.
        png_set_expand(png.png_);
        png_set_strip_16(png.png_);
        png_set_strip_alpha(png.png_);
        png_set_gray_to_rgb(png.png_);
        // Applies the requests to the info structure; without it the row size below would still
        // describe the file's own format.
        png_read_update_info(png.png_, png.info_);
        RgbImage image;
        image.width = int(png_get_image_width(png.png_, png.info_));
        image.height = int(png_get_image_height(png.png_, png.info_));
        // The loop below places rows exactly width * 3 bytes apart, 960 for a width of 320. A
        // longer row would run over the next one and, at the end, past the buffer.
        if (png_get_rowbytes(png.png_, png.info_) != std::size_t(image.width) * 3) {
            why = "unexpected PNG layout";
            return {};
        }
        image.rgb.resize(std::size_t(image.width) * std::size_t(image.height) * 3);
        for (int y = 0; y < image.height; ++y) {
            png_read_row(png.png_, image.rgb.data() + std::size_t(y) * std::size_t(image.width) * 3, nullptr);
        }
        return image;
    } catch (const PngError& error) {
        why = "PNG error: " + error.message;
        return {};
    }
}

}  // namespace host::media
