// Glyph art as text: the readable source of the demo's two fonts.
//
//   height 11          rows of every glyph drawing
//   spacing 1          blank pixels after each character
//   blank 5            width of the blank, which has no glyph
//   glyph A            a glyph for the character A (or glyph 0xFE for a code)
//   ..####..           its rows: '#' stroke, '.' background
//
// Lines starting with ';' are comments; empty lines are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content {

struct GlyphArt {
    std::uint8_t code = 0;
    int width = 0;
    std::vector<std::string> rows;  // `height` rows of `width` characters
    bool Stroke(int row, int column) const { return rows[std::size_t(row)][std::size_t(column)] == '#'; }
};

struct FontArt {
    int height = 0;
    int spacing = 0;
    int blankWidth = 0;
    std::vector<GlyphArt> glyphs;
};

// Parses the text; on a fault returns false and sets `error` to
// "line N: what is wrong".
bool ParseFontArt(const std::string& text, FontArt& art, std::string& error);

}  // namespace content
