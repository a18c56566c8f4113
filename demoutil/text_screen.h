// Text-screen transitions: the character cell of the text mode squeezed and
// unfolded through CRT controller register 9 (maximum scan line).
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace demoutil {

class TextScreen {
public:
    // The colour adapter's CRT controller, as the program assumes.
    static constexpr std::uint16_t kCrtcIndexPort = pc::Vga::kColourCrtcPort;
    static constexpr std::uint16_t kCrtcDataPort = pc::Vga::kColourCrtcPort + 1;
    static constexpr std::uint8_t kMaximumScanLine = 0x09;

    explicit TextScreen(pc::Machine& machine) : machine_(machine) {}

    // Shrinks the cells from their height down to two scan lines, one step
    // and one Pause at a time.
    void CollapseTextScreen();
    // Sets two-scan-line cells at once (after a mode set, before printing).
    void SquashTextScreen();
    // Grows the cells back to the height saved by the last collapse or squash.
    void UnfoldTextScreen();

    // The saved cell height: bits 0-4 and bits 5-7 of register 9.
    std::uint8_t savedMaximumScanLine = 0;
    std::uint8_t savedUpperBits = 0;

private:
    void ReadCellHeight();
    void WriteMaximumScanLine(std::uint8_t value);

    pc::Machine& machine_;
};

}  // namespace demoutil
