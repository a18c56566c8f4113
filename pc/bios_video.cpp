// BIOS video services (int 10h): mode set, cursor, teletype output with
// scrolling and the beep, and the mode query.
#include <algorithm>

#include "pc/bios.h"
#include "pc/bios_internal.h"
#include "pc/machine.h"

namespace pc {

using namespace bios_detail;

namespace {

// Carries out the video calls on two sets of state: the BIOS data area, which remembers mode,
// page, columns, rows and cursors, and the adapter, which shows them. SetVideoMode fills the data
// area, and the other calls read their geometry back from it, so a mode set has to come first.
// Teletype output takes the active page's cursor from there, writes the cell, scrolls if the row
// ran off the bottom and ends in SetCursorPosition, which stores the cursor and moves the visible
// one.
constexpr std::uint32_t kBeepMicroseconds = 250000;

constexpr std::uint8_t kTextAttribute = 0x07;
constexpr std::uint16_t kTextClearBytes = 0x8000;

}  // namespace

// Bit 7 of the request means "keep the picture" and is stripped before the mode is checked or
// stored: 83h selects mode 3 without clearing, and on the monochrome adapter it ends as mode 7.
void Bios::SetVideoMode(std::uint8_t mode) {
    const bool keepMemory = (mode & 0x80) != 0;
    mode &= 0x7F;
    Vga& vga = machine_.vga;
    if (vga.GetAdapter() == Adapter::Mono) {
        // The monochrome adapter has one mode; every text mode request gets it.
        if (mode > 0x03 && mode != 0x07) return;
        mode = 0x07;
    } else if (mode != 0x03 && mode != 0x13) {
        return;  // not a mode this adapter's BIOS offers: nothing changes
    }
    // Must precede the clearing, which asks the adapter whether it is in graphics mode and where
    // its text segment lies.
    vga.SetMode(mode);
    if (!keepMemory) ClearVideoMemory();

    const bool graphics = mode == 0x13;
    machine_.Poke8(kDataSegment, kVideoMode, mode);
    machine_.Poke16(kDataSegment, kColumns, graphics ? 40 : 80);
    // In bytes: 320 x 200 = FA00h for graphics; a text page needs 80 x 25 x 2 = 4000 and is
    // rounded up to 1000h.
    machine_.Poke16(kDataSegment, kPageSize, graphics ? 0xFA00 : 0x1000);
    machine_.Poke16(kDataSegment, kPageStart, 0);
    for (std::uint16_t page = 0; page < 8; ++page) {
        machine_.Poke16(kDataSegment, std::uint16_t(kCursorPositions + 2 * page), 0);
    }
    machine_.Poke16(kDataSegment, kCursorShape, 0x0607);
    machine_.Poke8(kDataSegment, kActivePage, 0);
    machine_.Poke16(kDataSegment, kCrtcBase, vga.CrtcPort());
    machine_.Poke8(kDataSegment, kModeControl, graphics ? 0x0A : 0x29);
    machine_.Poke8(kDataSegment, kPaletteRegister, 0x30);
    machine_.Poke8(kDataSegment, kRowsMinusOne, 24);
    machine_.Poke16(kDataSegment, kCharacterHeight, graphics ? 8 : 16);
    // Comes last because it reads the active page, columns and page size stored above to place the
    // hardware cursor.
    SetCursorPosition(0, 0, 0);
}

void Bios::ClearVideoMemory() {
    Vga& vga = machine_.vga;
    if (vga.GraphicsMode()) {
        auto bytes = machine_.memory.Bytes(Vga::kGraphicsSegment, 0, 0x10000);
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
        return;
    }
    // 8000h bytes are eight text pages of 1000h, so the hidden pages are blanked too.
    auto bytes = machine_.memory.Bytes(vga.TextSegment(), 0, kTextClearBytes);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i] = 0x20;
        bytes[i + 1] = kTextAttribute;
    }
}

