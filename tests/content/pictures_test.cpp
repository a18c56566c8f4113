// What a person sees in the two pictures: texts that read against what they
// stand on, the oscilloscope's rows left open for the trace, and the guest
// book's plates lined up.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <set>
#include <string>

#include "tools/data_file/comment_picture.h"
#include "tools/picture/artwork.h"
#include "tools/picture/palette.h"

namespace {

using Pixels = picture::Pixels;

std::uint8_t At(const Pixels& pixels, int x, int y) { return pixels[std::size_t(y * picture::kWidth + x)]; }

// The lowest contrast of any text pixel against the pixel it covers: text
// pixels are those the picture changes when its texts are drawn, shadows
// (colour `shadow`) left out, since they frame the letters rather than
// being read.
double LowestTextContrast(const Pixels& drawn, const Pixels& under, std::uint8_t shadow, std::string& where) {
    const picture::Palette palette = picture::BuildBuiltInPalette();
    double lowest = 21.0;
    int pixels = 0;
    for (int y = 0; y < picture::kHeight; ++y)
        for (int x = 0; x < picture::kWidth; ++x) {
            const std::uint8_t ink = At(drawn, x, y), ground = At(under, x, y);
            if (ink == ground || ink == shadow) continue;
            ++pixels;
            const double ratio = picture::ContrastRatio(palette, ink, ground);
            if (ratio < lowest) {
                lowest = ratio;
                where = "colour " + std::to_string(ink) + " on " + std::to_string(ground) + " at (" +
                        std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    if (pixels < 500) where = "only " + std::to_string(pixels) + " text pixels found";
    return pixels < 500 ? 0.0 : lowest;
}

constexpr std::uint8_t kShadow = 11;

TEST(Contrast, OfEntriesIsTheRatioOfTheirLuminances) {
    const picture::Palette palette = picture::BuildBuiltInPalette();
    EXPECT_NEAR(picture::ContrastRatio(palette, 0, 1), 21.0, 1e-9);  // black, white
    EXPECT_NEAR(picture::ContrastRatio(palette, 1, 1), 1.0, 1e-9);
    EXPECT_NEAR(picture::ContrastRatio(palette, 2, 240), 1.58, 0.01);  // blue (8,20,54) on grey (31,31,31)
    EXPECT_EQ(picture::ContrastRatio(palette, 240, 2), picture::ContrastRatio(palette, 2, 240));
}

TEST(CommentPicture, EveryTextReadsAtLeastFourAndAHalfToOne) {
    std::string where;
    const double lowest = LowestTextContrast(content::DrawCommentPicture(content::Texts::kDrawn),
                                             content::DrawCommentPicture(content::Texts::kLeftOut), kShadow, where);
    EXPECT_GE(lowest, 4.5) << where;
}

TEST(PlayerPicture, EveryTextReadsAtLeastFourAndAHalfToOne) {
    std::string where;
    const double lowest = LowestTextContrast(picture::DrawPlayerScreen(picture::Texts::kDrawn),
                                             picture::DrawPlayerScreen(picture::Texts::kLeftOut), kShadow, where);
    EXPECT_GE(lowest, 4.5) << where;
}

bool InFixedRegion(int x, int y) {
    auto inside = [x, y](const picture::Region& r) { return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1; };
    for (const picture::Region& box : picture::kFlashBoxes)
        if (inside(box)) return true;
    return inside(picture::kBand);
}

// The trace may cross any of the scope's rows: apart from the flash boxes and
// the band, each row is one colour from edge to edge, no frame, bevel or
// label in its way.
TEST(PlayerPicture, ScopeRowsHoldNothingButTheBoxesAndTheBand) {
    const Pixels pixels = picture::DrawPlayerScreen();
    for (int y = picture::kScopeArea.y0; y <= picture::kScopeArea.y1; ++y)
        for (int x = 0; x < picture::kWidth; ++x) {
            if (InFixedRegion(x, y)) continue;
            ASSERT_EQ(At(pixels, x, y), At(pixels, 0, y)) << "column " << x << ", row " << y;
        }
}

TEST(PlayerPicture, TheRestingTraceLiesOnTheCentreLine) {
    // Silence (80h) is drawn on row 35 + 64: the glass marks that row.
    const Pixels pixels = picture::DrawPlayerScreen();
    EXPECT_NE(At(pixels, 0, 99), At(pixels, 0, 98));
    EXPECT_NE(At(pixels, 0, 99), At(pixels, 0, 100));
}

// The columns where a row crosses the plates' rims.
std::set<int> RimColumns(const Pixels& pixels, int y) {
    std::set<int> columns;
    for (int x = 0; x < picture::kWidth; ++x)
        if (At(pixels, x, y) == 210) columns.insert(x);
    return columns;
}

TEST(CommentPicture, PlatesShareTheirEdgesAndTheGutterMatchesTheMargins) {
    const Pixels pixels = content::DrawCommentPicture();
    const std::set<int> top = RimColumns(pixels, content::kNamePlate.y0 + 1);
    const std::set<int> bottom = RimColumns(pixels, content::kHintPlate.y1 - 1);
    EXPECT_EQ(top, bottom);
    ASSERT_EQ(top.size(), 4u);
    const std::vector<int> rims(top.begin(), top.end());
    const int leftMargin = rims[0], gutter = rims[2] - rims[1] - 1, rightMargin = picture::kWidth - 1 - rims[3];
    EXPECT_EQ(leftMargin, gutter);
    EXPECT_EQ(rightMargin, gutter);
    EXPECT_GE(gutter, 2);
}

}  // namespace
