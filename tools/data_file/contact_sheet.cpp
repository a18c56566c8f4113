/*
 * Paints fonts and screens down one tall image of palette indices, then cuts it to the height used
 * and saves it as a PNG. A running y ties the steps together: each block of text returns the row
 * below it, and each picture adds its own doubled height. Glyphs are read straight from the font
 * blocks' bytes, where a pixel of 0 is background. The two mock screens are drawn on copies, so
 * the pictures passed in stay as they were.
 */
#include "tools/data_file/contact_sheet.h"

#include <cstdio>
#include <memory>

#include "tools/data_file/comment_picture.h"
#include "tools/demo_fonts/font_block.h"
#include "tools/picture/png_file.h"

namespace content {
namespace {

// Room for a 320-pixel picture at double size between two margins: 20 + 640 + 20.
constexpr int kSheetWidth = 680;
constexpr int kMargin = 20;

struct Image {
    int width, height;
    std::vector<std::uint8_t> indices;  // palette indices
    // Points off the sheet are dropped, so what overruns an edge is cut there instead of spilling
    // into the next row or past the buffer.
    void Put(int x, int y, std::uint8_t colour) {
        if (x >= 0 && y >= 0 && x < width && y < height) indices[std::size_t(y * width + x)] = colour;
    }
};

// Pen advance of `c` at `scale`.
int Advance(const std::vector<std::uint8_t>& font, unsigned char c, int scale) {
    return (GlyphWidth(font, c) + font[kSpacingByte]) * scale;
}

// Draws text in a font block at `scale`, wrapping at a blank when the next
// word would cross the sheet's margin; returns the y below the last line.
int DrawFontText(Image& image, const std::vector<std::uint8_t>& font, std::string_view text, int x, int y, int scale,
                 std::uint8_t ink) {
    const int height = font[kHeightByte];
    const int right = image.width - kMargin;
    int pen = x;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = std::uint8_t(text[i]);
        // A blank at the start of a line is not tested, since breaking there would gain no room. A
        // word wider than the whole line is therefore not split but runs on to the sheet's edge.
        if (c == ' ' && pen > x) {
            // Does the next word fit on this line after the blank?
            int word = Advance(font, c, scale);
            for (std::size_t j = i + 1; j < text.size() && text[j] != ' '; ++j)
                word += Advance(font, std::uint8_t(text[j]), scale);
            // The measured width includes the blank itself. When the line breaks, the blank is
            // dropped, so the next word starts exactly at the left edge.
            if (pen + word > right) {
                pen = x;
                y += (height + 3) * scale;
                continue;
            }
        }
        const int width = GlyphWidth(font, c), offset = GlyphOffset(font, c);
        // Offset 0 means there is nothing to draw for this character; the pen still moves on by
        // its advance.
        for (int row = 0; offset != 0 && row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const std::uint8_t p = font[kGlyphArea + std::size_t(offset + row * width + column)];
                if (p == 0) continue;
                // Each font pixel becomes a block of scale by scale points. With ink 0 the glyph
                // keeps its own shades, otherwise the whole text takes the one colour.
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        image.Put(pen + column * scale + dx, y + row * scale + dy, ink ? ink : p);
            }
        pen += Advance(font, c, scale);
    }
    return y + (height + 3) * scale;
}

// The start of `text`, at most `limit` characters, ending with a whole word.
std::string_view WholeWords(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // The search starts at `limit` itself, so a word ending exactly there is kept: "PLAY IT LOUD"
    // gives "PLAY IT" for 7 and "PLAY" for 6. Text with no blank is cut at the limit.
    const std::size_t blank = text.rfind(' ', limit);
    return text.substr(0, blank == std::string_view::npos ? limit : blank);
}

void Blit(Image& image, const picture::Pixels& pixels, int x, int y, int scale) {
    for (int py = 0; py < picture::kHeight; ++py)
        for (int px = 0; px < picture::kWidth; ++px)
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    image.Put(x + px * scale + dx, y + py * scale + dy, pixels[std::size_t(py * picture::kWidth + px)]);
}

// The guest book as it looks with an entry typed and a few lines risen into
// the window, drawn the way the entry and the comment screen draw.
picture::Pixels SampleGuestBook(const picture::Pixels& picture, const std::vector<std::uint8_t>& font) {
    picture::Pixels pixels = picture;
    auto glyph = [&](unsigned char c, int x, int y, std::uint8_t colour) {
        const int width = GlyphWidth(font, c), offset = GlyphOffset(font, c), height = font[kHeightByte];
        for (int row = 0; offset != 0 && row < height; ++row)
            for (int column = 0; column < width; ++column)
                if (font[kGlyphArea + std::size_t(offset + row * width + column)] != 0)
                    pixels[std::size_t((y + row) * picture::kWidth + x + column)] = colour;
        return x + width + font[kSpacingByte];
    };
    const std::string name = "A FRIEND", comment = "WHAT A TUNE";
    // Typed text sits in fixed cells of six pixels whatever the glyph's width. The first letters
    // land at x 13 and 140, the left edges of kNameCells and kCommentCells.
    for (std::size_t k = 0; k < name.size(); ++k) glyph(name[k], 6 * int(k + 1) + 7, 90, 1);
    for (std::size_t k = 0; k < comment.size(); ++k) glyph(comment[k], 6 * int(k + 1) + 134, 90, 2);
    const char* lines[] = {"THE KORVAN CREW", "HELLO FROM THE WORKSHOP", "SOMEONE AT THE BACK", "PLAY IT AGAIN PLEASE"};
    for (int line = 0; line < 4; ++line) {
        // Lines go in pairs with four extra rows between the pairs: the tops are 153, 159, 169 and
        // 175.
        const int top = kCommentWindow.y0 + 14 + line * 6 + (line / 2) * 4;
        int x = 140;
        for (const char* c = lines[line]; *c; ++c) {
            const int rampRow = top - kCommentWindow.y0;
            // The colour climbs one step per two rows and stays at step 10 from row 20 on. The
            // first line, 14 rows down, gets 0x27; the second, 20 rows down, gets 0x2A + 0x40 =
            // 0x6A.
            const std::uint8_t base = std::uint8_t(0x20 + (rampRow < 20 ? rampRow / 2 : 10));
            x = glyph(std::uint8_t(*c), x, top, line % 2 ? std::uint8_t(base + 0x40) : base);
        }
    }
    return pixels;
}

}  // namespace

