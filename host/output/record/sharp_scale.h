// Scaling the VGA picture up to a video frame with sharp pixels: every output
// sample takes the value of the picture pixel under its centre, the rule the
// window's own scaler uses, so the recording shows what the window shows and
// never a blur. The picture fills the largest 4:3 area of the frame, as on a
// 4:3 monitor; a wider frame gets bars at the sides.
//
// It works plane by plane (a byte a pixel, or a packed pixel), after the colours are
// converted at the picture's own size: a frame's planes are copies of picture
// bytes, so converting 64 000 pixels serves a frame of 1.5 million. A plane
// of half the frame's size (4:2:0 chroma) takes the mean of the four frame
// pixels of each 2 x 2 block, the least error a half-size plane can have.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace host {

class SharpScaler {
public:
    // Where the picture goes in a frame of `width` x `height`: the largest
    // 4:3 area, centred.
    struct Area {
        int left, top, width, height;
    };
    static Area PictureArea(int width, int height);

    // Sets the picture's and the frame's sizes (kept until they change).
    void Prepare(int pictureWidth, int pictureHeight, int width, int height);
    // Fills `plane` (the frame's size, `stride` bytes a row) from `picture`
    // (one value per picture pixel, row by row): `outside` where a pixel's
    // centre falls outside the picture's area.
    template <class Value>
    void ScalePlane(const Value* picture, Value* plane, int stride, Value outside);
    // The same for a plane of half the frame's size each way.
    void ScaleHalfPlane(const std::uint8_t* picture, std::uint8_t* plane, int stride, std::uint8_t outside);

private:
    static std::vector<int> MapAxis(int size, int areaStart, int areaSize, int pictureSize);

    Area area_{0, 0, 0, 0};
    std::vector<int> columns_;  // picture column of each frame column, -1 outside
    std::vector<int> rows_;     // picture row of each frame row, -1 outside
    int pictureWidth_ = 0, pictureHeight_ = 0, width_ = 0, height_ = 0;
};

template <class Value>
void SharpScaler::ScalePlane(const Value* picture, Value* plane, int stride, Value outside) {
    const std::size_t width = columns_.size();
    auto* bytes = reinterpret_cast<std::uint8_t*>(plane);
    int previousSource = -2;
    for (std::size_t y = 0; y < rows_.size(); ++y) {
        auto* row = reinterpret_cast<Value*>(bytes + std::ptrdiff_t(y) * stride);
        const int source = rows_[y];
        if (source == previousSource) {
            // Rows of the same picture row are copies of the one above.
            std::memcpy(row, bytes + std::ptrdiff_t(y - 1) * stride, width * sizeof(Value));
            continue;
        }
        previousSource = source;
        if (source < 0) {
            std::fill(row, row + width, outside);
            continue;
        }
        const Value* from = picture + std::ptrdiff_t(source) * pictureWidth_;
        for (std::size_t x = 0; x < width; ++x) {
            const int column = columns_[x];
            row[x] = column < 0 ? outside : from[column];
        }
    }
}

// The picture pixel that output pixel `at` of `outputSize` shows.
inline int SharpSource(int at, int outputSize, int pictureSize) {
    return int((std::int64_t(2 * at + 1) * pictureSize) / (2 * std::int64_t(outputSize)));
}

}  // namespace host
