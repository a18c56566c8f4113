// The checker's text-screen unit: strings, blank areas and shadowed panels
// written straight into text video memory with one attribute, the whole
// screen saved and restored, the hardware cursor, two keyboard-buffer tests,
// the chime of a good check and the closing screen.
//
// Coordinates are 1-based: column 1 to 80, row 1 to 25.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "checker/console.h"
#include "pc/machine.h"

namespace checker {

class ScreenUnit {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;
    static constexpr std::uint16_t kRowBytes = 160;
    static constexpr std::uint16_t kScreenBytes = 4000;
    static constexpr std::uint16_t kColourSegment = 0xB800;
    static constexpr std::uint16_t kMonoSegment = 0xB000;
    static constexpr std::uint8_t kMonoMode = 0x07;
    static constexpr std::uint8_t kColourTextMode = 0x03;
    static constexpr std::uint8_t kShadowAttribute = 0x08;
    static constexpr std::uint8_t kTitleForeground = 0x0E;
    static constexpr std::uint8_t kCursorOff = 0x20;  // cursor start line bit 5
    static constexpr std::uint8_t kStartAttribute = 0x07;

    ScreenUnit(pc::Machine& machine, Console& console) : machine_(machine), console_(console) {}

    void InitScreenUnit();
    void WriteAt(std::uint8_t column, std::uint8_t row, std::string_view text);
    void ClearArea(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2);
    std::string ReadScreenText(std::uint8_t column, std::uint8_t row, std::uint8_t count);
    static std::uint8_t MakeAttr(std::uint8_t foreground, std::uint8_t background) {
        return std::uint8_t((16 * background + foreground) & 0x7F);
    }
    void SetCursorVisible(bool visible);
    // `buffer`: kScreenBytes of the program's memory.
    void SaveScreen(pc::FarPtr buffer);
    void RestoreScreen(pc::FarPtr buffer);
    void FillScreen(std::uint8_t character, std::uint8_t attribute);
    void DrawPanel(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, std::string_view title);
    void FlushKeys();
    bool KeyWaiting();
    void PlayChime();
    // Leaves the closing panel on a fresh screen, the cursor below it, and
    // ends the program with `exitCode`.
    [[noreturn]] void ClosingScreen(std::string_view title, std::string_view author, std::string_view year,
                                    std::uint8_t exitCode);

    std::uint16_t videoSeg = kColourSegment;
    std::array<std::uint16_t, kRows> textRowOffset{};
    std::uint8_t currentAttr = kStartAttribute;

private:
    std::uint16_t CellOffset(std::uint8_t column, std::uint8_t row) const {
        return std::uint16_t(textRowOffset[std::size_t(row - 1) % kRows] + 2 * (column - 1));
    }

    pc::Machine& machine_;
    Console& console_;
};

}  // namespace checker
