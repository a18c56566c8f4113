// The guest book's picture: two entry fields and the window the stored
// entries rise through, in the style of the player screen.
#pragma once

#include <string>

#include "tools/picture/canvas.h"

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

picture::Pixels DrawCommentPicture();

// Empty when the picture keeps the fields, the window and its frame, and
// avoids the flash colours; else the first fault.
std::string CheckCommentPicture(const picture::Pixels& pixels);

}  // namespace content