// The data area keeps the shape exactly as requested, so GetCursor returns the caller's values;
// only the adapter gets the stretched lines.
void Bios::SetCursorShape(std::uint8_t start, std::uint8_t end) {
    machine_.Poke16(kDataSegment, kCursorShape, std::uint16_t(start << 8 | end));
    Vga& vga = machine_.vga;
    if (vga.GraphicsMode()) return;
    std::uint8_t first = start & 0x1F;
    std::uint8_t last = end & 0x1F;
    const int height = vga.CellHeight();
    if (height > 8 && first < 8 && last < 8) {
        // A shape for the 8-line cell of old adapters: lines 0-3 stay at the
        // top, lines 4-7 move to the bottom of the taller cell (0607h gives
        // lines 13-14 of a 16-line cell, as the mode set does).
        auto stretch = [&](std::uint8_t line) { return line < 4 ? line : std::uint8_t(line + height - 9); };
        first = stretch(first);
        last = stretch(last);
    }
    const std::uint16_t crtc = vga.CrtcPort();
    // The register index goes in the low byte and its value in the high byte. Bit 5 of the start
    // line, which hides the cursor, is carried past the 1Fh mask: start 20h sends 200Ah.
    machine_.OutWord(crtc, std::uint16_t(0x0A | (first | (start & 0x20)) << 8));
    machine_.OutWord(crtc, std::uint16_t(0x0B | last << 8));
}

std::uint16_t Bios::PageOffset(std::uint8_t page) {
    return std::uint16_t(page * machine_.Peek16(kDataSegment, kPageSize));
}

// Each page has its own stored cursor. Setting one on a hidden page only records it, and a page
// above 7 is ignored.
void Bios::SetCursorPosition(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    if (page > 7) return;
    machine_.Poke16(kDataSegment, std::uint16_t(kCursorPositions + 2 * page), std::uint16_t(row << 8 | column));
    Vga& vga = machine_.vga;
    if (vga.GraphicsMode() || page != machine_.Peek8(kDataSegment, kActivePage)) return;
    const std::uint16_t columns = machine_.Peek16(kDataSegment, kColumns);
    // The adapter counts cells, not bytes, hence the halved page offset. Page 1, row 2, column 5
    // gives 800h + 160 + 5 = 8A5h, sent as 080Eh and A50Fh.
    const std::uint16_t location = std::uint16_t(PageOffset(page) / 2 + row * columns + column);
    const std::uint16_t crtc = vga.CrtcPort();
    machine_.OutWord(crtc, std::uint16_t(0x0E | (location & 0xFF00)));
    machine_.OutWord(crtc, std::uint16_t(0x0F | (location & 0x00FF) << 8));
}

Bios::CursorInfo Bios::GetCursor(std::uint8_t page) {
    page &= 7;
    const std::uint16_t position = machine_.Peek16(kDataSegment, std::uint16_t(kCursorPositions + 2 * page));
    const std::uint16_t shape = machine_.Peek16(kDataSegment, kCursorShape);
    return {std::uint8_t(position >> 8), std::uint8_t(position), std::uint8_t(shape >> 8), std::uint8_t(shape)};
}

void Bios::TeletypeOutput(std::uint8_t character) {
    const std::uint8_t page = machine_.Peek8(kDataSegment, kActivePage) & 7;
    const std::uint16_t position = machine_.Peek16(kDataSegment, std::uint16_t(kCursorPositions + 2 * page));
    int row = position >> 8;
    int column = position & 0xFF;
    const int columns = std::max<int>(1, machine_.Peek16(kDataSegment, kColumns) & 0xFF);
    const int rows = machine_.Peek8(kDataSegment, kRowsMinusOne) + 1;
    switch (character) {
        case 0x07: Beep(); return;
        case 0x08:
            // Backspace only moves the cursor and stops at column 0; erasing takes a space written
            // afterwards, as the console input does.
            if (column > 0) --column;
            break;
        case 0x0D: column = 0; break;
        case 0x0A: ++row; break;
        default:
            WriteCharacter(page, std::uint8_t(row), std::uint8_t(column), character);
            // Wraps as soon as the last column is filled: a character at column 79 of 80 leaves
            // the cursor at column 0 of the next row.
            if (++column >= columns) {
                column = 0;
                ++row;
            }
            break;
    }
    // A line feed on row 24 of 25 makes row 25, so the page moves up and the cursor stays on row
    // 24.
    if (row >= rows) {
        Scroll();
        row = rows - 1;
    }
    SetCursorPosition(page, std::uint8_t(row), std::uint8_t(column));
}

