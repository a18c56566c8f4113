// The player screen's picture: title logo over a night sky, the
// oscilloscope's open glass with the four voice boxes and the colour band in
// it, and a footer with the voices' numbers.
#pragma once

#include "tools/picture/canvas.h"
#include "tools/picture/small_font.h"

namespace picture {

// The regions the player animates (rows and columns inclusive).
struct Region {
    int x0, y0, x1, y1;
};
inline constexpr Region kFlashBoxes[4] = {
    {15, 77, 70, 122}, {93, 77, 148, 122}, {171, 77, 226, 122}, {249, 77, 304, 122}};
inline constexpr Region kBand = {15, 144, 304, 157};
inline constexpr Region kScopeArea = {0, 35, 318, 162};

// Band colour of a column inside the band: 127 at both ends, 117 in the middle.
std::uint8_t BandColour(int column);

// The colour of a row of the oscilloscope's glass (rows 35 to 162).
std::uint8_t GlassColour(int row);

Pixels DrawPlayerScreen(Texts texts = Texts::kDrawn);

}  // namespace picture
