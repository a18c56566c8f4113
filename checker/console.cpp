/*
 * Turns 1-based cursor positions, tones and waits into BIOS calls and port writes on the emulated
 * machine.
 */
#include "checker/console.h"

namespace checker {

void Console::MoveCursor(std::uint8_t column, std::uint8_t row) {
    machine_.bios.SetCursorPosition(0, std::uint8_t(row - 1), std::uint8_t(column - 1));
}

void Console::SoundTone(std::uint16_t hertz) {
    // Below 19 Hz the divisor would not fit the counter: the lowest tone then.
    const std::uint32_t divisor = hertz > 18 ? std::uint32_t(pc::kPitHz / hertz) : 0xFFFFu;
    machine_.Out(kTimerControlPort, kTimer2SquareWave);
    // The control byte announced low byte, then high byte: with a 1193182 Hz clock, 500 Hz gives
    // 2386 (0952h), sent as 52h and 09h.
    machine_.Out(kTimer2Port, std::uint8_t(divisor));
    machine_.Out(kTimer2Port, std::uint8_t(divisor >> 8));
    // Reading the port first keeps its other bits as they were.
    machine_.Out(kSystemPort, std::uint8_t(machine_.In(kSystemPort) | kSpeakerBits));
}

void Console::SilenceSpeaker() { machine_.Out(kSystemPort, std::uint8_t(machine_.In(kSystemPort) & ~kSpeakerBits)); }

void Console::DelayMilliseconds(std::uint16_t milliseconds) {
    machine_.bios.WaitMicroseconds(std::uint32_t(milliseconds) * 1000u);
}

}  // namespace checker