void Bios::WriteCharacter(std::uint8_t page, std::uint8_t row, std::uint8_t column, std::uint8_t character) {
    Vga& vga = machine_.vga;
    // The ROM carries no graphics font, so in mode 13h the teletype only
    // moves the cursor (and scrolls); text modes keep the cell's attribute.
    if (vga.GraphicsMode()) return;
    const std::uint16_t columns = machine_.Peek16(kDataSegment, kColumns);
    // Two bytes a cell: page 1, row 2, column 5 is 1000h + 165 x 2 = 114Ah.
    const std::uint16_t offset = std::uint16_t(PageOffset(page) + (row * columns + column) * 2);
    machine_.Poke8(vga.TextSegment(), offset, character);
}

void Bios::Scroll() {
    Vga& vga = machine_.vga;
    if (vga.GraphicsMode()) {
        // Eight pixel rows make one character row.
        constexpr std::size_t kRow = 320 * 8;
        auto screen = machine_.memory.Bytes(Vga::kGraphicsSegment, 0, 64000);
        // The ranges overlap; a forward copy works because the destination lies before the source.
        std::copy(screen.begin() + kRow, screen.end(), screen.begin());
        std::fill(screen.end() - kRow, screen.end(), std::uint8_t{0});
        return;
    }
    const std::uint8_t page = machine_.Peek8(kDataSegment, kActivePage) & 7;
    const std::size_t columns = machine_.Peek16(kDataSegment, kColumns) & 0xFF;
    const std::size_t rows = std::size_t(machine_.Peek8(kDataSegment, kRowsMinusOne)) + 1;
    const std::size_t rowBytes = columns * 2;
    // Covers only the visible rows of the active page, 4000 bytes for 80 x 25, so other pages stay
    // untouched.
    auto screen = machine_.memory.Bytes(vga.TextSegment(), PageOffset(page), rows * rowBytes);
    std::copy(screen.begin() + std::ptrdiff_t(rowBytes), screen.end(), screen.begin());
    for (std::size_t i = screen.size() - rowBytes; i < screen.size(); i += 2) {
        screen[i] = 0x20;
        screen[i + 1] = kTextAttribute;
    }
}

void Bios::Beep() {
    // Selects timer channel 2 as a square wave, loaded low byte first, then high. The pitch is set
    // before the speaker is switched on.
    machine_.Out(Pit::kControlPort, 0xB6);
    machine_.Out(Pit::kChannel2Port, std::uint8_t(kBeepCount & 0xFF));
    machine_.Out(Pit::kChannel2Port, std::uint8_t(kBeepCount >> 8));
    const std::uint8_t saved = machine_.In(SystemPort::kPort);
    machine_.Out(SystemPort::kPort, std::uint8_t(saved | 0x03));  // gate and speaker on
    WaitMicroseconds(kBeepMicroseconds);
    machine_.Out(SystemPort::kPort, std::uint8_t(saved & ~0x03));
}

// The mode comes back without the keep-memory bit, since the mode set stored it stripped.
Bios::VideoModeInfo Bios::GetVideoMode() {
    const std::uint8_t mode = machine_.Peek8(kDataSegment, kVideoMode);
    const std::uint8_t columns = machine_.Peek8(kDataSegment, kColumns);
    const std::uint8_t page = machine_.Peek8(kDataSegment, kActivePage);
    return {mode, columns, page};
}

}  // namespace pc
