// The VGA picture's colours in an encoder's planes, at the picture's own
// size (the scaler then copies them up to the frame): BT.709 studio-range
// Y, Cb, Cr for the lossy codecs, which is what their streams say they
// hold, or packed B, G, R, 0 pixels for the lossless one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/output/vga_render.h"

namespace host {

enum class PlaneLayout { Yuv709, Bgr0 };

class PicturePlanes {
public:
    explicit PicturePlanes(PlaneLayout layout);
    // Converts `picture`: planes 0, 1, 2 are then Y, Cb, Cr, or Pixels()
    // the packed pixels, picture.width values a row.
    void Convert(const RgbImage& picture);
    const std::uint8_t* Plane(int index) const { return planes_[std::size_t(index)].data(); }
    const std::uint32_t* Pixels() const { return pixels_.data(); }
    // A plane's value where no picture is (the bars): black.
    static std::uint8_t Outside(int index) { return index == 0 ? 16 : 128; }

private:
    PlaneLayout layout_;
    // The studio-range weights of each primary, 16.16 fixed point, per value.
    std::array<std::array<std::array<std::int32_t, 256>, 3>, 3> weights_{};
    std::array<std::vector<std::uint8_t>, 3> planes_;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace host
