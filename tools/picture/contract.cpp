/*
 * Scans the picture row by row and returns at the first pixel that breaks a rule. Expected tells
 * whether a pixel's colour is fixed and what it must be; for the other pixels Animated picks out
 * the colours that may not appear there. Both work on the regions and BandColour of the artwork,
 * so the check follows any change made there.
 */
#include "tools/picture/contract.h"

#include "tools/picture/artwork.h"

namespace picture {
namespace {

bool Inside(const Region& region, int x, int y) {
    return x >= region.x0 && x <= region.x1 && y >= region.y0 && y <= region.y1;
}

std::uint8_t Expected(int x, int y, bool& fixed) {
    fixed = true;
    // Box 0 must be solid 252, box 3 solid 255.
    for (int voice = 0; voice < 4; ++voice)
        if (Inside(kFlashBoxes[voice], x, y)) return std::uint8_t(252 + voice);
    if (Inside(kBand, x, y)) return BandColour(x);
    fixed = false;
    return 0;
}

bool Animated(std::uint8_t colour) { return colour >= 252 || (colour >= 117 && colour <= 127); }

}  // namespace

std::string CheckPictureContract(const Pixels& pixels) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bool fixed = false;
            std::uint8_t expected = Expected(x, y, fixed);
            std::uint8_t actual = pixels[y * kWidth + x];
            std::string where = " at column " + std::to_string(x) + ", row " + std::to_string(y);
            if (fixed && actual != expected)
                return "colour " + std::to_string(actual) + " instead of " + std::to_string(expected) + where;
            if (!fixed && Animated(actual)) return "animated colour " + std::to_string(actual) + where;
        }
    }
    return {};
}

}  // namespace picture
