/*
 * Shows the comment picture, then lets the guest type two fields straight into the data segment.
 * EnterName and EnterComment hand EnterField their offset, limit, first column and colour, and it
 * keeps memory, cursor and screen in step for each key until Enter. The picture has to come first
 * because the letters are drawn over it on the visible screen, and the small font must be loaded
 * before any typing.
 */
#include "demo/guest_entry.h"

namespace demo {
namespace {

constexpr std::uint8_t kReadOnly = 0;
constexpr std::uint8_t kFromStart = 0;
constexpr std::uint8_t kEnter = 0x0D;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kFill = '$';
constexpr std::uint16_t kCellWidth = 6;

// What a field stores for a typed character: letters in upper case and the
// blank; 0 for everything else.
std::uint8_t Storable(std::uint8_t c) {
    // A typed "$" yields 0, so the guest cannot enter the byte that marks the unused part of a
    // field.
    if (c >= 'a' && c <= 'z') return std::uint8_t(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || c == kBlank) return c;
    return 0;
}

}  // namespace

void GuestEntry::ShowCommentPicture() {
    pc::Dos& dos = machine_.dos;
    auto opened = dos.Open({DemoData::kDataFileName, dataSegment_}, kReadOnly);
    if (!opened.Ok()) fatalExit_.TextModeExit({DemoData::kOpenErrorText, dataSegment_});
    dos.Seek(opened.value, kFromStart, std::int32_t(kPictureOffset));
    // A short picture is not noticed: the rest of the buffer keeps the
    // player screen.
    auto read = dos.Read(opened.value, {0, screenBufferSegment_}, kPictureSize);
    if (!read.Ok()) {
        dos.Close(opened.value);
        fatalExit_.TextModeExit({DemoData::kReadErrorText, dataSegment_});
    }
    dos.Close(opened.value);
    // The palette is dark during the copy, so the new picture does not flash up in the old
    // colours.
    palette_.BlankPalette();
    dataBlocks_.ShowScreenBuffer();
    palette_.SetPalette();
}

void GuestEntry::EnterName() { EnterField({DemoData::kNameField, kNameCharacters, 13, kNameColour}, nameCursor); }

void GuestEntry::EnterComment() {
    EnterField({DemoData::kCommentField, kCommentCharacters, 140, kCommentColour}, commentCursor);
}

void GuestEntry::DrawCharacter(std::uint8_t character, std::uint16_t column, std::uint8_t colour) {
    dataBlocks_.GlyphColour = colour;
    dataBlocks_.DrawGlyph(smallFont_, character, pc::Vga::kGraphicsSegment, column, kFieldRow);
}

void GuestEntry::EnterField(const Field& field, std::uint8_t& cursor) {
    pc::Memory& memory = machine_.memory;
    auto columnOf = [&field](std::uint8_t position) {
        // Positions count from 1: name cell 3 starts at 13 + 6 * 2 = 25.
        return std::uint16_t(field.firstColumn + kCellWidth * (position - 1));
    };
    cursor = 1;
    for (;;) {
        const auto c = std::uint8_t(machine_.bios.WaitKey() & 0xFF);
        if (c == kEnter) return;
        bool taken = false;
        if (c == kBackspace) {
            if (cursor > 1) {
                --cursor;
                const auto at = std::uint16_t(field.offset + cursor - 1);
                // The letter must be read before the fill replaces it: redrawing the same glyph in
                // the erase colour covers just the pixels it had set.
                DrawCharacter(memory.Read8(dataSegment_, at), columnOf(cursor), kEraseColour);
                memory.Write8(dataSegment_, at, kFill);
                // A full name leaves the cursor at 19, so further letters are refused and the last
                // 3 of its 21 bytes stay "$".
                taken = true;
            }
        } else if (const std::uint8_t stored = Storable(c); stored != 0 && cursor <= field.characters) {
            memory.Write8(dataSegment_, std::uint16_t(field.offset + cursor - 1), stored);
            ++cursor;
            DrawCharacter(stored, columnOf(std::uint8_t(cursor - 1)), field.colour);
            taken = true;
        }
        // A refused key throws away whatever was typed ahead too.
        if (!taken) keyboard_.FlushKeyBuffer();
    }
}

}  // namespace demo
