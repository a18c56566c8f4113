// The checker's console services: what a text-mode console library gives a
// program beside its own screen writes. The cursor position and the console
// attribute through the BIOS, a tone on the PC speaker from timer channel 2
// and port 61h, a wait in milliseconds, silence.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace checker {

class Console {
public:
    static constexpr std::uint16_t kTimerControlPort = 0x43;
    static constexpr std::uint16_t kTimer2Port = 0x42;
    static constexpr std::uint16_t kSystemPort = 0x61;
    // Channel 2, low then high byte, mode 3 (square wave), binary.
    static constexpr std::uint8_t kTimer2SquareWave = 0xB6;
    static constexpr std::uint8_t kSpeakerBits = 0x03;  // timer 2 gate and speaker data
    static constexpr std::uint8_t kDefaultAttribute = 0x07;

    explicit Console(pc::Machine& machine) : machine_(machine) {}

    // 1-based column and row, as the screen unit counts them.
    void MoveCursor(std::uint8_t column, std::uint8_t row);
    // The attribute the console's own output would use from now on.
    void SetTextAttribute(std::uint8_t attribute) { textAttribute = attribute; }
    // A square wave of `hertz` on the speaker until SilenceSpeaker.
    void SoundTone(std::uint16_t hertz);
    void SilenceSpeaker();
    void DelayMilliseconds(std::uint16_t milliseconds);

    std::uint8_t textAttribute = kDefaultAttribute;

private:
    pc::Machine& machine_;
};

}  // namespace checker
