/*
 * Shades parsed glyph art into palette pixels, packs them into the byte block the player reads,
 * and checks such a block against a set of rules. Either shading function yields a FontImage,
 * which BuildFontBlock writes out as tables followed by pixels. CheckFontBlock works from the
 * finished bytes alone, reading the tables back through GlyphOffset and GlyphWidth. Both sides
 * therefore have to agree on the layout constants and on offset 0 standing for no glyph.
 */
#include "tools/demo_fonts/font_block.h"

#include <algorithm>
#include <set>

namespace content {
namespace {

// Polished gold, as on the title logo: cream to gold down to a dark horizon
// line, then brown brightening again towards the foot. One entry per row of
// an 11-row drawing; taller drawings repeat the last.
constexpr std::uint8_t kGoldRows[] = {31, 30, 28, 26, 24, 146, 149, 152, 154, 156, 158};
constexpr std::uint8_t kGoldEdgeLit = 31;  // upper-left rim catches the light
constexpr std::uint8_t kShadow = 11;       // deep purple, the logo's shadow
constexpr std::uint8_t kSmallInk = 1;

std::string Describe(std::uint8_t code) {
    // The blank is left out of the quoted range, so it shows as code 32 and not as an invisible
    // character.
    if (code > 32 && code < 127) return std::string("'") + char(code) + "'";
    return "code " + std::to_string(code);
}

}  // namespace

bool ReservedColour(std::uint8_t colour) { return (colour >= 117 && colour <= 127) || colour >= 252; }

bool BuildFontBlock(const FontImage& font, std::size_t blockSize, std::vector<std::uint8_t>& block,
                    std::string& error) {
    // Past this test the name, the tables and at least one glyph byte have room, so the fixed
    // positions below need no checks of their own.
    if (blockSize <= kGlyphArea) {
        error = font.name + ": a block of " + std::to_string(blockSize) + " bytes has no glyph area";
        return false;
    }
    block.assign(blockSize, 0);
    // The name area ends where the offset table starts, so a longer name is cut there; a shorter
    // one is followed by the zeros from assign.
    std::copy_n(font.name.begin(), std::min(font.name.size(), std::size_t(kGlyphOffsetTable)), block.begin());
    block[kHeightByte] = std::uint8_t(font.height);
    block[kSpacingByte] = std::uint8_t(font.spacing);
    std::size_t offset = 1;
    for (const GlyphPixels& glyph : font.glyphs) {
        block[kGlyphWidthTable + glyph.code] = std::uint8_t(glyph.width);
        // The width is already stored, so a character without pixels still advances the pen while
        // its offset stays 0.
        if (glyph.pixels.empty()) continue;
        // Offsets are stored in 16 bits, so a glyph may not start beyond 0xFFFF even in a larger
        // block.
        if (kGlyphArea + offset + glyph.pixels.size() > blockSize || offset > 0xFFFF) {
            error = font.name + ": glyphs overrun the " + std::to_string(blockSize) + "-byte block at " +
                    Describe(glyph.code);
            return false;
        }
        // Low byte first: offset 300 is 0x012C and is stored as 0x2C, 0x01.
        block[kGlyphOffsetTable + 2 * glyph.code] = std::uint8_t(offset & 0xFF);
        block[kGlyphOffsetTable + 2 * glyph.code + 1] = std::uint8_t(offset >> 8);
        std::copy(glyph.pixels.begin(), glyph.pixels.end(), block.begin() + std::ptrdiff_t(kGlyphArea + offset));
        offset += glyph.pixels.size();
    }
    return true;
}

FontImage ShadeScrollFont(const FontArt& art) {
    FontImage font{"KORVAN II SCROLL FONT", art.height + 1, art.spacing, {}};
    font.glyphs.push_back({' ', art.blankWidth, {}});
    for (const GlyphArt& glyph : art.glyphs) {
        const int width = glyph.width + 1, height = art.height + 1;
        // Positions outside the drawing count as background. The shading needs this because it
        // looks one pixel up and left, and its grid is one larger than the art each way.
        auto stroke = [&](int row, int column) {
            return row >= 0 && column >= 0 && row < art.height && column < glyph.width && glyph.Stroke(row, column);
        };
        GlyphPixels pixels{glyph.code, width, std::vector<std::uint8_t>(std::size_t(width * height), 0)};
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                std::uint8_t& out = pixels.pixels[std::size_t(row * width + column)];
                if (stroke(row, column)) {
                    // The eleven colours are spread over the drawing's height: at 11 rows each row
                    // has its own, at 22 rows each colour covers two. A stroke exists only when
                    // the height is at least 1, so the division is never by zero.
                    const int band = std::min(row * 11 / art.height, 10);
                    out = kGoldRows[band];
                    // A lit rim on the top and left edges of the upper half.
                    if (band < 5 && (!stroke(row - 1, column) || !stroke(row, column - 1))) out = kGoldEdgeLit;
                } else if (stroke(row - 1, column - 1)) {
                    // Only a background pixel can take the shadow, so strokes stay on top. A lone
                    // stroke at row 0, column 0 puts its shadow at row 1, column 1.
                    out = kShadow;
                }
            }
        }
        font.glyphs.push_back(std::move(pixels));
    }
    return font;
}

