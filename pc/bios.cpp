// The ROM BIOS: power-on set-up, the timer tick (int 8) and the int 15h
// wait. Video (int 10h) and the keyboard (int 16h and the int 9 handler)
// have files of their own (bios_video.cpp, bios_keyboard.cpp).
//
// Every service goes through the machine's primitives (ports, data-area
// peeks and pokes), so a service takes virtual time and lets interrupts in
// where a real one would; only bulk video memory work (clearing, scrolling)
// and the power-on fill of the tables touch memory directly.
#include "pc/bios.h"

#include <algorithm>

#include "pc/bios_internal.h"
#include "pc/machine.h"

namespace pc {

using namespace bios_detail;

namespace {

constexpr FarPtr kDummyIret{0xFF53, Bios::kRomSegment};
constexpr FarPtr kTimerHandler{0xFEA5, Bios::kRomSegment};
constexpr FarPtr kKeyboardHandler{0xE987, Bios::kRomSegment};

// One day of 18.2 Hz ticks: the count wraps to 0 here and flags midnight.
constexpr std::uint32_t kTicksPerDay = 0x1800B0;

}  // namespace

Bios::Bios(Machine& machine) : machine_(machine), timerHandler_(kTimerHandler), keyboardHandler_(kKeyboardHandler) {}

// --- power on ---------------------------------------------------------------

void Bios::PowerOn() {
    machine_.DisableInterrupts();
    machine_.InstallRoutine(kDummyIret, [] {});
    machine_.InstallRoutine(timerHandler_, [this] { TimerInterrupt(); });
    machine_.InstallRoutine(keyboardHandler_, [this] { KeyboardInterrupt(); });
    for (int n = 0; n < 256; ++n) machine_.memory.WriteFar(0, std::uint16_t(n * 4), kDummyIret);
    machine_.memory.WriteFar(0, 0x08 * 4, timerHandler_);
    machine_.memory.WriteFar(0, 0x09 * 4, keyboardHandler_);
    extendedPrefix_ = false;
    swallowCodes_ = 0;
    FillDataArea();
    SetVideoMode(machine_.vga.GetAdapter() == Adapter::Mono ? 0x07 : 0x03);
    ProgramTimer();
    machine_.EnableInterrupts();
}

void Bios::FillDataArea() {
    Memory& memory = machine_.memory;
    auto area = memory.Bytes(kDataSegment, 0, 0x100);
    std::fill(area.begin(), area.end(), std::uint8_t{0});

    const auto& lpts = machine_.Config().lptBases;
    std::uint16_t printers = 0;
    for (std::size_t i = 0; i < lpts.size() && i < 4; ++i) {
        memory.Write16(kDataSegment, std::uint16_t(kPrinterPorts + 2 * i), lpts[i]);
        if (lpts[i] != 0) ++printers;
    }
    const bool mono = machine_.vga.GetAdapter() == Adapter::Mono;
    // Bits 14-15 printers (at most 3 can be told), 4-5 initial video, 1 coprocessor.
    std::uint16_t equipment = std::uint16_t(std::min<std::uint16_t>(printers, 3) << 14);
    equipment |= mono ? 0x0030 : 0x0020;
    equipment |= 0x0002;
    memory.Write16(kDataSegment, kEquipment, equipment);
    memory.Write16(kDataSegment, kMemorySize, 640);
    memory.Write16(kDataSegment, kBufferHead, kBufferStart);
    memory.Write16(kDataSegment, kBufferTail, kBufferStart);
    memory.Write16(kDataSegment, kBufferStartField, kBufferStart);
    memory.Write16(kDataSegment, kBufferEndField, kBufferEnd);
    memory.Write8(kDataSegment, kKeyboardFlags3, kEnhancedKeyboard);
}

void Bios::ProgramTimer() {
    // Channel 0: mode 3, count 0 (65536), 18.2 interrupts a second.
    machine_.Out(Pit::kControlPort, 0x36);
    machine_.Out(Pit::kChannel0Port, 0x00);
    machine_.Out(Pit::kChannel0Port, 0x00);
    // Channel 2: mode 3 at the beep tone; silent while port 61h keeps the gate shut.
    machine_.Out(Pit::kControlPort, 0xB6);
    machine_.Out(Pit::kChannel2Port, std::uint8_t(kBeepCount & 0xFF));
    machine_.Out(Pit::kChannel2Port, std::uint8_t(kBeepCount >> 8));
}

// --- int 15h ----------------------------------------------------------------

void Bios::WaitMicroseconds(std::uint32_t microseconds) {
    const bool wasEnabled = machine_.InterruptsEnabled();
    machine_.EnableInterrupts();
    machine_.Elapse(Tick(microseconds) * kPitHz / 1000000);
    if (!wasEnabled) machine_.DisableInterrupts();
}

// --- int 8 ------------------------------------------------------------------

void Bios::TimerInterrupt() {
    std::uint32_t count = machine_.Peek16(kDataSegment, kTickCount);
    count |= std::uint32_t(machine_.Peek16(kDataSegment, kTickCount + 2)) << 16;
    count = count + 1;
    if (count >= kTicksPerDay) {
        count = 0;
        machine_.Poke8(kDataSegment, kMidnightFlag, 1);
    }
    machine_.Poke16(kDataSegment, kTickCount, std::uint16_t(count));
    machine_.Poke16(kDataSegment, kTickCount + 2, std::uint16_t(count >> 16));
    machine_.SoftwareInterrupt(0x1C);  // the user timer hook, an iret until someone takes it
    machine_.Out(Pic::kCommandPort, Pic::kNonSpecificEoi);
}

}  // namespace pc
