#include "demoutil/data_blocks.h"

#include <algorithm>
#include <exception>

namespace demoutil {
namespace {

// "■" is code page 437 byte FEh.
constexpr std::string_view kOpenError = "\xFE Error opening font file - program terminated!\n\r$";
constexpr std::string_view kReadError = "\xFE Error reading font data - file is corrupt!\n\r$";
constexpr std::string_view kMemoryError = "\xFE Not enough memory for font data - program terminated!\n\r$";

static_assert(DataBlocks::kOpenErrorOffset + kOpenError.size() <= DataBlocks::kReadErrorOffset);
static_assert(DataBlocks::kReadErrorOffset + kReadError.size() <= DataBlocks::kMemoryErrorOffset);
static_assert(DataBlocks::kMemoryErrorOffset + kMemoryError.size() <= DataBlocks::kTextParagraphs * 16u);

constexpr std::uint8_t kReadOnly = 0;
constexpr std::uint8_t kFromStart = 0;

}  // namespace

std::vector<std::uint8_t> DataBlocks::TextImage() {
    std::vector<std::uint8_t> image(kTextParagraphs * 16u, 0);
    auto place = [&image](std::uint16_t offset, std::string_view text) {
        std::copy(text.begin(), text.end(), image.begin() + offset);
    };
    place(kOpenErrorOffset, kOpenError);
    place(kReadErrorOffset, kReadError);
    place(kMemoryErrorOffset, kMemoryError);
    return image;
}

DataBlocks::DataBlocks(pc::Machine& machine, FatalExitHandler& fatalExit, std::uint16_t textSegment,
                       const std::uint16_t& screenBufferSegment)
    : machine_(machine), fatalExit_(fatalExit), textSegment_(textSegment), screenBufferSegment_(screenBufferSegment) {}

void DataBlocks::Fail(std::uint16_t message) {
    fatalExit_.TextModeExit({message, textSegment_});
    // The compiler cannot see through the virtual call that it ends the
    // program; a handler that came back would leave nothing to go on with.
    std::terminate();
}

std::uint16_t DataBlocks::ReadDataBlock(pc::FarPtr fileName, std::uint32_t offset, std::uint16_t size) {
    pc::Dos& dos = machine_.dos;
    auto opened = dos.Open(fileName, kReadOnly);
    if (!opened.Ok()) Fail(kOpenErrorOffset);
    std::uint16_t handle = opened.value;
    dos.Seek(handle, kFromStart, std::int32_t(offset));
    pc::DosMemoryResult block = dos.Allocate(std::uint16_t(size / 16 + 1));
    if (!block.Ok()) {
        // Without a block of its own there is nowhere to read to.
        dos.Close(handle);
        Fail(kMemoryErrorOffset);
    }
    auto read = dos.Read(handle, {0, block.segment}, size);
    if (!read.Ok()) {
        dos.Close(handle);
        Fail(kReadErrorOffset);
    }
    dos.Close(handle);
    // A block that ends early at the end of the file is accepted; only what
    // was read counts as font data.
    blocks_.push_back({block.segment, read.value});
    return block.segment;
}

std::uint32_t DataBlocks::ReadableBytes(std::uint16_t segment) const {
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it)
        if (it->segment == segment) return it->size;
    return 0x10000;
}

std::uint8_t DataBlocks::FontByte(std::uint16_t segment, std::uint32_t offset, std::uint32_t readable) const {
    return offset < readable ? machine_.memory.Read8(segment, std::uint16_t(offset)) : 0;
}

std::uint16_t DataBlocks::DrawGlyph(std::uint16_t fontSegment, std::uint8_t c, std::uint16_t destination,
                                    std::uint16_t x, std::uint16_t y) {
    std::uint32_t readable = ReadableBytes(fontSegment);
    std::uint8_t width = FontByte(fontSegment, kGlyphWidthTable + c, readable);
    std::uint8_t height = FontByte(fontSegment, kHeightByte, readable);
    std::uint8_t spacing = FontByte(fontSegment, kSpacingByte, readable);
    std::uint16_t glyph = std::uint16_t(FontByte(fontSegment, kGlyphOffsetTable + 2u * c, readable) |
                                        FontByte(fontSegment, kGlyphOffsetTable + 2u * c + 1, readable) << 8);
    if (glyph != 0) {
        std::uint32_t source = kGlyphArea + std::uint32_t(glyph);
        for (std::uint32_t row = 0; row < height; ++row) {
            for (std::uint32_t column = 0; column < width; ++column) {
                std::uint8_t pixel = FontByte(fontSegment, source++, readable);
                if (pixel == 0) continue;
                // Pixels past a row's end run on into the next row, as in
                // any byte-per-pixel area; past the area's end they are lost.
                std::uint32_t target = (y + row) * kScreenWidth + x + column;
                if (target >= kScreenBytes) continue;
                machine_.memory.Write8(destination, std::uint16_t(target), GlyphColour == 255 ? pixel : GlyphColour);
            }
        }
    }
    return std::uint16_t(x + width + spacing);
}

void DataBlocks::ShowScreenBuffer() {
    auto from = machine_.memory.Bytes(screenBufferSegment_, 0, kScreenBytes);
    auto to = machine_.memory.Bytes(pc::Vga::kGraphicsSegment, 0, kScreenBytes);
    std::copy(from.begin(), from.end(), to.begin());
}

void DataBlocks::FillRect(std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1) {
    // Kept inside the 320 x 200 buffer whatever the caller asks.
    int right = std::min<int>(x1, kScreenWidth - 1), bottom = std::min<int>(y1, kScreenHeight - 1);
    for (int row = y0; row <= bottom; ++row) {
        if (x0 > right) break;
        auto line = machine_.memory.Bytes(screenBufferSegment_, std::uint16_t(row * kScreenWidth + x0),
                                          std::size_t(right - x0 + 1));
        std::fill(line.begin(), line.end(), FillColour);
    }
}

}  // namespace demoutil
