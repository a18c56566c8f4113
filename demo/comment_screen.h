// The guest book's storage and display: records of 52 bytes (name field,
// comment field) appended to KORVAN2.CMT, and the stored entries rising one
// after another through the comment picture's window until Esc.
//
// The window: columns 134-311, rows 139-191 of the visible screen; row 192
// from column 140 on is where each new row of text is drawn before it moves
// up. Every window row has its colour from commentRamp: a name pixel takes
// the ramp colour, a comment pixel (30h-AFh before the move) 40h more.
#pragma once

#include <array>
#include <cstdint>

#include "demo/demo_data.h"
#include "demoutil/data_blocks.h"
#include "demoutil/keyboard.h"
#include "demoutil/palette.h"
#include "pc/machine.h"

namespace demo {

class CommentScreen {
public:
    static constexpr std::uint16_t kWindowLeft = 134;
    static constexpr std::uint16_t kWindowRight = 311;
    static constexpr std::uint16_t kWindowTop = 139;
    static constexpr std::uint16_t kWindowBottom = 191;
    static constexpr std::uint16_t kEntryRow = 192;
    static constexpr std::uint16_t kEntryColumn = 140;
    static constexpr std::uint8_t kNameColour = 0x20;
    static constexpr std::uint8_t kCommentColour = 0x60;
    static constexpr int kTextRows = 6;
    static constexpr std::array<std::uint8_t, 53> commentRamp = {
        0x20, 0x20, 0x21, 0x21, 0x22, 0x22, 0x23, 0x23, 0x24, 0x24, 0x25, 0x25, 0x26, 0x26, 0x27, 0x27, 0x28, 0x28,
        0x29, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x2F, 0x2F, 0x2E, 0x2D, 0x2C, 0x2B, 0x2A, 0x29, 0x29, 0x28,
        0x28, 0x27, 0x27, 0x26, 0x26, 0x25, 0x25, 0x24, 0x24, 0x23, 0x23, 0x22, 0x22, 0x21, 0x21, 0x20, 0x20};

    CommentScreen(pc::Machine& machine, demoutil::Palette& palette, demoutil::DataBlocks& dataBlocks,
                  demoutil::Keyboard& keyboard, std::uint16_t dataSegment, const std::uint16_t& smallFont)
        : machine_(machine),
          palette_(palette),
          dataBlocks_(dataBlocks),
          keyboard_(keyboard),
          dataSegment_(dataSegment),
          smallFont_(smallFont) {}

    // Adds NameField and CommentField to the comment file as one record.
    // Never truncates a file it could not open, writes the record in one
    // piece at the file's end, and first pads a damaged last record so the
    // new one starts on a record boundary.
    void AppendComment();
    // Cycles through the stored records until a key waits in the BIOS
    // buffer; the key stays there and no file is left open.
    void ShowComments();
    // 18 window steps: six rows of the name, six of the comment, six empty.
    void ShowCommentRecord();
    void ScrollCommentWindow();
    // The field's text before its first "$" (never past the field), glyph
    // row `n` (1-6), drawn on the visible screen with SmallFont.
    void DrawTextRow(std::uint16_t fieldOffset, std::uint16_t fieldBytes, int n, std::uint16_t x, std::uint16_t y);
    std::uint16_t DrawGlyphRow(std::uint16_t font, std::uint8_t c, int n, std::uint16_t x, std::uint16_t y);

private:
    pc::Machine& machine_;
    demoutil::Palette& palette_;
    demoutil::DataBlocks& dataBlocks_;
    demoutil::Keyboard& keyboard_;
    std::uint16_t dataSegment_;
    const std::uint16_t& smallFont_;
};

}  // namespace demo
