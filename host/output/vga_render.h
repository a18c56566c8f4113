// What the VGA shows: the picture a person sees on the monitor, built from
// video memory, the CRT controller, the attribute controller and the DAC.
//
// Mode 13h: 320 x 200, one DAC entry per pixel. Text modes: 720 x 400 with
// 9-dot cells (the ninth column repeats the eighth for C0h-DFh, the line
// drawing characters, and is background otherwise), the 8x16 font, the cell
// height from CRTC register 9 (rows = 400 / cell height, read from video
// memory at the start address, so shrinking or growing cells shows more or
// fewer rows), attributes through the attribute palette into the DAC, blink
// and the hardware cursor.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/machine.h"

namespace host {

// An RGB888 image, rows top to bottom, three bytes per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    using Rgb = std::array<std::uint8_t, 3>;
    Rgb Pixel(int x, int y) const {
        const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }
    friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

// A 6-bit DAC value as an 8-bit intensity (63 -> 255, 0 -> 0).
constexpr std::uint8_t DacTo8Bit(std::uint8_t value) {
    value &= 0x3F;
    return std::uint8_t((value << 2) | (value >> 4));
}
RgbImage::Rgb DacColour(const pc::Vga& vga, std::uint8_t index);
// Colour `index` (0-15) of a text attribute nibble: attribute palette, DAC.
RgbImage::Rgb AttributeColour(const pc::Vga& vga, int index);

inline constexpr int kTextWidth = 720;
inline constexpr int kTextHeight = 400;
inline constexpr int kCellWidth = 9;
inline constexpr int kTextColumns = 80;
inline constexpr int kGraphicsWidth = 320;
inline constexpr int kGraphicsHeight = 200;

struct TextCell {
    std::uint8_t character = 0x20;
    std::uint8_t attribute = 0x07;
    friend constexpr bool operator==(TextCell, TextCell) = default;
};

// The text screen as the VGA shows it now.
struct TextScreen {
    int columns = kTextColumns;
    int rows = 25;
    std::vector<TextCell> cells;  // rows * columns, row by row
    // The hardware cursor (CRTC location relative to the start address).
    int cursorRow = 0;
    int cursorColumn = 0;
    bool cursorVisible = true;  // bit 5 of the cursor start register clear, and on screen
    bool blinkEnabled = true;   // attribute bit 7 blinks (else bright background)

    const TextCell& At(int row, int column) const { return cells[std::size_t(row * columns + column)]; }
};

// Rows visible at a cell height (register 9 bits 0-4, scan doubling bit 7).
int VisibleTextRows(const pc::Vga& vga);
TextScreen ReadTextScreen(const pc::Vga& vga, const pc::Memory& memory);

// Blink phases of the VGA: the cursor toggles every 8 frames, blinking
// characters every 16.
constexpr bool CursorBlinkOn(std::uint64_t frame) { return ((frame >> 3) & 1) == 0; }
constexpr bool CharacterBlinkOn(std::uint64_t frame) { return ((frame >> 4) & 1) == 0; }

// The picture at the mode's own resolution; `frame` sets the blink phase.
RgbImage RenderPicture(const pc::Vga& vga, const pc::Memory& memory, std::uint64_t frame);
// The same for the machine's present moment.
RgbImage RenderPicture(const pc::Machine& machine);

// The 8x16 font (row bytes, bit 7 = leftmost dot) of a CP437 code.
std::span<const std::uint8_t, 16> FontGlyph(std::uint8_t code);

}  // namespace host
