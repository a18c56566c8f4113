// The guest book's picture: two entry fields and the window the stored
// entries rise through, in the style of the player screen.
#pragma once

#include <string>

#include "tools/picture/canvas.h"
#include "tools/picture/small_font.h"

namespace content {

struct Area {
    int x0, y0, x1, y1;  // inclusive
};
// The cells the name and comment entries can fill, on background colour 240.
inline constexpr Area kNameCells = {13, 90, 119, 95};
inline constexpr Area kCommentCells = {140, 90, 306, 95};
inline constexpr std::uint8_t kFieldBackground = 240;
// The window and, below it, the row each new line of text is drawn on: black
// inside, since every other colour there rises with the text.
inline constexpr Area kCommentWindow = {134, 139, 311, 192};
// The plates (inside their one-pixel rims): the fields' above, the hints and
// the window below, in two columns with a three-pixel gutter at 126-128 and
// margins of three pixels at both sides.
inline constexpr Area kNamePlate = {4, 64, 124, 104};
inline constexpr Area kCommentPlate = {130, 64, 315, 104};
inline constexpr Area kHintPlate = {4, 112, 124, 196};
inline constexpr Area kWindowPlate = {130, 112, 315, 196};

// The picture with its texts, or as it is under them (to measure what each
// text stands on).
using Texts = picture::Texts;
picture::Pixels DrawCommentPicture(Texts texts = Texts::kDrawn);

// Empty when the picture keeps the fields, the window and its frame, and
// avoids the flash colours; else the first fault.
std::string CheckCommentPicture(const picture::Pixels& pixels);

}  // namespace content
