/*
 * Moves the message through the band by one pixel per ScrollStep. DrawScrollColumn writes one
 * glyph column at the right edge of the screen buffer, ScrollRowLeft shifts the rows, and
 * ShowScrollBand copies the result to video memory. ScrollIndex and ScrollColumn carry the
 * position from one frame to the next.
 */
#include "demo/scroller.h"

#include <algorithm>

namespace demo {

namespace {
using demoutil::DataBlocks;
constexpr std::uint32_t kWidth = DataBlocks::kScreenWidth;
}  // namespace

void Scroller::DrawScrollColumn() {
    const std::uint8_t c = machine_.memory.Read8(text_.segment, std::uint16_t(text_.offset + ScrollIndex - 1));
    if (c == 0) {
        // This frame draws nothing; the next starts the message again.
        ScrollIndex = 1;
        ScrollColumn = 1;
        return;
    }
    const std::uint16_t font = scrollFont_;
    const unsigned width = dataBlocks_.FontByte(font, demoutil::kGlyphWidthTable + c);
    const unsigned spacing = dataBlocks_.FontByte(font, demoutil::kSpacingByte);
    const unsigned height = dataBlocks_.FontByte(font, demoutil::kHeightByte);
    const std::uint32_t glyph =
        std::uint32_t(dataBlocks_.FontByte(font, demoutil::kGlyphOffsetTable + 2u * c) |
                      dataBlocks_.FontByte(font, demoutil::kGlyphOffsetTable + 2u * c + 1) << 8);
    // A character without a glyph writes nothing: the column drawn before
    // it stays and repeats.
    if (glyph != 0) {
        for (unsigned row = 0; row < height; ++row) {
            const std::uint32_t y = kFirstScrolledRow + row;
            if (y >= std::uint32_t(DataBlocks::kScreenHeight)) break;  // a font taller than the screen
            std::uint8_t pixel = 0;
            // Past the glyph's width the pixel stays 0, which blanks the gap and clears what the
            // previous column left at the edge.
            if (ScrollColumn <= width) {
                pixel = dataBlocks_.FontByte(font, demoutil::kGlyphArea + glyph + row * width + (ScrollColumn - 1u));
            }
            machine_.memory.Write8(screenBufferSegment_, std::uint16_t(y * kWidth + kEntryColumn), pixel);
        }
    }
    // With width 5 and spacing 1, columns 1-5 show the glyph and 6-7 are blank; at 7 the column
    // drops to 0, and the increment below makes it 1 for the next character.
    if (ScrollColumn > width + spacing) {
        ScrollColumn = 0;
        ++ScrollIndex;
    }
    ++ScrollColumn;
}

void Scroller::ScrollRowLeft(std::uint16_t row) {
    auto line = machine_.memory.Bytes(screenBufferSegment_, std::uint16_t(row * kWidth + kFirstColumn),
                                      kEntryColumn - kFirstColumn + 1);
    // Ascending: each byte is read before it is overwritten.
    std::copy(line.begin() + 1, line.end(), line.begin());
}

void Scroller::ShowScrollBand() {
    palette_.WaitRetrace();
    const auto offset = std::uint16_t(kFirstShownRow * kWidth);
    // Whole 320-byte rows are copied, so the margins outside columns 15-304 come along unscrolled.
    auto from = machine_.memory.Bytes(screenBufferSegment_, offset, kShownBytes);
    auto to = machine_.memory.Bytes(pc::Vga::kGraphicsSegment, offset, kShownBytes);
    std::copy(from.begin(), from.end(), to.begin());
}

void Scroller::ScrollStep() {
    // Drawn before the shift, the new column reaches 303 in the same frame and leaves a copy at
    // 304 until the next draw.
    DrawScrollColumn();
    for (std::uint16_t row = kFirstScrolledRow; row <= kLastScrolledRow; ++row) ScrollRowLeft(row);
    ShowScrollBand();
}

}  // namespace demo
