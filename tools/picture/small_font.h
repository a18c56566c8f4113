// A 5 x 7 pixel capital font of our own for the labels of the picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "tools/picture/canvas.h"

namespace picture {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

// A picture with its texts, or as it is under them (to measure what each
// text stands on).
enum class Texts { kDrawn, kLeftOut };

// Colour of the glyph pixel at glyph row `row` (0..6), column `column`.
using GlyphShader = std::function<std::uint8_t(int row, int column)>;

// Width in pixels of `text` at `scale`, one blank column between letters.
int TextWidth(std::string_view text, int scale);
// Draws `text` with its top-left corner at (x, y); each font pixel becomes a
// `scale` x `scale` block. A `shadow` colour other than 0 is drawn one block
// down and right first. Characters without a glyph are left blank.
void DrawText(Canvas& canvas, std::string_view text, int x, int y, int scale, const GlyphShader& shader,
              std::uint8_t shadow);

}  // namespace picture
