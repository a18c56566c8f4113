#include "host/output/record/picture_planes.h"

#include <cmath>

namespace host {
namespace {

// BT.709: Y = 0.2126 R + 0.7152 G + 0.0722 B; Cb and Cr the scaled
// differences B - Y and R - Y; studio range puts Y on 16..235 and the
// differences on 16..240 around 128.
constexpr double kLuma[3] = {0.2126, 0.7152, 0.0722};
constexpr double kBlue[3] = {-0.2126 / 1.8556, -0.7152 / 1.8556, 0.5};
constexpr double kRed[3] = {0.5, -0.7152 / 1.5748, -0.0722 / 1.5748};

std::uint8_t Clamp(std::int32_t fixed) {
    const std::int32_t value = (fixed + (1 << 15)) >> 16;
    return std::uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

PicturePlanes::PicturePlanes(PlaneLayout layout) : layout_(layout) {
    const double* rows[3] = {kLuma, kBlue, kRed};
    const double scales[3] = {219.0 / 255.0, 224.0 / 255.0, 224.0 / 255.0};
    for (int out = 0; out < 3; ++out)
        for (int primary = 0; primary < 3; ++primary)
            for (int value = 0; value < 256; ++value)
                weights_[std::size_t(out)][std::size_t(primary)][std::size_t(value)] =
                    std::int32_t(std::lround(rows[out][primary] * scales[out] * value * 65536.0));
}

void PicturePlanes::Convert(const RgbImage& picture) {
    const std::size_t pixels = std::size_t(picture.width) * std::size_t(picture.height);
    const std::uint8_t* rgb = picture.rgb.data();
    if (layout_ == PlaneLayout::Bgr0) {
        // B, G, R, 0 in memory order: the bytes of a little-endian 0x00RRGGBB.
        pixels_.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
            pixels_[i] = std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
        }
        return;
    }
    for (auto& plane : planes_) plane.resize(pixels);
    constexpr std::int32_t kOffsets[3] = {16 << 16, 128 << 16, 128 << 16};
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
        for (std::size_t out = 0; out < 3; ++out) {
            const auto& w = weights_[out];
            planes_[out][i] = Clamp(kOffsets[out] + w[0][rgb[0]] + w[1][rgb[1]] + w[2][rgb[2]]);
        }
    }
}

}  // namespace host
