// Blocks read from a data file into memory of their own, the glyph drawing
// (the font block's layout is in demoutil/font_layout.h), and the
// screen-buffer transfers of mode 13h.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "demoutil/fatal_exit_handler.h"
#include "demoutil/font_layout.h"
#include "pc/machine.h"

namespace demoutil {

class DataBlocks {
public:
    static constexpr std::uint16_t kScreenBytes = 64000;
    static constexpr int kScreenWidth = 320;
    static constexpr int kScreenHeight = 200;

    // The messages of this part, as DOS strings for the program's code
    // segment: TextImage() is placed at `textSegment`:0.
    static constexpr std::uint16_t kOpenErrorOffset = 0x00;
    static constexpr std::uint16_t kReadErrorOffset = 0x40;
    static constexpr std::uint16_t kMemoryErrorOffset = 0x80;
    static constexpr std::uint16_t kTextParagraphs = 0x0C;
    static std::vector<std::uint8_t> TextImage();

    // `screenBufferSegment` is the program's own variable, set at start-up.
    DataBlocks(pc::Machine& machine, FatalExitHandler& fatalExit, std::uint16_t textSegment,
               const std::uint16_t& screenBufferSegment);

    // The segment of a new block holding `size` bytes of the file from
    // `offset` on; ends the program when the file cannot be opened or read
    // or DOS has no memory for the block.
    std::uint16_t ReadDataBlock(pc::FarPtr fileName, std::uint32_t offset, std::uint16_t size);
    // Draws character `c` of the font at `fontSegment` with its top-left
    // corner at (x, y) of the 320 x 200 area at `destination`; returns the x
    // of the next character.
    std::uint16_t DrawGlyph(std::uint16_t fontSegment, std::uint8_t c, std::uint16_t destination, std::uint16_t x,
                            std::uint16_t y);
    // Byte `offset` of the font block at `fontSegment`, 0 past what was
    // read into it: a short or damaged font never reads beyond its block.
    std::uint8_t FontByte(std::uint16_t fontSegment, std::uint32_t offset) const {
        return FontByte(fontSegment, offset, ReadableBytes(fontSegment));
    }
    void ShowScreenBuffer();
    void FillRect(std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1);

    // The program's variables, under the names its design gives them.
    std::uint8_t GlyphColour = 255;
    std::uint8_t FillColour = 0;

private:
    struct Block {
        std::uint16_t segment;
        std::uint16_t size;
    };
    // Bytes of the block at `segment` that may be read: the size read into
    // it by ReadDataBlock, or a whole segment for a block of the caller's.
    std::uint32_t ReadableBytes(std::uint16_t segment) const;
    std::uint8_t FontByte(std::uint16_t segment, std::uint32_t offset, std::uint32_t readable) const;
    [[noreturn]] void Fail(std::uint16_t message);

    pc::Machine& machine_;
    FatalExitHandler& fatalExit_;
    std::uint16_t textSegment_;
    const std::uint16_t& screenBufferSegment_;
    std::vector<Block> blocks_;
};

}  // namespace demoutil
