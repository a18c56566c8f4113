#include "demoutil/keyboard.h"

namespace demoutil {

Keyboard::Keyboard(pc::Machine& machine, pc::FarPtr handlerAddress)
    : machine_(machine), handlerAddress_(handlerAddress) {
    machine_.InstallRoutine(handlerAddress_, [this] { KeyboardHandler(); });
}

Keyboard::~Keyboard() { machine_.RemoveRoutine(handlerAddress_); }

void Keyboard::KeyboardHandler() {
    std::uint8_t code = machine_.In(pc::KeyboardController::kDataPort);
    if (code == kEscPressed) {
        // The BIOS reads the port again itself, stores the key and
        // acknowledges keyboard and interrupt controller.
        machine_.CallRoutine(savedVector);
        return;
    }
    // Drop the code: acknowledge the keyboard with a pulse on bit 7 and put
    // the port back as it was, so the speaker bits keep their state.
    std::uint8_t system = machine_.In(pc::SystemPort::kPort);
    machine_.Out(pc::SystemPort::kPort, std::uint8_t(system | pc::SystemPort::kKeyboardAck));
    machine_.Out(pc::SystemPort::kPort, system);
    machine_.Out(pc::Pic::kCommandPort, pc::Pic::kNonSpecificEoi);
}

void Keyboard::InstallKeyboardHandler() {
    KeyboardHandlerInstalled = 1;
    machine_.DisableInterrupts();
    savedVector = machine_.ReadVector(kKeyboardVector);
    machine_.WriteVector(kKeyboardVector, handlerAddress_);
    machine_.EnableInterrupts();
}

void Keyboard::RemoveKeyboardHandler() {
    if (KeyboardHandlerInstalled != 1) return;
    KeyboardHandlerInstalled = 0;
    machine_.DisableInterrupts();
    machine_.WriteVector(kKeyboardVector, savedVector);
    machine_.EnableInterrupts();
}

std::uint16_t Keyboard::NoKeyWaiting() {
    std::uint16_t head = machine_.Peek16(pc::Bios::kDataSegment, pc::Bios::kBufferHead);
    std::uint16_t tail = machine_.Peek16(pc::Bios::kDataSegment, pc::Bios::kBufferTail);
    return head == tail ? 1 : 0;
}

void Keyboard::FlushKeyBuffer() {
    std::uint16_t head = machine_.Peek16(pc::Bios::kDataSegment, pc::Bios::kBufferHead);
    machine_.Poke16(pc::Bios::kDataSegment, pc::Bios::kBufferTail, head);
}

}  // namespace demoutil
