/*
 * Turns a text screen into one string of lines for a terminal; printing it is left to the caller.
 * ConsoleTextOf reads the screen and the cursor row from the machine and hands both to
 * ConsoleText. That first settles which row is the last to print, then writes each row up to its
 * last cell that shows something. The colour flag matters twice: it adds the escape sequences, and
 * it makes a blank on a coloured background count as something to show.
 */
#include "host/output/console_output.h"

#include <algorithm>

#include "host/output/cp437.h"

namespace host {
namespace {

// A cell that shows nothing: a blank character on the black background (in
// plain text the background does not show at all).
bool Empty(const TextScreen& screen, TextCell cell, bool colour) {
    if (!Cp437IsBlank(cell.character)) return false;
    if (!colour) return true;
    // With blinking enabled, bit 7 of the attribute means blink and only three bits are
    // background: a blank with 80h is then empty. With it disabled the same 80h is background 8,
    // so the cell is kept.
    const int background = screen.blinkEnabled ? (cell.attribute >> 4) & 0x07 : cell.attribute >> 4;
    return background == 0;
}

int UsedColumns(const TextScreen& screen, int row, bool colour) {
    int used = screen.columns;
    while (used > 0 && Empty(screen, screen.At(row, used - 1), colour)) --used;
    return used;
}

std::string Sgr(const TextScreen& screen, std::uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    int background = attribute >> 4;
    const bool blink = screen.blinkEnabled && (attribute & 0x80);
    if (screen.blinkEnabled) background &= 0x07;
    std::string sgr = "\x1b[0;";
    // Attribute 1Eh gives foreground 14, bright, so 90 + 3, and background 1, so 40 + 4: the
    // sequence is 0;93;44. The leading 0 clears what the previous cell set, blink above all.
    sgr += std::to_string((foreground & 8 ? 90 : 30) + AnsiColourOf(foreground));
    sgr += ';';
    sgr += std::to_string((background & 8 ? 100 : 40) + AnsiColourOf(background));
    if (blink) sgr += ";5";
    sgr += 'm';
    return sgr;
}

void AppendCell(std::string& out, std::uint8_t character, bool ascii) {
    if (ascii) {
        out.push_back(Cp437ToAscii(character));
    } else {
        AppendUtf8(out, Cp437ToUnicode(character));
    }
}

}  // namespace

std::string ConsoleText(const TextScreen& screen, int cursorRow, ConsoleStyle style) {
    // With the cursor on row 5 this starts at 4, and text on row 10 raises it to 10. Cursor row 0
    // on a blank screen leaves -1, so the result is empty.
    int last = std::min(cursorRow, screen.rows) - 1;  // rows before the cursor's always print
    for (int row = std::max(0, cursorRow); row < screen.rows; ++row) {
        if (UsedColumns(screen, row, style.colour) > 0) last = row;
    }
    std::string out;
    for (int row = 0; row <= last; ++row) {
        const int used = UsedColumns(screen, row, style.colour);
        // No attribute byte equals -1, so the first cell writes its colours. A row that writes
        // none keeps -1 and needs no reset.
        int attribute = -1;
        for (int column = 0; column < used; ++column) {
            const TextCell cell = screen.At(row, column);
            if (style.colour && cell.attribute != attribute) {
                attribute = cell.attribute;
                out += Sgr(screen, cell.attribute);
            }
            AppendCell(out, cell.character, style.ascii);
        }
        // The reset comes before the newline, so a background colour does not run on into the next
        // line.
        if (style.colour && attribute >= 0) out += "\x1b[0m";
        out.push_back('\n');
    }
    return out;
}

std::string ConsoleTextOf(const pc::Machine& machine, ConsoleStyle style) {
    if (machine.vga.GraphicsMode()) return {};
    const TextScreen screen = ReadTextScreen(machine.vga, machine.memory);
    // The BIOS keeps two bytes per page from 50h, column then row: page 0 has its row at 51h, page
    // 1 at 53h. The mask keeps the page within the eight entries.
    const std::uint8_t page = machine.memory.Read8(pc::Bios::kDataSegment, 0x62) & 7;
    const int row = machine.memory.Read8(pc::Bios::kDataSegment, std::uint16_t(0x51 + page * 2));
    return ConsoleText(screen, row, style);
}

}  // namespace host
