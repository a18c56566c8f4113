// The ROM BIOS services the programs use, and the BIOS data area.
//
// Services are methods named after what they do (int 10h, 16h, 15h); the
// hardware interrupt handlers for int 8 (timer tick) and int 9 (keyboard) are
// native routines at their usual ROM addresses, entered through the vector
// table like any handler, so programs can save, replace and chain them.
//
// BIOS data area (segment 40h) fields kept up to date:
//   08h-0Eh  printer port bases (LPT1..LPT4), 0 when absent
//   10h      equipment word (bits 4-5: 10b colour 80x25, 11b monochrome)
//   13h      conventional memory in KiB (640)
//   17h/18h  keyboard shift flags
//   1Ah/1Ch  keyboard buffer head / tail (offsets into segment 40h)
//   1Eh-3Dh  keyboard buffer, 16 words (scan code high byte, character low)
//   49h      video mode, 4Ah columns, 4Ch page size, 4Eh page offset
//   50h      cursor positions of 8 pages (column low byte, row high byte)
//   60h      cursor shape (end low byte, start high byte), 62h active page
//   63h      CRTC base port (3D4h or 3B4h), 65h mode control, 66h palette
//   6Ch      timer ticks since midnight (dword), 70h midnight flag
//   80h/82h  keyboard buffer start / end offsets (1Eh, 3Eh)
//   84h      text rows - 1, 85h character height
#pragma once

#include <cstdint>
#include <optional>

#include "pc/types.h"

namespace pc {

class Machine;

class Bios {
public:
    static constexpr std::uint16_t kDataSegment = 0x0040;
    static constexpr std::uint16_t kRomSegment = 0xF000;
    static constexpr std::uint16_t kBufferHead = 0x1A;
    static constexpr std::uint16_t kBufferTail = 0x1C;
    static constexpr std::uint16_t kBufferStart = 0x1E;
    static constexpr std::uint16_t kBufferEnd = 0x3E;
    static constexpr std::uint16_t kTickCount = 0x6C;
    static constexpr std::uint16_t kPrinterPorts = 0x08;
    // PIT channel 2 count of the beep, about 896 Hz; programs that take the
    // speaker over put it back.
    static constexpr std::uint16_t kBeepCount = 0x0533;

    explicit Bios(Machine& machine);

    // Power-on: fills the vector table and the data area, sets mode 3 (or 7
    // on the monochrome adapter) and programs the timer for 18.2 Hz.
    void PowerOn();

    // int 10h
    void SetVideoMode(std::uint8_t mode);                                              // AH=00h; bit 7 keeps memory
    void SetCursorShape(std::uint8_t start, std::uint8_t end);                         // AH=01h
    void SetCursorPosition(std::uint8_t page, std::uint8_t row, std::uint8_t column);  // AH=02h
    struct CursorInfo {
        std::uint8_t row, column, start, end;
    };
    CursorInfo GetCursor(std::uint8_t page);      // AH=03h
    void TeletypeOutput(std::uint8_t character);  // AH=0Eh, active page
    struct VideoModeInfo {
        std::uint8_t mode, columns, page;
    };
    VideoModeInfo GetVideoMode();  // AH=0Fh

    // int 16h
    std::uint16_t WaitKey();                  // AH=00h: waits, removes the key (scan << 8 | char)
    std::optional<std::uint16_t> CheckKey();  // AH=01h: the next key, left in the buffer

    // int 15h AH=86h: waits `microseconds`, interrupts enabled.
    void WaitMicroseconds(std::uint32_t microseconds);

    // Addresses of the ROM handlers, as the vector table holds them at power on.
    FarPtr TimerHandlerAddress() const { return timerHandler_; }
    FarPtr KeyboardHandlerAddress() const { return keyboardHandler_; }

    // Shift state kept by the int 9 handler (for tests).
    std::uint8_t ShiftFlags() const;

private:
    struct KeyBuffer {
        std::uint16_t start, end;
    };

    void TimerInterrupt();
    void KeyboardInterrupt();
    void HandleScanCode(std::uint8_t scanCode);
    // Shift, Ctrl, Alt and the lock keys: true when the code was one of them.
    bool UpdateShiftState(std::uint8_t make, bool release, bool extended);
    void CtrlBreak();
    bool StoreKey(std::uint16_t word);
    // The buffer word for a key press, 0 when the key stores nothing.
    std::uint16_t Translate(std::uint8_t make, bool extended);
    KeyBuffer ReadKeyBuffer();
    std::uint16_t NextSlot(std::uint16_t offset, KeyBuffer buffer) const;
    void Scroll();
    void WriteCharacter(std::uint8_t page, std::uint8_t row, std::uint8_t column, std::uint8_t character);
    void Beep();
    void FillDataArea();
    void ProgramTimer();
    std::uint16_t PageOffset(std::uint8_t page);
    void ClearVideoMemory();

    Machine& machine_;
    FarPtr timerHandler_{};
    FarPtr keyboardHandler_{};
    bool extendedPrefix_ = false;
    int swallowCodes_ = 0;  // bytes still to come of a Pause key sequence
};

}  // namespace pc
