#include "demoutil/palette.h"

#include <algorithm>

namespace demoutil {

void Palette::WaitRetrace() {
    // A call made during a retrace waits for the next one: first out of it.
    while (machine_.In(pc::Vga::kColourStatusPort) & pc::Vga::kRetraceBit) {}
    while (!(machine_.In(pc::Vga::kColourStatusPort) & pc::Vga::kRetraceBit)) {}
}

void Palette::ReadDac(PaletteBytes& into) {
    machine_.Out(pc::Vga::kDacReadIndexPort, 0);
    machine_.InString(pc::Vga::kDacDataPort, into.data(), into.size());
}

// Always the whole table from index 0 in one string output, so a new table
// takes effect between two frames.
void Palette::WriteDac(const PaletteBytes& from) {
    machine_.Out(pc::Vga::kDacWriteIndexPort, 0);
    machine_.OutString(pc::Vga::kDacDataPort, from.data(), from.size());
}

void Palette::SetPalette() {
    WaitRetrace();
    WriteDac(CurrentPalette);
}

void Palette::BlankPalette() {
    static constexpr PaletteBytes kBlack{};
    WriteDac(kBlack);
}

void Palette::SetFlashEntry(std::uint8_t entry, std::uint8_t blue) {
    flashEntry = entry;
    flashBlue = blue;
    machine_.Out(pc::Vga::kDacWriteIndexPort, flashEntry);
    machine_.Out(pc::Vga::kDacDataPort, 0);
    machine_.Out(pc::Vga::kDacDataPort, 0);
    machine_.Out(pc::Vga::kDacDataPort, flashBlue);
}

void Palette::CyclePalette(std::uint16_t first, std::uint16_t count) {
    if (count == 0 || first + count > 255) return;
    PaletteBytes& read = PaletteWork[0];
    PaletteBytes& rotated = PaletteWork[1];
    ReadDac(read);
    rotated = read;
    std::size_t last = std::size_t(first + count - 1) * 3;
    std::copy_n(read.begin() + last, 3, rotated.begin() + first * 3);
    // Entry first + count, just past the range, takes the old colour of the
    // range's last entry too.
    std::copy_n(read.begin() + first * 3, 3 * count, rotated.begin() + (first + 1) * 3);
    WaitRetrace();
    WriteDac(rotated);
}

void Palette::FadeOut() {
    PaletteBytes& fading = PaletteWork[0];
    ReadDac(fading);
    bool done = false;
    while (!done) {
        done = true;
        for (std::size_t i = fading.size(); i-- > 0;) {
            if (fading[i] != 0) {
                --fading[i];
                done = false;
            }
        }
        WaitRetrace();
        WriteDac(fading);
    }
}

}  // namespace demoutil
