/*
 * Draws into an array of palette indices, one byte a pixel, row after row. Fill and Bevel write
 * through Put, which drops pixels off the picture, so their rectangles may reach past its edges.
 * At answers 0 for such places, which is also a real colour.
 */
#include "tools/picture/canvas.h"

namespace picture {
namespace {

// Greys of the built-in palette: 224 is the lightest, 251 the darkest.
constexpr std::uint8_t kBevelLight[3] = {226, 231, 236};
constexpr std::uint8_t kBevelDark[3] = {249, 245, 241};

}  // namespace

void Canvas::Put(int x, int y, std::uint8_t colour) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    pixels_[y * kWidth + x] = colour;
}

std::uint8_t Canvas::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
    return pixels_[y * kWidth + x];
}

void Canvas::Fill(int x0, int y0, int x1, int y1, std::uint8_t colour) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) Put(x, y, colour);
}

void Canvas::Bevel(int x0, int y0, int x1, int y1, int width, bool sunken) {
    for (int ring = 1; ring <= width; ++ring) {
        // Level 0 is the strongest grey of its table and goes to the outermost ring. The tables
        // hold three greys, so with width 5 the rings 1 to 5 take levels 2, 2, 2, 1, 0.
        int level = width - ring < 3 ? width - ring : 2;  // outermost ring brightest
        std::uint8_t light = sunken ? kBevelDark[level] : kBevelLight[level];
        std::uint8_t dark = sunken ? kBevelLight[level] : kBevelDark[level];
        int left = x0 - ring, right = x1 + ring, top = y0 - ring, bottom = y1 + ring;
        for (int x = left; x <= right; ++x) {
            Put(x, top, light);
            Put(x, bottom, dark);
        }
        for (int y = top; y <= bottom; ++y) {
            Put(left, y, light);
            Put(right, y, dark);
        }
        // The two corners where light meets dark take the middle grey.
        Put(right, top, 238);
        Put(left, bottom, 238);
    }
}

}  // namespace picture
