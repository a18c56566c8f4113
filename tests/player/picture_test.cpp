// The built-in picture keeps the regions the player animates, and the
// built-in palette has its fixed colours and evenly stepped ramps.
#include <gtest/gtest.h>

#include "player/screen/built_in_picture.h"

namespace {

// The picture is stored row by row, one palette index per pixel. There is no range check, so
// callers keep x within 0 to 319 and y within 0 to 199.
int Pixel(int x, int y) { return player::BuiltInPicture()[std::size_t(y * 320 + x)]; }

// The palette is a flat list of red, green and blue, so entry 47 is read from positions 141 to
// 143.
std::array<int, 3> Entry(int index) {
    auto palette = player::BuiltInPalette();
    return {palette[std::size_t(index * 3)], palette[std::size_t(index * 3 + 1)], palette[std::size_t(index * 3 + 2)]};
}

TEST(BuiltInPicture, FlashBoxesAreSolid) {
    // Each box is 56 by 46 pixels and starts 78 columns after the previous one. A box has one
    // palette index of its own, 252 + voice, so changing that single DAC entry recolours the whole
    // box.
    const int left[4] = {15, 93, 171, 249};
    for (int voice = 0; voice < 4; ++voice)
        for (int y = 77; y <= 122; ++y)
            for (int x = left[voice]; x <= left[voice] + 55; ++x) ASSERT_EQ(Pixel(x, y), 252 + voice) << x << "," << y;
}

TEST(BuiltInPicture, BandGradientInEveryRow) {
    struct Strip {
        int first, last, colour;
    };
    // The strips join without gaps from column 15 to 304. Indices fall from 127 at the left edge
    // to 117 in the 128-column middle and rise to 127 again. Most strips are 8 wide, but 239 to
    // 247 and 280 to 288 are 9, so the right side is not an exact mirror of the left.
    const Strip strips[] = {{15, 22, 127},   {23, 30, 126},   {31, 38, 125},   {39, 46, 124},   {47, 54, 123},
                            {55, 62, 122},   {63, 70, 121},   {71, 78, 120},   {79, 86, 119},   {87, 94, 118},
                            {95, 222, 117},  {223, 230, 118}, {231, 238, 119}, {239, 247, 120}, {248, 255, 121},
                            {256, 263, 122}, {264, 271, 123}, {272, 279, 124}, {280, 288, 125}, {289, 296, 126},
                            {297, 304, 127}};
    for (int y = 144; y <= 157; ++y)
        for (const Strip& strip : strips)
            for (int x = strip.first; x <= strip.last; ++x) ASSERT_EQ(Pixel(x, y), strip.colour) << x << "," << y;
}

// A DAC change shows on every pixel with that index, so a stray pixel using 117 to 127 or 252 to
// 255 would flash or cycle along with the boxes or the band.
TEST(BuiltInPicture, AnimatedColoursAppearNowhereElse) {
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            bool inBox =
                y >= 77 && y <= 122 &&
                ((x >= 15 && x <= 70) || (x >= 93 && x <= 148) || (x >= 171 && x <= 226) || (x >= 249 && x <= 304));
            bool inBand = y >= 144 && y <= 157 && x >= 15 && x <= 304;
            int colour = Pixel(x, y);
            if (!inBox && !inBand) {
                ASSERT_FALSE(colour >= 252 || (colour >= 117 && colour <= 127)) << x << "," << y;
            }
        }
    }
}

TEST(BuiltInPicture, ArtworkIsMoreThanTheRegions) {
    // Logo, panel and footer: many colours outside the animated ones.
    std::array<bool, 256> used{};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) used[std::size_t(Pixel(x, y))] = true;
    // Counts distinct indices, not pixels, and leaves out the animated ones, so the boxes and the
    // band cannot help to reach 40.
    int count = 0;
    for (int c = 0; c < 252; ++c)
        if (used[std::size_t(c)] && (c < 117 || c > 127)) ++count;
    EXPECT_GE(count, 40);
    // No white in the scope area away from its frame: the trace is white.
    for (int y = 37; y <= 160; ++y)
        for (int x = 2; x <= 316; ++x) ASSERT_NE(Pixel(x, y), 1) << x << "," << y;
}

