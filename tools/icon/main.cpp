// Build-time generator of the desktop icon: the letters of the player's
// title logo, drawn by the picture's own logo code and colours, cropped
// square on a transparent ground and scaled to the icon size.
//
//   icon_generator OUTPUT.png SIZE
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tools/picture/canvas.h"
#include "tools/picture/logo.h"
#include "tools/picture/palette.h"
#include "tools/picture/png_file.h"

namespace {

// A palette index the logo never paints: the transparent ground.
constexpr std::uint8_t kGround = 255;
// The logo's letters and their height on the 320 x 200 canvas.
constexpr const char* kLetters = "KII";
constexpr int kLetterHeight = 150;
constexpr int kPadding = 6;

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0..1
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: icon_generator OUTPUT.png SIZE\n";
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024) {
        std::cerr << "icon_generator: SIZE from 16 to 1024\n";
        return 2;
    }
    picture::Canvas canvas;
    canvas.Fill(0, 0, picture::kWidth - 1, picture::kHeight - 1, kGround);
    picture::DrawLogo(canvas, kLetters, picture::kWidth / 2, (picture::kHeight - kLetterHeight) / 2 - 4, kLetterHeight);
    int left = picture::kWidth, right = -1, top = picture::kHeight, bottom = -1;
    for (int y = 0; y < picture::kHeight; ++y)
        for (int x = 0; x < picture::kWidth; ++x)
            if (canvas.At(x, y) != kGround) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) {
        std::cerr << "icon_generator: the logo drew nothing\n";
        return 1;
    }
    // The square around the letters, centred on them.
    const int side = std::max(right - left, bottom - top) + 1 + 2 * kPadding;
    const double x0 = (left + right + 1) / 2.0 - side / 2.0;
    const double y0 = (top + bottom + 1) / 2.0 - side / 2.0;
    const picture::Palette palette = picture::BuildBuiltInPalette();
    auto source = [&](int x, int y) {
        Rgba c;
        if (x < 0 || y < 0 || x >= picture::kWidth || y >= picture::kHeight) return c;
        const std::uint8_t index = canvas.At(x, y);
        if (index == kGround) return c;
        // The DAC's 6-bit levels as 8-bit ones.
        c.r = palette[index * 3u] / 63.0;
        c.g = palette[index * 3u + 1] / 63.0;
        c.b = palette[index * 3u + 2] / 63.0;
        c.a = 1;
        return c;
    };
    // Each icon pixel is the mean of the canvas area it covers.
    std::vector<std::uint8_t> rgba(std::size_t(size) * std::size_t(size) * 4);
    const double step = double(side) / size;
    constexpr int kSamples = 4;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgba sum;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Rgba c = source(int(std::floor(x0 + (x + (sx + 0.5) / kSamples) * step)),
                                          int(std::floor(y0 + (y + (sy + 0.5) / kSamples) * step)));
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    sum.a += c.a;
                }
            std::uint8_t* out = &rgba[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4];
            const double a = sum.a / (kSamples * kSamples);
            auto level = [&](double premultiplied) {
                return std::uint8_t(std::lround(a > 0 ? std::clamp(premultiplied / sum.a, 0.0, 1.0) * 255 : 0));
            };
            out[0] = level(sum.r);
            out[1] = level(sum.g);
            out[2] = level(sum.b);
            out[3] = std::uint8_t(std::lround(a * 255));
        }
    }
    if (!picture::WritePng(argv[1], size, size, 4, rgba)) {
        std::cerr << "icon_generator: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
