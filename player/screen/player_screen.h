// The player screen: the built-in picture, the four voice boxes that flash
// blue when their voice changes pitch, and the colour band's cycling.
#pragma once

#include <array>
#include <cstdint>

#include "demoutil/palette.h"
#include "engine/engine.h"
#include "pc/machine.h"

namespace player {

class PlayerScreen {
public:
    static constexpr std::uint8_t kFirstFlashEntry = 252;
    static constexpr std::uint16_t kBandFirstEntry = 117;
    static constexpr std::uint16_t kBandCount = 10;
    static constexpr std::uint8_t kScopeColour = 1;  // white
    // The DAC takes six bits: a level of 64 would wrap to black.
    static constexpr std::uint8_t kBrightestBlue = 63;

    // `screenBufferSegment` is the program's own variable, set at start-up.
    PlayerScreen(pc::Machine& machine, engine::Engine& engine, demoutil::Palette& palette,
                 const std::uint16_t& screenBufferSegment)
        : machine_(machine), engine_(engine), palette_(palette), screenBufferSegment_(screenBufferSegment) {}

    // Picture to the screen, palette loaded, screen copied into the buffer.
    void ShowBuiltInPicture();
    // One frame of the voice boxes; contains one WaitRetrace.
    void UpdateChannelFlashes();
    // The loop body of file-play mode: the boxes, then the band's cycling.
    void FilePlayFrame();

    // The program's variable, under the name its design gives it.
    std::array<std::uint8_t, 4> ChannelFlash{};
    std::array<std::uint16_t, 4> lastStep{};

private:
    pc::Machine& machine_;
    engine::Engine& engine_;
    demoutil::Palette& palette_;
    const std::uint16_t& screenBufferSegment_;
};

}  // namespace player