picture::Pixels ScrollerFrame(const picture::Pixels& playerScreen, const std::vector<std::uint8_t>& font,
                              std::string_view text, int frames) {
    picture::Pixels pixels = playerScreen;
    auto at = [&](int x, int y) -> std::uint8_t& { return pixels[std::size_t(y * picture::kWidth + x)]; };
    for (int y = 144; y <= 157; ++y)
        for (int x = 15; x <= 304; ++x) at(x, y) = 0;
    const int height = font[kHeightByte], spacing = font[kSpacingByte];
    // Both counters start at 1: `index` is the character being fed in and `column` its next pixel
    // column.
    std::size_t index = 1;
    int column = 1;
    for (int frame = 0; frame < frames; ++frame) {
        const unsigned char c = index <= text.size() ? std::uint8_t(text[index - 1]) : 0;
        // The end of the text, or a zero byte in it, costs one step that draws nothing new, and
        // then the message starts over.
        if (c == 0) {
            index = 1;
            column = 1;
        } else {
            const int width = GlyphWidth(font, c), offset = GlyphOffset(font, c);
            for (int row = 0; offset != 0 && row < height && 145 + row < picture::kHeight; ++row)
                at(304, 145 + row) = column <= width ? font[kGlyphArea + std::size_t(offset + row * width + column - 1)]
                                                     : std::uint8_t(0);
            // A glyph takes width + spacing + 1 steps, the last ones blank: width 5 and spacing 1
            // make 7. Column is set to 0 here because the increment below brings it to 1.
            if (column > width + spacing) {
                column = 0;
                ++index;
            }
            ++column;
        }
        // Must run from left to right, so that each pixel takes its right neighbour's old value;
        // the other way round would smear column 304 over the whole band.
        for (int y = 145; y <= 157; ++y)
            for (int x = 15; x <= 303; ++x) at(x, y) = at(x + 1, y);
    }
    // Row 157 is scrolled but never shown: the screen keeps it cleared.
    for (int x = 15; x <= 304; ++x) at(x, 157) = 0;
    return pixels;
}

bool WriteContactSheet(const SheetInput& input, const std::string& path, std::string& error) {
    constexpr std::string_view kScrollSet = "ABCDEFGHIJKLM NOPQRSTUVWXYZ 0123456789 .,'()*-/:?! \xFE";
    constexpr std::string_view kSmallSet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,'()*-/:?! \xFE";
    // 2000 rows is only a working height. Whatever is added to the sheet has to end above it,
    // since Put drops the rest.
    Image image{kSheetWidth, 2000, std::vector<std::uint8_t>(std::size_t(kSheetWidth) * 2000, 0)};
    int y = kMargin;
    y = DrawFontText(image, input.scrollFont, kScrollSet, kMargin, y, 3, 0) + 8;
    y = DrawFontText(image, input.scrollFont, WholeWords(input.scrollText, 240), kMargin, y, 1, 0) + 8;
    y = DrawFontText(image, input.smallFont, kSmallSet, kMargin, y, 4, 1) + 4;
    y = DrawFontText(image, input.smallFont, "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789", kMargin, y, 2,
                     1) +
        12;
    Blit(image, SampleGuestBook(input.commentPicture, input.smallFont), kMargin, y, 2);
    y += 2 * picture::kHeight + 12;
    // The band is 290 pixels wide, so after 330 steps it is full and the start of the message has
    // already left on the left.
    Blit(image, ScrollerFrame(input.playerScreen, input.scrollFont, input.scrollText, 330), kMargin, y, 2);
    y += 2 * picture::kHeight + kMargin;
    image.height = y;
    // Rows lie one after another, so shortening the buffer removes only the unused rows at the
    // bottom.
    image.indices.resize(std::size_t(image.width * image.height));
    if (!picture::WritePng(path, image.width, image.height, 3,
                           picture::IndicesToRgb(image.indices, input.palette.data()))) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace content
