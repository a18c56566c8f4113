/*
 * Composes the closing page as one DOS string and, separately, shows it on the text screen. Small
 * helpers return line pieces by value, and BuildExitScreenText joins them into 21 rows at fixed
 * columns. ShowExitScreen prints from the address given to the constructor, then recolours rows by
 * number, so the text's row order and the two row lists must change together.
 */
#include "player/exit_screen.h"

#include <array>
#include <string_view>

namespace player {
namespace {

// Code page 437 single-line box characters.
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4', kVertical = '\xB3', kLeftTee = '\xC3', kRightTee = '\xB4';

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

std::string Rule(char left, std::size_t length, char right) {
    return std::string(1, left) + std::string(length, kHorizontal) + std::string(1, right);
}

// Pads `left` to `column` (1-based) and puts `right` there.
std::string Columns(const std::string& left, std::size_t column, const std::string& right) {
    std::string line = left;
    // `column` must be at least 1. A 21-character left part with column 42 gets 41 - 21 = 20
    // blanks; one already past the column gets none and pushes `right` further along.
    if (line.size() < column - 1) line += Blanks(column - 1 - line.size());
    return line + right;
}

// The title must be 17 characters, the length Rule gets for these boxes, or the right edges would
// not line up.
std::string Heading(std::string_view title) { return std::string(1, kVertical) + std::string(title) + kVertical; }

// A bulletin board entry: its name padded to 11 columns, ": ", its number.
std::string Board(std::string_view name, std::string_view number) {
    std::string entry(name);
    // A name may have at most 11 characters: the subtraction is unsigned, so a longer one would
    // ask for a huge count.
    entry += Blanks(11 - name.size());
    return entry + ": " + std::string(number);
}

// The contacts are ours and fictional: 555 numbers, a made-up network and
// an address in no real place.
std::string BuildExitScreenText() {
    const std::string box = Rule(kTopLeft, 17, kTopRight);
    const std::string boxEnd = Rule(kBottomLeft, 17, kBottomRight);
    const std::array<std::string, 21> rows = {
        Blanks(19) + Rule(kTopLeft, 38, kTopRight),
        Columns(Columns(Blanks(19) + kLeftTee + kHorizontal + "=", 35, "Korvan II"), 57,
                std::string("=") + kHorizontal + kRightTee),
        Blanks(19) + Rule(kBottomLeft, 38, kBottomRight),
        "",
        "If you wish to contact us, we can be reached via:",
        "",
        Columns(box, 40, box),
        Columns(Heading(" FIDONET/TOPNET: "), 40, Heading(" SUPPORT BBS'S:  ")),
        Columns(boxEnd, 40, boxEnd),
        Columns("  Fidonet 9:555/101.7", 42, Board("Nebula Reef", "(555) 555-0142")),
        Columns("  TopNet  77:555/20", 42, Board("Cold Harbor", "(555) 555-0177")),
        Columns("", 42, Board("Iron Lagoon", "(555) 555-0193")),
        Columns(box, 40, box),
        Columns(Heading(" SNAILMAIL:      "), 40, Heading(" VOICE:          ")),
        Columns(boxEnd, 40, boxEnd),
        Columns("  The Korvan Crew", 42, "(555) 555-0123"),
        Columns("  Post Box 555", 42, "Evenings only, no calls after 10!"),
        "  12 Nebula Lane",
        "  Starfall Bay 00555",
        "  Outer Rim",
        "  Far Away Galaxy",
    };
    std::string text;
    for (const std::string& row : rows) text += row + "\n\r";
    // DOS stops printing at the first "$", so no row may contain one.
    text += "\n\r$";  // the empty row 22
    return text;
}

}  // namespace

const std::string& ExitScreenText() {
    static const std::string text = BuildExitScreenText();
    return text;
}

void ExitScreen::SetRowColour(int row, std::uint8_t attribute) {
    if (row < 1 || row > 25) return;
    for (int column = 1; column <= 80; ++column) {
        // Each cell is a character byte, then its attribute: row 2, column 3 is at 160 + 4 = 164,
        // its attribute at 165.
        std::uint16_t cell = std::uint16_t((row - 1) * 160 + 2 * (column - 1));
        machine_.memory.Write8(kTextSegment, std::uint16_t(cell + 1), attribute);
    }
}

void ExitScreen::ShowExitScreen() {
    machine_.dos.PrintString(text_);
    // These numbers fit only if printing began at row 1 and nothing scrolled. Rows 4 and 6 are
    // empty and keep their attributes.
    for (int row : {1, 2, 3, 7, 8, 9, 13, 14, 15}) SetRowColour(row, kFrameAttribute);
    for (int row : {5, 10, 11, 12, 16, 17, 18, 19, 20, 21}) SetRowColour(row, kContactAttribute);
}

}  // namespace player
