// The scroller of the demo: the message moves right to left through the
// player screen's colour band, one pixel column per frame, in ScrollFont.
// It works in the screen buffer and shows only the band.
//
// A character's cell is w + s + 1 columns (glyph width, the font's spacing,
// one more black column). Rows 145-157 of the buffer are scrolled, rows
// 144-156 shown, columns 15-304; new columns enter at column 304.
#pragma once

#include <cstdint>

#include "demoutil/data_blocks.h"
#include "demoutil/palette.h"
#include "pc/machine.h"

namespace demo {

class Scroller {
public:
    static constexpr std::uint16_t kEntryColumn = 304;
    static constexpr std::uint16_t kFirstColumn = 15;
    static constexpr std::uint16_t kFirstScrolledRow = 145;
    static constexpr std::uint16_t kLastScrolledRow = 157;
    static constexpr std::uint16_t kFirstShownRow = 144;
    static constexpr std::uint16_t kShownBytes = 13 * 320;

    // `text`: the NUL-terminated message in program memory;
    // `screenBufferSegment` and `scrollFont` are the program's variables.
    Scroller(pc::Machine& machine, demoutil::Palette& palette, demoutil::DataBlocks& dataBlocks, pc::FarPtr text,
             const std::uint16_t& screenBufferSegment, const std::uint16_t& scrollFont)
        : machine_(machine),
          palette_(palette),
          dataBlocks_(dataBlocks),
          text_(text),
          screenBufferSegment_(screenBufferSegment),
          scrollFont_(scrollFont) {}

    // One frame: the next column, the band moved left, the band shown.
    void ScrollStep();
    // The next column of the message at column 304; advances the position.
    void DrawScrollColumn();
    // Columns 16-304 of a screen-buffer row one pixel to the left.
    void ScrollRowLeft(std::uint16_t row);
    // WaitRetrace, then buffer rows 144-156 to video memory.
    void ShowScrollBand();

    // The program's variables, under the names its design gives them.
    std::uint16_t ScrollIndex = 1;  // 1-based character of the message
    std::uint8_t ScrollColumn = 1;  // 1-based column within its cell

private:
    pc::Machine& machine_;
    demoutil::Palette& palette_;
    demoutil::DataBlocks& dataBlocks_;
    pc::FarPtr text_;
    const std::uint16_t& screenBufferSegment_;
    const std::uint16_t& scrollFont_;
};

}  // namespace demo
