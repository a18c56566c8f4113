// The keyboard handler that lets only Esc through to the BIOS while the
// graphics show runs, and the polling of the BIOS keyboard buffer.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace demoutil {

class Keyboard {
public:
    static constexpr std::uint8_t kKeyboardVector = 0x09;
    static constexpr std::uint8_t kEscPressed = 0x01;

    // `handlerAddress`: where KeyboardHandler lives in the program's code.
    Keyboard(pc::Machine& machine, pc::FarPtr handlerAddress);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    void InstallKeyboardHandler();
    void RemoveKeyboardHandler();
    // The interrupt 9 routine (entered through the vector).
    void KeyboardHandler();
    // 1 while the BIOS keyboard buffer is empty, 0 when a key waits in it.
    std::uint16_t NoKeyWaiting();
    void FlushKeyBuffer();

    pc::FarPtr HandlerAddress() const { return handlerAddress_; }

    std::uint8_t KeyboardHandlerInstalled = 0;
    pc::FarPtr savedVector{};

private:
    pc::Machine& machine_;
    pc::FarPtr handlerAddress_;
};

}  // namespace demoutil