TEST(BuiltInPalette, SingleColours) {
    const std::array<int, 3> singles[16] = {
        {0, 0, 0},  {63, 63, 63}, {8, 20, 54},  {60, 10, 5}, {20, 60, 10}, {55, 55, 10}, {60, 20, 60}, {10, 56, 60},
        {33, 5, 6}, {0, 30, 10},  {29, 30, 10}, {30, 2, 29}, {10, 30, 32}, {32, 0, 60},  {5, 32, 60},  {60, 10, 30}};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Entry(i), singles[i]) << i;
    // Entry 47 lies between the ramps 32 to 46 and 48 to 63, so the ramp test does not reach it.
    EXPECT_EQ(Entry(47), (std::array<int, 3>{60, 10, 5}));
    EXPECT_EQ(Entry(240), (std::array<int, 3>{31, 31, 31}));
    for (int i = 252; i < 256; ++i) EXPECT_EQ(Entry(i), (std::array<int, 3>{0, 0, 0}));
}

// Both ends are inclusive: `from` is the colour at `first` and `to` the colour at `last`.
struct Ramp {
    int first, last;
    std::array<int, 3> from, to;
};

TEST(BuiltInPalette, RampsStepEvenlyAndRoundToNearest) {
    const Ramp ramps[] = {{16, 22, {37, 13, 22}, {43, 25, 32}},   {23, 31, {60, 49, 6}, {60, 60, 50}},
                          {32, 46, {9, 0, 0}, {59, 9, 5}},        {48, 63, {10, 20, 7}, {45, 50, 63}},
                          {64, 79, {60, 10, 5}, {60, 45, 60}},    {80, 95, {63, 42, 35}, {36, 19, 10}},
                          {96, 111, {0, 11, 0}, {20, 60, 10}},    {112, 127, {54, 46, 60}, {19, 10, 19}},
                          {128, 143, {12, 20, 56}, {44, 53, 60}}, {144, 159, {21, 11, 2}, {52, 42, 0}},
                          {160, 191, {0, 10, 63}, {0, 5, 10}},    {192, 207, {31, 10, 31}, {60, 20, 60}},
                          {208, 223, {10, 31, 31}, {10, 62, 61}}, {224, 251, {60, 60, 60}, {10, 10, 10}}};
    for (const Ramp& ramp : ramps) {
        EXPECT_EQ(Entry(ramp.first), ramp.from) << ramp.first;
        EXPECT_EQ(Entry(ramp.last), ramp.to) << ramp.last;
        // Entries 112 to 127 make 15 steps, for example. Entry 117 is step 5, so its red is 54 -
        // 35 * 5 / 15 = 42.33, stored as 42, the value checked again at the end.
        int steps = ramp.last - ramp.first;
        for (int i = 0; i <= steps; ++i) {
            // The ramp from 224 to 251 would give 60 - 50 * 16 / 27 = 30.37 here, and the fixed 31
            // is more than 0.5 away from it.
            if (ramp.first + i == 240) continue;  // pinned to half grey
            for (int c = 0; c < 3; ++c) {
                double exact =
                    ramp.from[std::size_t(c)] + double(ramp.to[std::size_t(c)] - ramp.from[std::size_t(c)]) * i / steps;
                EXPECT_LE(std::abs(Entry(ramp.first + i)[std::size_t(c)] - exact), 0.5) << ramp.first + i;
            }
        }
    }
    // The band's own colours, as the player screen relies on them.
    EXPECT_EQ(Entry(117), (std::array<int, 3>{42, 34, 46}));
    EXPECT_EQ(Entry(127), (std::array<int, 3>{19, 10, 19}));
}

}  // namespace
