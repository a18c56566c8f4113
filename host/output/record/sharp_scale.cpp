#include "host/output/record/sharp_scale.h"

#include <cstring>

#include "host/frontends/window.h"

namespace host {

SharpScaler::Area SharpScaler::PictureArea(int width, int height) {
    // The window's own 4:3 fit, so a recording frames the picture as it does.
    const SDL_Rect rect = PictureRect(width, height, 4, 3, false);
    return Area{rect.x, rect.y, rect.w, rect.h};
}

void SharpScaler::Prepare(int pictureWidth, int pictureHeight, int width, int height) {
    if (pictureWidth == pictureWidth_ && pictureHeight == pictureHeight_ && width == width_ && height == height_) return;
    area_ = PictureArea(width, height);
    columns_.resize(std::size_t(area_.width));
    rows_.resize(std::size_t(area_.height));
    for (int x = 0; x < area_.width; ++x) columns_[std::size_t(x)] = SharpSource(x, area_.width, pictureWidth);
    for (int y = 0; y < area_.height; ++y) rows_[std::size_t(y)] = SharpSource(y, area_.height, pictureHeight);
    pictureWidth_ = pictureWidth;
    pictureHeight_ = pictureHeight;
    width_ = width;
    height_ = height;
}

void SharpScaler::Scale(const RgbImage& picture, int width, int height, RgbImage& out) {
    const bool sameShape = out.width == width && out.height == height &&
                           out.rgb.size() == std::size_t(width) * std::size_t(height) * 3;
    out.width = width;
    out.height = height;
    out.rgb.resize(std::size_t(width) * std::size_t(height) * 3);
    if (picture.width <= 0 || picture.height <= 0) {
        std::memset(out.rgb.data(), 0, out.rgb.size());
        return;
    }
    const bool sameLayout = sameShape && pictureWidth_ == picture.width && pictureHeight_ == picture.height;
    Prepare(picture.width, picture.height, width, height);
    // The bars stay black from one frame to the next.
    if (!sameLayout) std::memset(out.rgb.data(), 0, out.rgb.size());
    const std::size_t rowBytes = std::size_t(width) * 3;
    const std::size_t areaBytes = std::size_t(area_.width) * 3;
    int previousSource = -1;
    for (int y = 0; y < area_.height; ++y) {
        std::uint8_t* row = out.rgb.data() + std::size_t(area_.top + y) * rowBytes + std::size_t(area_.left) * 3;
        const int source = rows_[std::size_t(y)];
        if (source == previousSource) {
            // Output rows of the same picture row are copies of the one above.
            std::memcpy(row, row - rowBytes, areaBytes);
            continue;
        }
        const std::uint8_t* from = picture.rgb.data() + std::size_t(source) * std::size_t(picture.width) * 3;
        for (int x = 0; x < area_.width; ++x) {
            const std::uint8_t* pixel = from + std::size_t(columns_[std::size_t(x)]) * 3;
            row[0] = pixel[0];
            row[1] = pixel[1];
            row[2] = pixel[2];
            row += 3;
        }
        previousSource = source;
    }
}

}  // namespace host
