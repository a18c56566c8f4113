// The palette buffer, the vertical-retrace wait that paces every frame loop,
// and the routines that load, blank, fade and rotate the VGA DAC.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"

namespace demoutil {

using PaletteBytes = std::array<std::uint8_t, 768>;  // 256 x red, green, blue (0..63)

class Palette {
public:
    explicit Palette(pc::Machine& machine) : machine_(machine) {}

    // Returns at the start of the next vertical retrace.
    void WaitRetrace();
    // WaitRetrace, then all 256 entries from CurrentPalette.
    void SetPalette();
    // All 256 entries black at once, without waiting.
    void BlankPalette();
    // One entry to (0, 0, blue); no wait.
    void SetFlashEntry(std::uint8_t entry, std::uint8_t blue);
    // Entries first..first+count-1 move up by one, the last wraps to `first`
    // and also passes to first+count. Needs first + count <= 255 and a count
    // of at least 1; anything else leaves the DAC alone.
    void CyclePalette(std::uint16_t first, std::uint16_t count);
    // The DAC's present colours down to black, one step per retrace.
    void FadeOut();

    // The program's variables, under the names its design gives them.
    PaletteBytes CurrentPalette{};
    std::array<PaletteBytes, 2> PaletteWork{};
    // The arguments of SetFlashEntry, as the routine keeps them.
    std::uint8_t flashEntry = 0;
    std::uint8_t flashBlue = 0;

private:
    void ReadDac(PaletteBytes& into);
    void WriteDac(const PaletteBytes& from);

    pc::Machine& machine_;
};

}  // namespace demoutil
