/*
 * Turns cells into the escape sequences that show them. Callers fill the wanted cells through Put
 * and its relatives, and Flush compares them with the written cells, moving the cursor and setting
 * colours only where the terminal's tracked state differs. That tracking holds only while nothing
 * else writes to the terminal; after anything else has, Disturbed must be called before the next
 * Flush. Colours stay 24-bit in the cells and are reduced to the terminal's depth only when they
 * are written.
 */
#include "host/frontends/terminal_screen.h"

#include <algorithm>
#include <array>

#include "host/frontends/terminal.h"
#include "host/output/cp437.h"

namespace host {

namespace {

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int Red(TerminalColour24 c) { return (c >> 16) & 0xFF; }
int Green(TerminalColour24 c) { return (c >> 8) & 0xFF; }
int Blue(TerminalColour24 c) { return c & 0xFF; }

// A squared distance, good only for comparing. Its largest value is 9 * 255 * 255 = 585225, far
// inside an int.
int Distance(TerminalColour24 a, int r, int g, int b) {
    const int dr = Red(a) - r;
    const int dg = Green(a) - g;
    const int db = Blue(a) - b;
    // Weighted as the eye sees it, roughly.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// The steps are uneven, so each level is compared. A tie keeps the lower one: 115 lies 20 from
// both 95 and 135 and gives index 1.
int NearestCubeLevel(int value) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
    return best;
}

// The VGA's standard 16 colours in VGA order.
constexpr std::array<TerminalColour24, 16> kVgaColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace

int NearestOf256(TerminalColour24 rgb) {
    // The cube's nearest corner per channel, then the grey ramp's nearest.
    const int r = NearestCubeLevel(Red(rgb));
    const int g = NearestCubeLevel(Green(rgb));
    const int b = NearestCubeLevel(Blue(rgb));
    // The grey ramp wins only when strictly nearer. For 0x555555 (85 each) the cube offers 95 at
    // distance 900, the ramp's level 88 (i = 8) only 81, so the result is 232 + 8 = 240.
    int best = 16 + 36 * r + 6 * g + b;
    int bestDistance = Distance(rgb, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
    for (int i = 0; i < 24; ++i) {
        const int level = 8 + 10 * i;
        const int distance = Distance(rgb, level, level, level);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = 232 + i;
        }
    }
    return best;
}

int NearestOf16(TerminalColour24 rgb) {
    int best = 0;
    int bestDistance = Distance(rgb, 0, 0, 0);
    for (int i = 1; i < 16; ++i) {
        const int distance = Distance(rgb, Red(kVgaColours[i]), Green(kVgaColours[i]), Blue(kVgaColours[i]));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    // `best` counts in VGA order, where blue is 1, while AppendColourParameters needs the ANSI
    // number, where blue is 4; the index must not go out as it stands.
    return TerminalColour(best);
}

void AppendColourParameters(std::string& out, bool background, TerminalColour24 colour, TerminalColours colours) {
    // The default has to be caught first: as -1 it would otherwise be split into channels and come
    // out white.
    if (colour == kDefaultColour) {
        out += background ? "49" : "39";
        return;
    }
    switch (colours) {
        case TerminalColours::Direct:
            out += background ? "48;2;" : "38;2;";
            out +=
                std::to_string(Red(colour)) + ";" + std::to_string(Green(colour)) + ";" + std::to_string(Blue(colour));
            return;
        case TerminalColours::Palette256:
            out += background ? "48;5;" : "38;5;";
            out += std::to_string(NearestOf256(colour));
            return;
        case TerminalColours::Ansi16: {
            const int ansi = NearestOf16(colour);
            // Numbers 0 to 7 start at 30 or 40, the bright ones at 90 or 100: 12 gives 90 + 4 = 94
            // as a foreground and 104 as a background.
            out += std::to_string((ansi < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + (ansi & 7));
            return;
        }
    }
}

TerminalCell TextCellOnTerminal(const pc::Vga& vga, const TextCell& source, bool blinkEnabled, bool blinkOn,
                                bool ascii) {
    const int foreground = source.attribute & 0x0F;
    const bool blinking = blinkEnabled && (source.attribute & 0x80) != 0;
    // The top attribute bit is either blink or background intensity. 0x9E with blink enabled is
    // colour 14 on 1, blinking; with blink disabled it is colour 14 on 9, steady.
    const int background = (source.attribute >> 4) & (blinkEnabled ? 0x07 : 0x0F);
    TerminalCell cell;
    cell.foreground = PackRgb(AttributeColour(vga, foreground));
    cell.background = PackRgb(AttributeColour(vga, background));
    const std::uint8_t code = source.character;
    // In the blink's off phase the VGA shows only the background. Blanks and
    // full blocks are spaces on their colour: no glyph edge, no hairline.
    if ((blinking && !blinkOn) || code == 0x00 || code == 0x20 || code == 0xFF) {
        cell.glyph = U' ';
        cell.foreground = cell.background;
    } else if (code == 0xDB) {
        cell.glyph = U' ';
        cell.background = cell.foreground;
    } else {
        cell.glyph = ascii ? char32_t(static_cast<unsigned char>(Cp437ToAscii(code))) : Cp437ToUnicode(code);
    }
    return cell;
}

void TerminalScreen::Resize(int columns, int rows) {
    columns_ = std::max(columns, 0);
    rows_ = std::max(rows, 0);
    wanted_.assign(std::size_t(columns_) * std::size_t(rows_), TerminalCell{});
    // The copy only gives written_ its new size; the erase on the next Flush settles what it
    // holds.
    written_ = wanted_;
    erase_ = true;
    Disturbed();
}

void TerminalScreen::EraseAll() {
    std::fill(wanted_.begin(), wanted_.end(), TerminalCell{});
    erase_ = true;
}

void TerminalScreen::Put(int row, int column, const TerminalCell& cell) {
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return;
    wanted_[Index(row, column)] = cell;
}

void TerminalScreen::PutText(int row, int column, const std::string& utf8) {
    for (std::size_t i = 0; i < utf8.size() && column < columns_;) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The lead byte keeps its payload bits, 0x1F, 0x0F or 0x07 for one, two or three bytes to
        // follow. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        char32_t glyph = more > 0 ? char32_t(c & (0x3F >> more)) : char32_t(c);
        for (++i; more > 0 && i < utf8.size(); --more, ++i)
            glyph = glyph << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        // Control characters become spaces, since written out they would move the cursor away from
        // where Flush believes it to be.
        Put(row, column++, TerminalCell{glyph < 0x20 ? U' ' : glyph, kDefaultColour, kDefaultColour});
    }
}

void TerminalScreen::ClearRow(int row) {
    for (int column = 0; column < columns_; ++column) Put(row, column, TerminalCell{});
}

void TerminalScreen::SetCursor(Cursor cursor, int row, int column) {
    wantedCursor_ = cursor;
    cursorRow_ = row;
    cursorColumn_ = column;
}

void TerminalScreen::Disturbed() {
    attributesKnown_ = false;
    // No real cell is at -1, so the next MoveTo writes its sequence whatever the target.
    row_ = column_ = -1;
}

void TerminalScreen::MoveTo(std::string& out, int row, int column) {
    if (row == row_ && column == column_) return;
    // The terminal counts rows and columns from 1, the cells from 0.
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    row_ = row;
    column_ = column;
}

void TerminalScreen::SetColours(std::string& out, const TerminalCell& cell) {
    if (attributesKnown_ && cell.foreground == foreground_ && cell.background == background_) return;
    std::string parameters;
    // With unknown attributes a reset comes first, which also clears bold or reverse that someone
    // else left on, and then both colours are written.
    if (!attributesKnown_) parameters = "0;";
    if (!attributesKnown_ || cell.foreground != foreground_) {
        AppendColourParameters(parameters, false, cell.foreground, colours_);
        parameters += ';';
    }
    if (!attributesKnown_ || cell.background != background_) {
        AppendColourParameters(parameters, true, cell.background, colours_);
        parameters += ';';
    }
    // At least one group was added, or the early return would have been taken, so there is a
    // trailing semicolon to remove.
    parameters.pop_back();
    out += "\x1b[" + parameters + "m";
    attributesKnown_ = true;
    foreground_ = cell.foreground;
    background_ = cell.background;
}

std::string TerminalScreen::Flush() {
    std::string out;
    if (erase_) {
        // Erased on the default background: what the written cells now hold.
        SetColours(out, TerminalCell{});
        out += "\x1b[2J";
        std::fill(written_.begin(), written_.end(), TerminalCell{});
        erase_ = false;
    }
    bool wrote = false;
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const std::size_t at = Index(row, column);
            if (wanted_[at] == written_[at]) continue;
            const TerminalCell& cell = wanted_[at];
            if (!wrote && shownCursor_ != int(Cursor::Hidden)) {
                // No cursor flickering over the screen as it is drawn.
                out += cursor_.hide;
                shownCursor_ = int(Cursor::Hidden);
            }
            wrote = true;
            MoveTo(out, row, column);
            SetColours(out, cell);
            AppendUtf8(out, cell.glyph);
            written_[at] = cell;
            // At the right edge the cursor stays put until the next glyph.
            column_ = column + 1 < columns_ ? column + 1 : -1;
            // An unknown place forces a full cursor move before the next glyph; terminals differ
            // in where the cursor is after the last column.
            if (column_ < 0) row_ = -1;
        }
    }
    // A visible cursor goes back to its place after cells were drawn, and also when only its
    // position or shape changed.
    if (wantedCursor_ != Cursor::Hidden &&
        (wrote || row_ != cursorRow_ || column_ != cursorColumn_ || shownCursor_ != int(wantedCursor_))) {
        MoveTo(out, cursorRow_, cursorColumn_);
    }
    if (shownCursor_ != int(wantedCursor_)) {
        out += wantedCursor_ == Cursor::Hidden  ? cursor_.hide
               : wantedCursor_ == Cursor::Block ? cursor_.block
                                                : cursor_.normal;
        shownCursor_ = int(wantedCursor_);
    }
    return out;
}

}  // namespace host