FontImage ShadeSmallFont(const FontArt& art) {
    FontImage font{"KORVAN II SMALL FONT", art.height, art.spacing, {}};
    // The blank gets a width but no pixels.
    font.glyphs.push_back({' ', art.blankWidth, {}});
    for (const GlyphArt& glyph : art.glyphs) {
        GlyphPixels pixels{glyph.code, glyph.width, {}};
        for (int row = 0; row < art.height; ++row)
            for (int column = 0; column < glyph.width; ++column)
                pixels.pixels.push_back(glyph.Stroke(row, column) ? kSmallInk : 0);
        font.glyphs.push_back(std::move(pixels));
    }
    return font;
}

// Reads the two bytes back low byte first. The block must already be known to hold the tables, as
// nothing is checked here.
int GlyphOffset(const std::vector<std::uint8_t>& block, std::uint8_t code) {
    return block[kGlyphOffsetTable + 2 * code] | (block[kGlyphOffsetTable + 2 * code + 1] << 8);
}

int GlyphWidth(const std::vector<std::uint8_t>& block, std::uint8_t code) { return block[kGlyphWidthTable + code]; }

std::string CheckFontBlock(const std::vector<std::uint8_t>& block, const FontRules& rules) {
    if (block.size() != rules.blockSize)
        return "block is " + std::to_string(block.size()) + " bytes, not " + std::to_string(rules.blockSize);
    // The size matched the rules, but the rules themselves may ask for too small a block; the
    // table reads below rely on this test.
    if (block.size() <= kGlyphArea) return "block has no glyph area";
    const int height = block[kHeightByte], spacing = block[kSpacingByte];
    if (height < rules.minHeight || height > rules.maxHeight)
        return "height " + std::to_string(height) + " outside " + std::to_string(rules.minHeight) + "-" +
               std::to_string(rules.maxHeight);
    if (rules.spacing >= 0 && spacing != rules.spacing) return "spacing " + std::to_string(spacing);
    // The unsigned type keeps characters above 127 from turning into negative table positions.
    for (unsigned char c : rules.required) {
        if (c != ' ' && GlyphOffset(block, c) == 0) return "no glyph for " + Describe(c);
        if (GlyphWidth(block, c) == 0) return "no width for " + Describe(c);
    }
    std::set<std::uint8_t> inks;
    for (int code = 0; code < 256; ++code) {
        // All 256 codes pass the cell test, even those without a glyph. With spacing 4 a width of
        // 250 just fits, as 250 + 4 + 1 is 255.
        const int offset = GlyphOffset(block, std::uint8_t(code)), width = GlyphWidth(block, std::uint8_t(code));
        // The scroller's cells are width + spacing + 1 columns, counted in a byte.
        if (width + spacing + 1 > 255) return "cell of " + Describe(std::uint8_t(code)) + " too wide";
        if (offset == 0) continue;
        if (width > rules.maxWidth) return Describe(std::uint8_t(code)) + " is " + std::to_string(width) + " wide";
        // Tested before any pixel is read, so the loop below stays inside the block.
        const std::size_t end = kGlyphArea + std::size_t(offset) + std::size_t(width * height);
        if (end > block.size()) return "glyph of " + Describe(std::uint8_t(code)) + " runs past the block";
        bool anyStroke = false;
        for (std::size_t i = kGlyphArea + std::size_t(offset); i < end; ++i) {
            if (block[i] == 0) continue;
            anyStroke = true;
            if (ReservedColour(block[i]))
                return Describe(std::uint8_t(code)) + " uses reserved colour " + std::to_string(block[i]);
            inks.insert(block[i]);
        }
        if (!anyStroke) return "glyph of " + Describe(std::uint8_t(code)) + " is empty";
    }
    // The inks were gathered over the whole font, so two glyphs that are each plain but differ in
    // colour fail as well.
    if (rules.singleColour && inks.size() > 1) return "strokes use " + std::to_string(inks.size()) + " colours";
    return {};
}

}  // namespace content
