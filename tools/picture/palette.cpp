/*
 * Builds the 256 entries as red, green and blue bytes of six bits each, and measures how far two
 * of them stand apart in brightness. BuildBuiltInPalette lays single colours first and then ramps
 * that fill entries 16 to 251 without a gap; a few entries are set on their own between or after
 * them. ContrastRatio works on any finished palette through Luminance and Linear.
 */
#include "tools/picture/palette.h"

#include <algorithm>
#include <cmath>

namespace picture {
namespace {

struct Rgb {
    int red, green, blue;
};

// Components must already be in 0 to 63 and the entry in 0 to 255; neither is checked here.
void SetEntry(Palette& palette, int entry, Rgb colour) {
    palette[entry * 3 + 0] = std::uint8_t(colour.red);
    palette[entry * 3 + 1] = std::uint8_t(colour.green);
    palette[entry * 3 + 2] = std::uint8_t(colour.blue);
}

// One component of an even ramp, rounded half up. The numerator stays
// non-negative because the value always lies between the two ends.
int RampComponent(int from, int to, int step, int steps) {
    // From 6 to 50 in 8 steps, step 1 gives 48 + 44 = 92, that is 11.5, and (184 + 8) / 16 rounds
    // it to 12.
    int numerator = from * steps + (to - from) * step;
    return (2 * numerator + steps) / (2 * steps);
}

void SetRamp(Palette& palette, int first, int last, Rgb from, Rgb to) {
    // `last` must lie above `first`: a ramp of one entry would have 0 steps and divide by zero.
    int steps = last - first;
    for (int i = 0; i <= steps; ++i) {
        SetEntry(palette, first + i,
                 {RampComponent(from.red, to.red, i, steps), RampComponent(from.green, to.green, i, steps),
                  RampComponent(from.blue, to.blue, i, steps)});
    }
}

// Undoes the sRGB curve, giving light from 0 to 1. Level 31 of 63, about half, comes to only about
// a fifth of full light.
double Linear(int sixBits) {
    const double v = sixBits * 255.0 / 63.0 / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(const Palette& palette, std::uint8_t entry) {
    return 0.2126 * Linear(palette[entry * 3]) + 0.7152 * Linear(palette[entry * 3 + 1]) +
           0.0722 * Linear(palette[entry * 3 + 2]);
}

}  // namespace

double ContrastRatio(const Palette& palette, std::uint8_t a, std::uint8_t b) {
    const double la = Luminance(palette, a), lb = Luminance(palette, b);
    // Taking the larger luminance on top makes the order of the two entries irrelevant.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Palette BuildBuiltInPalette() {
    Palette palette{};
    static constexpr Rgb kSingles[16] = {
        {0, 0, 0},  {63, 63, 63}, {8, 20, 54},  {60, 10, 5}, {20, 60, 10}, {55, 55, 10}, {60, 20, 60}, {10, 56, 60},
        {33, 5, 6}, {0, 30, 10},  {29, 30, 10}, {30, 2, 29}, {10, 30, 32}, {32, 0, 60},  {5, 32, 60},  {60, 10, 30},
    };
    for (int i = 0; i < 16; ++i) SetEntry(palette, i, kSingles[i]);
    SetRamp(palette, 16, 22, {37, 13, 22}, {43, 25, 32});
    SetRamp(palette, 23, 31, {60, 49, 6}, {60, 60, 50});
    SetRamp(palette, 32, 46, {9, 0, 0}, {59, 9, 5});
    SetEntry(palette, 47, {60, 10, 5});
    SetRamp(palette, 48, 63, {10, 20, 7}, {45, 50, 63});
    SetRamp(palette, 64, 79, {60, 10, 5}, {60, 45, 60});
    SetRamp(palette, 80, 95, {63, 42, 35}, {36, 19, 10});
    SetRamp(palette, 96, 111, {0, 11, 0}, {20, 60, 10});
    SetRamp(palette, 112, 127, {54, 46, 60}, {19, 10, 19});
    SetRamp(palette, 128, 143, {12, 20, 56}, {44, 53, 60});
    SetRamp(palette, 144, 159, {21, 11, 2}, {52, 42, 0});
    SetRamp(palette, 160, 191, {0, 10, 63}, {0, 5, 10});
    SetRamp(palette, 192, 207, {31, 10, 31}, {60, 20, 60});
    SetRamp(palette, 208, 223, {10, 31, 31}, {10, 62, 61});
    // Entry 240 leaves this ramp as (1640 + 27) / 54 = 30, so the pin to 31 has to come after it.
    SetRamp(palette, 224, 251, {60, 60, 60}, {10, 10, 10});
    // The grey ramp's middle entry is pinned to an exact half grey.
    SetEntry(palette, 240, {31, 31, 31});
    // 252-255 stay black: the flash boxes, lit at run time.
    return palette;
}

}  // namespace picture
