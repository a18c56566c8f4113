// A 320 x 200 mode-13h picture under construction, with the few drawing
// operations the artwork needs. Drawing outside the picture is clipped.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace picture {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;

using Pixels = std::array<std::uint8_t, kWidth * kHeight>;

class Canvas {
public:
    void Put(int x, int y, std::uint8_t colour);
    std::uint8_t At(int x, int y) const;
    // Bounds inclusive.
    void Fill(int x0, int y0, int x1, int y1, std::uint8_t colour);
    // A raised (or, with `sunken`, pressed-in) frame `width` pixels thick
    // around the rectangle x0..x1, y0..y1, which it leaves untouched.
    void Bevel(int x0, int y0, int x1, int y1, int width, bool sunken);
    const Pixels& Data() const { return pixels_; }

private:
    Pixels pixels_{};
};

}  // namespace picture
