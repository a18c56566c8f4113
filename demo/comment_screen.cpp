#include "demo/comment_screen.h"

namespace demo {
namespace {

using demoutil::DataBlocks;
constexpr std::uint8_t kReadWrite = 2;
constexpr std::uint8_t kFromStart = 0;
constexpr std::uint8_t kFromEnd = 2;
constexpr std::uint8_t kFill = '$';
constexpr std::uint32_t kWidth = DataBlocks::kScreenWidth;

}  // namespace

void CommentScreen::AppendComment() {
    pc::Dos& dos = machine_.dos;
    const pc::FarPtr name{DemoData::kCommentFileName, dataSegment_};
    auto opened = dos.Open(name, kReadWrite);
    if (!opened.Ok() && opened.error == pc::dos_error::kFileNotFound) {
        // Only a file that is not there is made; a file that exists but
        // cannot be opened keeps what it holds. Of two players making it at
        // once one creates it, the other opens what the first made.
        opened = dos.CreateNew(name, 0);
        if (!opened.Ok() && opened.error == pc::dos_error::kFileExists) opened = dos.Open(name, kReadWrite);
    }
    if (!opened.Ok()) return;  // the entry is lost, silently
    auto end = dos.Seek(opened.value, kFromEnd, 0);
    // A last record cut short is filled up with "$" in the same write, so
    // the new record starts on a boundary and is read back whole.
    const std::uint16_t pad =
        end.Ok() ? std::uint16_t((DemoData::kRecordBytes - end.value % DemoData::kRecordBytes) % DemoData::kRecordBytes)
                 : 0;
    dos.Write(opened.value, {std::uint16_t(DemoData::kNameField - pad), dataSegment_},
              std::uint16_t(DemoData::kRecordBytes + pad));
    dos.Close(opened.value);
}

void CommentScreen::ShowComments() {
    pc::Dos& dos = machine_.dos;
    auto opened = dos.Open({DemoData::kCommentFileName, dataSegment_}, kReadWrite);
    if (!opened.Ok()) {
        // Nothing to show: the window stays still until Esc, as with an
        // empty file.
        while (keyboard_.NoKeyWaiting() == 1) palette_.WaitRetrace();
        return;
    }
    const std::uint16_t handle = opened.value;
    for (;;) {
        if (keyboard_.NoKeyWaiting() == 0) {
            dos.Close(handle);
            return;
        }
        auto name = dos.Read(handle, {DemoData::kNameField, dataSegment_}, DemoData::kNameBytes);
        if (!name.Ok() || name.value < DemoData::kNameBytes) {
            dos.Seek(handle, kFromStart, 0);
            continue;
        }
        // A short comment keeps the rest of the record shown before it.
        dos.Read(handle, {DemoData::kCommentField, dataSegment_}, DemoData::kCommentBytes);
        ShowCommentRecord();
    }
}

void CommentScreen::ShowCommentRecord() {
    for (int n = 1; n <= kTextRows; ++n) {
        ScrollCommentWindow();
        dataBlocks_.GlyphColour = kNameColour;
        DrawTextRow(DemoData::kNameField, DemoData::kNameBytes, n, kEntryColumn, kEntryRow);
    }
    for (int n = 1; n <= kTextRows; ++n) {
        ScrollCommentWindow();
        dataBlocks_.GlyphColour = kCommentColour;
        DrawTextRow(DemoData::kCommentField, DemoData::kCommentBytes, n, kEntryColumn, kEntryRow);
    }
    // The entry row is not cleared: these steps copy it in again as drawn.
    for (int n = 1; n <= kTextRows; ++n) ScrollCommentWindow();
}

void CommentScreen::ScrollCommentWindow() {
    palette_.WaitRetrace();
    auto screen = machine_.memory.Bytes(pc::Vga::kGraphicsSegment, 0, DataBlocks::kScreenBytes);
    for (std::uint32_t row = kWindowTop; row <= kWindowBottom; ++row) {
        const std::uint8_t ramp = commentRamp[row - kWindowTop];
        for (std::uint32_t column = kWindowLeft; column <= kWindowRight; ++column) {
            const std::uint8_t p = screen[(row + 1) * kWidth + column];
            std::uint8_t out = 0;
            if (p != 0) out = std::uint8_t(ramp + ((p >= 0x30 && p <= 0xAF) ? 0x40 : 0));
            screen[row * kWidth + column] = out;
        }
    }
}

void CommentScreen::DrawTextRow(std::uint16_t fieldOffset, std::uint16_t fieldBytes, int n, std::uint16_t x,
                                std::uint16_t y) {
    for (std::uint16_t i = 0; i < fieldBytes; ++i) {
        const std::uint8_t c = machine_.memory.Read8(dataSegment_, std::uint16_t(fieldOffset + i));
        if (c == kFill) return;
        x = DrawGlyphRow(smallFont_, c, n, x, y);
    }
}

std::uint16_t CommentScreen::DrawGlyphRow(std::uint16_t font, std::uint8_t c, int n, std::uint16_t x, std::uint16_t y) {
    const unsigned width = dataBlocks_.FontByte(font, demoutil::kGlyphWidthTable + c);
    const unsigned spacing = dataBlocks_.FontByte(font, demoutil::kSpacingByte);
    const std::uint32_t glyph =
        std::uint32_t(dataBlocks_.FontByte(font, demoutil::kGlyphOffsetTable + 2u * c) |
                      dataBlocks_.FontByte(font, demoutil::kGlyphOffsetTable + 2u * c + 1) << 8);
    if (glyph != 0) {
        const std::uint32_t source = demoutil::kGlyphArea + glyph + width * std::uint32_t(n - 1);
        for (unsigned column = 0; column < width; ++column) {
            // Past the end of the screen a wide text would write outside
            // video memory: those pixels are dropped.
            const std::uint32_t target = y * kWidth + x + column;
            if (target >= DataBlocks::kScreenBytes) break;
            const std::uint8_t p = dataBlocks_.FontByte(font, source + column);
            machine_.memory.Write8(pc::Vga::kGraphicsSegment, std::uint16_t(target),
                                   p == 0 ? 0 : dataBlocks_.GlyphColour);
        }
    }
    return std::uint16_t(x + width + spacing);
}

}  // namespace demo
