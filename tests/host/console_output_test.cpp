/*
 * Pins how a DOS text screen becomes terminal output. Most tests lay characters and attributes
 * into a blank screen by hand, then compare the exact string for a given cursor row and the colour
 * and ASCII options; the last one writes through the BIOS of a whole machine. The plain capture is
 * checked beside it, since it keeps the full grid where console output trims.
 */
#include "host/output/console_output.h"

#include <gtest/gtest.h>

#include "host/output/text_capture.h"

namespace host {
namespace {

TextScreen BlankScreen() {
    TextScreen screen;
    screen.cells.assign(std::size_t(screen.rows * screen.columns), TextCell{0x20, 0x07});
    return screen;
}

// Cells are filled in one run from the start position, so text longer than the row goes on in the
// next; the caller keeps it within the screen.
void Write(TextScreen& screen, int row, int column, const std::string& text, std::uint8_t attribute = 0x07) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        screen.cells[std::size_t(row * screen.columns + column) + i] = {std::uint8_t(text[i]), attribute};
    }
}

bool HasRawControlBytes(const std::string& text, bool allowEscape) {
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // codes without this cast.
        const auto byte = std::uint8_t(c);
        if (byte == '\n') continue;
        if (byte == 0x1B && allowEscape) continue;
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

TEST(TextCapture, OneLinePerRowTrailingBlanksKept) {
    TextScreen screen = BlankScreen();
    Write(screen, 0, 0, "Hi\x01");
    const std::string text = TextCapture(screen);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text closed by a newline counts as a line, so finding 25 also shows that the last row
    // ends in one.
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
        lines.push_back(text.substr(start, at - start));
    }
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "Hi\u263A" + std::string(77, ' '));
    EXPECT_EQ(lines[24], std::string(80, ' '));
}

TEST(ConsoleOutput, TrimsAndStopsWhereDosGoesOn) {
    TextScreen screen = BlankScreen();
    Write(screen, 0, 0, "C:\\>korvan2   ");
    Write(screen, 2, 4, "Bye\xFE");
    // Cursor on the blank row 3: rows 0-2 print, the blank rows after it not.
    EXPECT_EQ(ConsoleText(screen, 3, {}), "C:\\>korvan2\n\n    Bye\u25A0\n");
    // Cursor further down: the blank rows before it print, so the prompt lands there.
    EXPECT_EQ(ConsoleText(screen, 5, {}), "C:\\>korvan2\n\n    Bye\u25A0\n\n\n");
    // Cursor above text: everything up to the last written row prints.
    EXPECT_EQ(ConsoleText(screen, 1, {}), "C:\\>korvan2\n\n    Bye\u25A0\n");
    // With nothing written and the cursor on row 0, no row is left to print.
    EXPECT_EQ(ConsoleText(BlankScreen(), 0, {}), "");
}

TEST(ConsoleOutput, NeverARawControlByte) {
    TextScreen screen = BlankScreen();
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls.push_back(char(c));
    controls.push_back('\x7F');
    Write(screen, 0, 0, controls, 0x4E);
    for (const bool colour : {false, true}) {
        for (const bool ascii : {false, true}) {
            const std::string out = ConsoleText(screen, 1, {colour, ascii});
            EXPECT_FALSE(HasRawControlBytes(out, colour)) << colour << ascii;
            // Escape bytes must appear exactly when colour is on, whatever the ASCII option says.
            EXPECT_EQ(out.find('\x1B') != std::string::npos, colour);
        }
    }
    EXPECT_FALSE(HasRawControlBytes(TextCapture(screen), false));
}

TEST(ConsoleOutput, ColoursAsAnsiOnlyWhenAsked) {
    TextScreen screen = BlankScreen();
    Write(screen, 0, 0, "AB", 0x1F);  // bright white on blue
    Write(screen, 0, 2, "C", 0x8C);   // blinking bright red on black
    const std::string coloured = ConsoleText(screen, 1, {true, false});
    // DOS and ANSI number red and blue the other way round: background 1 of 0x1F becomes 44, and
    // foreground 0xC of 0x8C becomes 91.
    EXPECT_EQ(coloured, "\x1b[0;97;44mAB\x1b[0;91;40;5mC\x1b[0m\n");
    EXPECT_EQ(ConsoleText(screen, 1, {false, false}), "ABC\n");
    // Blink off: bit 7 is a bright background.
    screen.blinkEnabled = false;
    // Without blinking, the high four bits of 0x8C are background 8, hence 100 and no 5.
    EXPECT_EQ(ConsoleText(screen, 1, {true, false}), "\x1b[0;97;44mAB\x1b[0;91;100mC\x1b[0m\n");
}

TEST(ConsoleOutput, ColouredBlanksAreKeptInColour) {
    TextScreen screen = BlankScreen();
    Write(screen, 0, 0, "X   ", 0x17);
    // Blanks on blue are visible, so they stay; the default blanks after them are trimmed.
    EXPECT_EQ(ConsoleText(screen, 1, {true, false}), "\x1b[0;37;44mX   \x1b[0m\n");
    EXPECT_EQ(ConsoleText(screen, 1, {false, false}), "X\n");
}

TEST(ConsoleOutput, MachineScreenWithTheBiosCursor) {
    pc::Machine machine;
    for (const char c : std::string("Hello\r\nDOS")) machine.bios.TeletypeOutput(std::uint8_t(c));
    // The closing return and line feed leave the cursor on blank row 2, which does not print.
    machine.bios.TeletypeOutput('\r');
    machine.bios.TeletypeOutput('\n');
    EXPECT_EQ(ConsoleTextOf(machine, {}), "Hello\nDOS\n");
    // Mode 0x13 is a graphics mode, so there is no text to print.
    machine.bios.SetVideoMode(0x13);
    EXPECT_EQ(ConsoleTextOf(machine, {}), "");
}

}  // namespace
}  // namespace host
