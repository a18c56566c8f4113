// The player's font block: a name area, the glyph offset and width tables,
// height, spacing, then the glyph pixels (one palette index per byte), laid
// out as demoutil/font_layout.h says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "demoutil/font_layout.h"
#include "tools/demo_fonts/font_art.h"

namespace content {

// The layout is the program's own.
using demoutil::kGlyphArea;
using demoutil::kGlyphOffsetTable;
using demoutil::kGlyphWidthTable;
using demoutil::kHeightByte;
using demoutil::kSpacingByte;

// One character's pixels, rows top to bottom; empty for a character that
// only advances the pen.
struct GlyphPixels {
    std::uint8_t code = 0;
    int width = 0;
    std::vector<std::uint8_t> pixels;
};

struct FontImage {
    std::string name;  // written readable at the start of the block
    int height = 0;
    int spacing = 0;
    std::vector<GlyphPixels> glyphs;
};

// Lays the font out in a block of `blockSize` bytes. The first glyph starts
// at offset 1 of the glyph area, since offset 0 means "no glyph". Returns
// false with `error` set when the glyphs do not fit.
bool BuildFontBlock(const FontImage& font, std::size_t blockSize, std::vector<std::uint8_t>& block, std::string& error);

// The scroller's font: each stroke of the art shaded as polished gold, with
// a dark shadow one pixel to the right and below, so glyphs are one pixel
// wider and one row higher than their drawing.
FontImage ShadeScrollFont(const FontArt& art);
// The guest book's font: every stroke in one colour (the entry recolours it).
FontImage ShadeSmallFont(const FontArt& art);

// What a font block must satisfy to be shipped.
struct FontRules {
    std::size_t blockSize = 0;
    int minHeight = 1, maxHeight = 255;
    int maxWidth = 255;
    int spacing = -1;           // required spacing, -1 for any
    std::string_view required;  // characters that need a glyph (a blank needs only a width)
    bool singleColour = false;  // every stroke pixel the same colour
};

// Colours a glyph must never use: the band's cycled colours and the flash
// colours, which change under the text at run time.
bool ReservedColour(std::uint8_t colour);

// Empty when the block obeys the rules, else the first fault found.
std::string CheckFontBlock(const std::vector<std::uint8_t>& block, const FontRules& rules);

// Reading a built block.
int GlyphOffset(const std::vector<std::uint8_t>& block, std::uint8_t code);
int GlyphWidth(const std::vector<std::uint8_t>& block, std::uint8_t code);

}  // namespace content
