// Scaling the VGA picture up to a video frame with sharp pixels: every output
// pixel takes the colour of the picture pixel under its centre, the rule the
// window's own scaler uses, so the recording shows what the window shows and
// never a blur. The picture fills the largest 4:3 area of the frame, as on a
// 4:3 monitor; a wider frame gets black bars at the sides.
#pragma once

#include <cstdint>
#include <vector>

#include "host/output/vga_render.h"

namespace host {

class SharpScaler {
public:
    // Where the picture goes in a frame of `width` x `height`: the largest
    // 4:3 area, centred.
    struct Area {
        int left, top, width, height;
    };
    static Area PictureArea(int width, int height);

    // Scales `picture` to `width` x `height` into `out` (reused between calls).
    void Scale(const RgbImage& picture, int width, int height, RgbImage& out);

private:
    void Prepare(int pictureWidth, int pictureHeight, int width, int height);
    Area area_{0, 0, 0, 0};
    std::vector<int> columns_;  // picture column of each output column
    std::vector<int> rows_;     // picture row of each output row
    int pictureWidth_ = 0, pictureHeight_ = 0, width_ = 0, height_ = 0;
};

// The picture pixel that output pixel `at` of `outputSize` shows.
inline int SharpSource(int at, int outputSize, int pictureSize) {
    return int((std::int64_t(2 * at + 1) * pictureSize) / (2 * std::int64_t(outputSize)));
}

}  // namespace host
