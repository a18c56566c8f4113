// Where the picture goes in the window, and screenshot names.
#include <gtest/gtest.h>

#include <fstream>

#include "host/frontends/window.h"
#include "tests/support/scratch_directory.h"

namespace {

// The expected rectangle is in window pixels; its x and y are the widths of the left and top bars.
struct RectCase {
    int outputWidth, outputHeight, pictureWidth, pictureHeight;
    bool integerScale;
    SDL_Rect expected;
};

// The picture is stretched to 4:3 whatever its own pixel counts. At 1280 x 720 the height decides:
// 720 * 4 / 3 = 960, leaving bars of (1280 - 960) / 2 = 160. With whole factors, 1920 x 1080 has
// room for 5 rows per line, and 4 x 5 (1280 x 1000) is nearer 4:3 than 5 x 5.
TEST(PictureRect, FourThreeFitAndIntegerScaling) {
    const RectCase cases[] = {
        // Both picture sizes fill a 4:3 window.
        {960, 720, 320, 200, false, {0, 0, 960, 720}},
        {960, 720, 720, 400, false, {0, 0, 960, 720}},
        // Wider and taller windows: bars at the sides or above and below.
        {1280, 720, 320, 200, false, {160, 0, 960, 720}},
        {800, 900, 720, 400, false, {0, 150, 800, 600}},
        // Integer: 5 x 6 is exactly 4:3 for 320 x 200, 3 x 4 for 720 x 400.
        {1600, 1200, 320, 200, true, {0, 0, 1600, 1200}},
        {2160, 1600, 720, 400, true, {0, 0, 2160, 1600}},
        {1920, 1080, 320, 200, true, {320, 40, 1280, 1000}},
        // Too small for even 1 x 1: the plain fit.
        {640, 300, 720, 400, true, {120, 0, 400, 300}},
        {0, 0, 320, 200, false, {0, 0, 0, 0}},
    };
    for (const RectCase& c : cases) {
        const SDL_Rect got =
            host::PictureRect(c.outputWidth, c.outputHeight, c.pictureWidth, c.pictureHeight, c.integerScale);
        // SDL_Rect is a plain C struct without a comparison operator, so its fields are compared
        // one by one.
        EXPECT_TRUE(got.x == c.expected.x && got.y == c.expected.y && got.w == c.expected.w && got.h == c.expected.h)
            << c.outputWidth << "x" << c.outputHeight << " picture " << c.pictureWidth << "x" << c.pictureHeight
            << (c.integerScale ? " integer" : "") << ": got " << got.x << "," << got.y << " " << got.w << "x" << got.h;
    }
}

TEST(PictureRect, IntegerScalingUsesWholeFactors) {
    for (int width = 320; width <= 2000; width += 37)
        for (int height = 200; height <= 1500; height += 41)
            for (auto [pw, ph] : {std::pair{320, 200}, std::pair{720, 400}}) {
                // Below 1 x 1 the plain fit applies, and its size need not be a multiple of the
                // picture's.
                if (width < pw || height < ph) continue;
                const SDL_Rect got = host::PictureRect(width, height, pw, ph, true);
                ASSERT_EQ(got.w % pw, 0) << width << "x" << height;
                ASSERT_EQ(got.h % ph, 0) << width << "x" << height;
                ASSERT_LE(got.x + got.w, width);
                ASSERT_LE(got.y + got.h, height);
            }
}

// A gap is filled before the numbering goes on: with 1 and 3 taken, the next name is 2.
TEST(ScreenshotName, FirstFreeNumber) {
    const korvan_test::ScratchDirectory scratch("frontends-names");
    const auto& directory = scratch.Path();
    EXPECT_EQ(host::FreeScreenshotName(directory, "korvan2").filename(), "korvan2-0001.png");
    // The temporary stream closes at the end of the statement, so the file exists before the next
    // name is sought.
    std::ofstream(directory / "korvan2-0001.png") << "x";
    std::ofstream(directory / "korvan2-0003.png") << "x";
    EXPECT_EQ(host::FreeScreenshotName(directory, "korvan2").filename(), "korvan2-0002.png");
}

}  // namespace
