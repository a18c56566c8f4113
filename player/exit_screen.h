// The framed page with the product name and the makers' contacts that the
// player leaves on the DOS screen when it ends.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace player {

// The page as one DOS string: 21 lines and an empty one, each ended by LF
// then CR, so the cursor ends at row 23, column 1 of a cleared screen.
const std::string& ExitScreenText();

class ExitScreen {
public:
    static constexpr std::uint16_t kTextSegment = 0xB800;
    static constexpr std::uint8_t kFrameAttribute = 0x09;    // bright blue on black
    static constexpr std::uint8_t kContactAttribute = 0x03;  // cyan on black

    // `text`: where ExitScreenText lies in the program's memory.
    ExitScreen(pc::Machine& machine, pc::FarPtr text) : machine_(machine), text_(text) {}

    // Prints the page and colours its rows.
    void ShowExitScreen();
    // Stores `attribute` into all 80 cells of text row `row` (1..25).
    void SetRowColour(int row, std::uint8_t attribute);

private:
    pc::Machine& machine_;
    pc::FarPtr text_;
};

}  // namespace player
