// What the terminal front end puts on the terminal, as cells: a glyph on a
// background in one of three colour depths, written as escape sequences
// only where a cell differs from what the terminal already shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/output/vga_render.h"

namespace host {

// How many colours the terminal takes.
enum class TerminalColours {
    Ansi16,      // the terminal's own 16 (SGR 30-37, 90-97)
    Palette256,  // xterm's 256: the 240 fixed ones are used (16-255)
    Direct,      // 24-bit (SGR 38;2;r;g;b)
};

// 0xRRGGBB, or the terminal's default colour.
using TerminalColour24 = std::int32_t;
inline constexpr TerminalColour24 kDefaultColour = -1;
constexpr TerminalColour24 PackRgb(RgbImage::Rgb rgb) { return rgb[0] << 16 | rgb[1] << 8 | rgb[2]; }

// The nearest of xterm's 240 fixed colours (the 6x6x6 cube and the greys;
// the first 16 are the user's to change and are left out).
int NearestOf256(TerminalColour24 rgb);
// The nearest of the VGA's 16 standard colours, as the ANSI colour number.
int NearestOf16(TerminalColour24 rgb);
// SGR parameters (without ESC [ and m) for a foreground or background.
void AppendColourParameters(std::string& out, bool background, TerminalColour24 colour, TerminalColours colours);

struct TerminalCell {
    char32_t glyph = U' ';
    TerminalColour24 foreground = kDefaultColour;
    TerminalColour24 background = kDefaultColour;
    friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// A text cell as the terminal shows it: the attribute's colours as the
// VGA's attribute palette and DAC hold them, code page 437 as Unicode (or
// ASCII stand-ins). A blank or a full block is a space on its colour, so no
// glyph edge shows between rows; in the blink's off phase only the
// background shows.
TerminalCell TextCellOnTerminal(const pc::Vga& vga, const TextCell& source, bool blinkEnabled, bool blinkOn,
                                bool ascii);

// The wanted cells and those last written; Flush writes the difference.
class TerminalScreen {
public:
    struct CursorStrings {
        std::string hide;    // civis
        std::string normal;  // cnorm
        std::string block;   // cvvis (or cnorm)
    };
    explicit TerminalScreen(TerminalColours colours, CursorStrings cursor = {})
        : colours_(colours), cursor_(std::move(cursor)) {}

    TerminalColours Colours() const { return colours_; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    // A terminal of another size: everything is written again, on a screen
    // erased first.
    void Resize(int columns, int rows);
    // Blank cells on the default colours everywhere (the terminal too: it
    // is erased on the next Flush, which also removes pictures).
    void EraseAll();
    // Cells outside the screen are ignored.
    void Put(int row, int column, const TerminalCell& cell);
    // Text from `column` on, default colours, cut at the right edge.
    void PutText(int row, int column, const std::string& utf8);
    void ClearRow(int row);
    const TerminalCell& At(int row, int column) const { return wanted_[Index(row, column)]; }
    // The cursor after the next Flush: hidden, normal (underline) or a block.
    enum class Cursor { Hidden, Normal, Block };
    void SetCursor(Cursor cursor, int row = 0, int column = 0);
    // Something else (a picture) was written: the cursor's place and the
    // attributes are no longer known.
    void Disturbed();

    // The escape sequences that bring the terminal to the wanted cells;
    // empty when nothing changed.
    std::string Flush();

private:
    std::size_t Index(int row, int column) const {
        return std::size_t(row) * std::size_t(columns_) + std::size_t(column);
    }
    void MoveTo(std::string& out, int row, int column);
    void SetColours(std::string& out, const TerminalCell& cell);

    TerminalColours colours_;
    CursorStrings cursor_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<TerminalCell> wanted_;
    std::vector<TerminalCell> written_;
    std::vector<bool> known_;  // written_ holds what the terminal shows
    bool erase_ = true;
    bool attributesKnown_ = false;
    TerminalColour24 foreground_ = kDefaultColour;
    TerminalColour24 background_ = kDefaultColour;
    int row_ = -1;  // where the terminal's cursor is, -1 unknown
    int column_ = -1;
    Cursor wantedCursor_ = Cursor::Hidden;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    int shownCursor_ = -1;  // Cursor as int, -1 unknown
};

}  // namespace host
