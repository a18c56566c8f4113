/*
 * Works out where the picture sits in a frame and which picture pixel each frame column and row
 * shows, then fills half-size planes from those maps. Prepare has to run first, as it builds the
 * maps that ScaleHalfPlane and the header's ScalePlane read.
 */
#include "host/output/record/sharp_scale.h"

#include "host/frontends/window.h"

namespace host {

SharpScaler::Area SharpScaler::PictureArea(int width, int height) {
    // The window's own 4:3 fit, so a recording frames the picture as it does.
    const SDL_Rect rect = PictureRect(width, height, 4, 3, false);
    return Area{rect.x, rect.y, rect.w, rect.h};
}

// Positions outside the area keep -1. With 320 picture columns on an area of 1440, area columns 0
// to 3 take picture column 0 and 4 to 8 take column 1, since (2 * 4 + 1) * 320 / 2880 = 1.
std::vector<int> SharpScaler::MapAxis(int size, int areaStart, int areaSize, int pictureSize) {
    std::vector<int> map(std::size_t(size), -1);
    for (int i = areaStart; i < areaStart + areaSize && i < size; ++i) {
        if (i >= 0) map[std::size_t(i)] = SharpSource(i - areaStart, areaSize, pictureSize);
    }
    return map;
}

void SharpScaler::Prepare(int pictureWidth, int pictureHeight, int width, int height) {
    if (pictureWidth == pictureWidth_ && pictureHeight == pictureHeight_ && width == width_ && height == height_)
        return;
    area_ = PictureArea(width, height);
    pictureWidth_ = pictureWidth;
    pictureHeight_ = pictureHeight;
    width_ = width;
    height_ = height;
    columns_ = MapAxis(width, area_.left, area_.width, pictureWidth);
    rows_ = MapAxis(height, area_.top, area_.height, pictureHeight);
}

void SharpScaler::ScaleHalfPlane(const std::uint8_t* picture, std::uint8_t* plane, int stride, std::uint8_t outside) {
    auto at = [&](std::size_t x, std::size_t y) -> unsigned {
        if (x >= columns_.size() || y >= rows_.size() || columns_[x] < 0 || rows_[y] < 0) return outside;
        return picture[std::size_t(rows_[y]) * std::size_t(pictureWidth_) + std::size_t(columns_[x])];
    };
    const std::size_t width = (columns_.size() + 1) / 2, height = (rows_.size() + 1) / 2;
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* row = plane + std::ptrdiff_t(y) * stride;
        for (std::size_t x = 0; x < width; ++x) {
            // Adding 2 rounds to the nearest: a sum of 6 gives 2, not 1. At an odd frame size the
            // samples past the edge count as `outside`.
            const unsigned sum =
                at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
            row[x] = std::uint8_t((sum + 2) / 4);
        }
    }
}

}  // namespace host
