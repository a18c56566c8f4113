#include "demoutil/text_screen.h"

#include "demoutil/pause.h"

namespace demoutil {

void TextScreen::ReadCellHeight() {
    machine_.Out(kCrtcIndexPort, kMaximumScanLine);
    std::uint8_t value = machine_.In(kCrtcDataPort);
    savedMaximumScanLine = std::uint8_t(value & 0x1F);
    savedUpperBits = std::uint8_t(value & 0xE0);
}

// Index and value in one 16-bit output, so the register is never left
// selected with a stale value in between.
void TextScreen::WriteMaximumScanLine(std::uint8_t value) {
    std::uint8_t registerValue = std::uint8_t(savedUpperBits | (value & 0x1F));
    machine_.OutWord(kCrtcIndexPort, std::uint16_t(kMaximumScanLine | registerValue << 8));
}

void TextScreen::CollapseTextScreen() {
    ReadCellHeight();
    for (std::uint8_t i = 0; i < savedMaximumScanLine; ++i) {
        WriteMaximumScanLine(std::uint8_t(savedMaximumScanLine - i));
        Pause(machine_);
    }
}

void TextScreen::SquashTextScreen() {
    ReadCellHeight();
    WriteMaximumScanLine(1);
}

void TextScreen::UnfoldTextScreen() {
    for (std::uint8_t i = 1; i <= savedMaximumScanLine; ++i) {
        WriteMaximumScanLine(i);
        Pause(machine_);
    }
}

}  // namespace demoutil
