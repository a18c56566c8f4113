// The ROM BIOS: power-on set-up, video (int 10h), keyboard (int 16h and the
// int 9 handler), timer tick (int 8) and the int 15h wait.
//
// Every service goes through the machine's primitives (ports, data-area
// peeks and pokes), so a service takes virtual time and lets interrupts in
// where a real one would; only bulk video memory work (clearing, scrolling)
// and the power-on fill of the tables touch memory directly.
#include "pc/bios.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {

constexpr FarPtr kDummyIret{0xFF53, Bios::kRomSegment};
constexpr FarPtr kTimerHandler{0xFEA5, Bios::kRomSegment};
constexpr FarPtr kKeyboardHandler{0xE987, Bios::kRomSegment};

// Data-area offsets not named in the header.
constexpr std::uint16_t kEquipment = 0x10;
constexpr std::uint16_t kMemorySize = 0x13;
constexpr std::uint16_t kShiftFlags = 0x17;
constexpr std::uint16_t kShiftFlags2 = 0x18;
constexpr std::uint16_t kVideoMode = 0x49;
constexpr std::uint16_t kColumns = 0x4A;
constexpr std::uint16_t kPageSize = 0x4C;
constexpr std::uint16_t kPageStart = 0x4E;
constexpr std::uint16_t kCursorPositions = 0x50;
constexpr std::uint16_t kCursorShape = 0x60;
constexpr std::uint16_t kActivePage = 0x62;
constexpr std::uint16_t kCrtcBase = 0x63;
constexpr std::uint16_t kModeControl = 0x65;
constexpr std::uint16_t kPaletteRegister = 0x66;
constexpr std::uint16_t kMidnightFlag = 0x70;
constexpr std::uint16_t kBreakFlag = 0x71;
constexpr std::uint16_t kBufferStartField = 0x80;
constexpr std::uint16_t kBufferEndField = 0x82;
constexpr std::uint16_t kRowsMinusOne = 0x84;
constexpr std::uint16_t kCharacterHeight = 0x85;
constexpr std::uint16_t kKeyboardFlags3 = 0x96;

// Shift flags at 17h.
constexpr std::uint8_t kRightShift = 0x01;
constexpr std::uint8_t kLeftShift = 0x02;
constexpr std::uint8_t kCtrl = 0x04;
constexpr std::uint8_t kAlt = 0x08;
constexpr std::uint8_t kScrollLock = 0x10;
constexpr std::uint8_t kNumLock = 0x20;
constexpr std::uint8_t kCapsLock = 0x40;
constexpr std::uint8_t kInsert = 0x80;
// At 18h: left Ctrl and left Alt held; the lock bits above mean "key held".
constexpr std::uint8_t kLeftCtrlHeld = 0x01;
constexpr std::uint8_t kLeftAltHeld = 0x02;
// At 96h: right Ctrl / right Alt held, 101-key keyboard present.
constexpr std::uint8_t kRightCtrlHeld = 0x04;
constexpr std::uint8_t kRightAltHeld = 0x08;
constexpr std::uint8_t kEnhancedKeyboard = 0x10;

constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint8_t kEoi = 0x20;
constexpr std::uint16_t kKeyboardData = 0x60;
constexpr std::uint16_t kSystemPort = 0x61;
constexpr std::uint8_t kKeyboardAck = 0x80;
constexpr std::uint16_t kPitChannel0 = 0x40;
constexpr std::uint16_t kPitChannel2 = 0x42;
constexpr std::uint16_t kPitControl = 0x43;

// One day of 18.2 Hz ticks: the count wraps to 0 here and flags midnight.
constexpr std::uint32_t kTicksPerDay = 0x1800B0;

constexpr std::uint16_t kBeepCount = 0x0533;  // about 896 Hz
constexpr std::uint32_t kBeepMicroseconds = 250000;

constexpr std::uint8_t kTextAttribute = 0x07;
constexpr std::uint16_t kTextClearBytes = 0x8000;

// Set-1 make codes 00h-39h on a US keyboard, without and with Shift (0: the
// key types no character of its own here).
constexpr char kNormalChars[] =
    "\0\x1b"
    "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
constexpr char kShiftedChars[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\0"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
constexpr std::size_t kCharKeys = 0x3A;
static_assert(sizeof kNormalChars == kCharKeys + 1 && sizeof kShiftedChars == kCharKeys + 1);

constexpr std::uint8_t kKeypadFirst = 0x47;
constexpr std::uint8_t kKeypadLast = 0x53;
constexpr char kKeypadDigits[] = "789-456+1230.";
// Ctrl with the cursor keys (Home, Up, PgUp, -, Left, 5, Right, +, End,
// Down, PgDn, Ins, Del): 0 where the combination types nothing.
constexpr std::uint8_t kCtrlKeypad[] = {0x77, 0x8D, 0x84, 0x00, 0x73, 0x00, 0x74,
                                        0x00, 0x75, 0x91, 0x76, 0x92, 0x93};

std::uint16_t KeyWord(std::uint8_t scan, std::uint8_t character) {
    return std::uint16_t(scan << 8 | character);
}

bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

Bios::Bios(Machine& machine)
    : machine_(machine), timerHandler_(kTimerHandler), keyboardHandler_(kKeyboardHandler) {}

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
    machine_.Out(kPitControl, 0x36);
    machine_.Out(kPitChannel0, 0x00);
    machine_.Out(kPitChannel0, 0x00);
    // Channel 2: mode 3 at the beep tone; silent while port 61h keeps the gate shut.
    machine_.Out(kPitControl, 0xB6);
    machine_.Out(kPitChannel2, std::uint8_t(kBeepCount & 0xFF));
    machine_.Out(kPitChannel2, std::uint8_t(kBeepCount >> 8));
}

// --- int 10h ----------------------------------------------------------------

void Bios::SetVideoMode(std::uint8_t mode) {
    const bool keepMemory = (mode & 0x80) != 0;
    mode &= 0x7F;
    Vga& vga = machine_.vga;
    if (vga.GetAdapter() == Adapter::Mono) {
        // The monochrome adapter has one mode; every text mode request gets it.
        if (mode > 0x03 && mode != 0x07) return;
        mode = 0x07;
    } else if (mode != 0x03 && mode != 0x13) {
        return;  // not a mode this adapter's BIOS offers: nothing changes
    }
    vga.SetMode(mode);
    if (!keepMemory) ClearVideoMemory();

    const bool graphics = mode == 0x13;
    machine_.Poke8(kDataSegment, kVideoMode, mode);
    machine_.Poke16(kDataSegment, kColumns, graphics ? 40 : 80);
    machine_.Poke16(kDataSegment, kPageSize, graphics ? 0xFA00 : 0x1000);
    machine_.Poke16(kDataSegment, kPageStart, 0);
    for (std::uint16_t page = 0; page < 8; ++page) {
        machine_.Poke16(kDataSegment, std::uint16_t(kCursorPositions + 2 * page), 0);
    }
    machine_.Poke16(kDataSegment, kCursorShape, 0x0607);
    machine_.Poke8(kDataSegment, kActivePage, 0);
    machine_.Poke16(kDataSegment, kCrtcBase, vga.CrtcPort());
    machine_.Poke8(kDataSegment, kModeControl, graphics ? 0x0A : 0x29);
    machine_.Poke8(kDataSegment, kPaletteRegister, 0x30);
    machine_.Poke8(kDataSegment, kRowsMinusOne, 24);
    machine_.Poke16(kDataSegment, kCharacterHeight, graphics ? 8 : 16);
    SetCursorPosition(0, 0, 0);
}

void Bios::ClearVideoMemory() {
    Vga& vga = machine_.vga;
    if (vga.GraphicsMode()) {
        auto bytes = machine_.memory.Bytes(Vga::kGraphicsSegment, 0, 0x10000);
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
        return;
    }
    auto bytes = machine_.memory.Bytes(vga.TextSegment(), 0, kTextClearBytes);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i] = 0x20;
        bytes[i + 1] = kTextAttribute;
    }
}

void Bios::SetCursorShape(std::uint8_t start, std::uint8_t end) {
    machine_.Poke16(kDataSegment, kCursorShape, std::uint16_t(start << 8 | end));
    Vga& vga = machine_.vga;
    if (vga.GraphicsMode()) return;
    std::uint8_t first = start & 0x1F;
    std::uint8_t last = end & 0x1F;
    const int height = vga.CellHeight();
    if (height > 8 && first < 8 && last < 8) {
        // A shape for the 8-line cell of old adapters: lines 0-3 stay at the
        // top, lines 4-7 move to the bottom of the taller cell (0607h gives
        // lines 13-14 of a 16-line cell, as the mode set does).
        auto stretch = [&](std::uint8_t line) { return line < 4 ? line : std::uint8_t(line + height - 9); };
        first = stretch(first);
        last = stretch(last);
    }
    const std::uint16_t crtc = vga.CrtcPort();
    machine_.OutWord(crtc, std::uint16_t(0x0A | (first | (start & 0x20)) << 8));
    machine_.OutWord(crtc, std::uint16_t(0x0B | last << 8));
}

std::uint16_t Bios::PageOffset(std::uint8_t page) {
    return std::uint16_t(page * machine_.Peek16(kDataSegment, kPageSize));
}

void Bios::SetCursorPosition(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    if (page > 7) return;
    machine_.Poke16(kDataSegment, std::uint16_t(kCursorPositions + 2 * page), std::uint16_t(row << 8 | column));
    Vga& vga = machine_.vga;
    if (vga.GraphicsMode() || page != machine_.Peek8(kDataSegment, kActivePage)) return;
    const std::uint16_t columns = machine_.Peek16(kDataSegment, kColumns);
    const std::uint16_t location = std::uint16_t(PageOffset(page) / 2 + row * columns + column);
    const std::uint16_t crtc = vga.CrtcPort();
    machine_.OutWord(crtc, std::uint16_t(0x0E | (location & 0xFF00)));
    machine_.OutWord(crtc, std::uint16_t(0x0F | (location & 0x00FF) << 8));
}

Bios::CursorInfo Bios::GetCursor(std::uint8_t page) {
    page &= 7;
    const std::uint16_t position = machine_.Peek16(kDataSegment, std::uint16_t(kCursorPositions + 2 * page));
    const std::uint16_t shape = machine_.Peek16(kDataSegment, kCursorShape);
    return {std::uint8_t(position >> 8), std::uint8_t(position), std::uint8_t(shape >> 8), std::uint8_t(shape)};
}

void Bios::TeletypeOutput(std::uint8_t character) {
    const std::uint8_t page = machine_.Peek8(kDataSegment, kActivePage) & 7;
    const std::uint16_t position = machine_.Peek16(kDataSegment, std::uint16_t(kCursorPositions + 2 * page));
    int row = position >> 8;
    int column = position & 0xFF;
    const int columns = std::max<int>(1, machine_.Peek16(kDataSegment, kColumns) & 0xFF);
    const int rows = machine_.Peek8(kDataSegment, kRowsMinusOne) + 1;
    switch (character) {
        case 0x07:
            Beep();
            return;
        case 0x08:
            if (column > 0) --column;
            break;
        case 0x0D:
            column = 0;
            break;
        case 0x0A:
            ++row;
            break;
        default:
            WriteCharacter(page, std::uint8_t(row), std::uint8_t(column), character);
            if (++column >= columns) {
                column = 0;
                ++row;
            }
            break;
    }
    if (row >= rows) {
        Scroll();
        row = rows - 1;
    }
    SetCursorPosition(page, std::uint8_t(row), std::uint8_t(column));
}

void Bios::WriteCharacter(std::uint8_t page, std::uint8_t row, std::uint8_t column, std::uint8_t character) {
    Vga& vga = machine_.vga;
    // The ROM carries no graphics font, so in mode 13h the teletype only
    // moves the cursor (and scrolls); text modes keep the cell's attribute.
    if (vga.GraphicsMode()) return;
    const std::uint16_t columns = machine_.Peek16(kDataSegment, kColumns);
    const std::uint16_t offset = std::uint16_t(PageOffset(page) + (row * columns + column) * 2);
    machine_.Poke8(vga.TextSegment(), offset, character);
}

void Bios::Scroll() {
    Vga& vga = machine_.vga;
    if (vga.GraphicsMode()) {
        // Eight pixel rows make one character row.
        constexpr std::size_t kRow = 320 * 8;
        auto screen = machine_.memory.Bytes(Vga::kGraphicsSegment, 0, 64000);
        std::copy(screen.begin() + kRow, screen.end(), screen.begin());
        std::fill(screen.end() - kRow, screen.end(), std::uint8_t{0});
        return;
    }
    const std::uint8_t page = machine_.Peek8(kDataSegment, kActivePage) & 7;
    const std::size_t columns = machine_.Peek16(kDataSegment, kColumns) & 0xFF;
    const std::size_t rows = std::size_t(machine_.Peek8(kDataSegment, kRowsMinusOne)) + 1;
    const std::size_t rowBytes = columns * 2;
    auto screen = machine_.memory.Bytes(vga.TextSegment(), PageOffset(page), rows * rowBytes);
    std::copy(screen.begin() + std::ptrdiff_t(rowBytes), screen.end(), screen.begin());
    for (std::size_t i = screen.size() - rowBytes; i < screen.size(); i += 2) {
        screen[i] = 0x20;
        screen[i + 1] = kTextAttribute;
    }
}

void Bios::Beep() {
    machine_.Out(kPitControl, 0xB6);
    machine_.Out(kPitChannel2, std::uint8_t(kBeepCount & 0xFF));
    machine_.Out(kPitChannel2, std::uint8_t(kBeepCount >> 8));
    const std::uint8_t saved = machine_.In(kSystemPort);
    machine_.Out(kSystemPort, std::uint8_t(saved | 0x03));  // gate and speaker on
    WaitMicroseconds(kBeepMicroseconds);
    machine_.Out(kSystemPort, std::uint8_t(saved & ~0x03));
}

Bios::VideoModeInfo Bios::GetVideoMode() {
    const std::uint8_t mode = machine_.Peek8(kDataSegment, kVideoMode);
    const std::uint8_t columns = machine_.Peek8(kDataSegment, kColumns);
    const std::uint8_t page = machine_.Peek8(kDataSegment, kActivePage);
    return {mode, columns, page};
}

// --- int 16h ----------------------------------------------------------------

namespace {
// Function 00h/01h give the grey keys of the 101-key keyboard the codes of
// their keypad twins: E0h marks them in the buffer.
std::uint16_t CompatibleKey(std::uint16_t word) {
    const std::uint8_t scan = std::uint8_t(word >> 8);
    const std::uint8_t character = std::uint8_t(word);
    if (scan == 0xE0) return KeyWord(character == '/' ? 0x35 : 0x1C, character);
    if (character == 0xE0 && scan != 0) return KeyWord(scan, 0);
    return word;
}
}  // namespace

Bios::KeyBuffer Bios::ReadKeyBuffer() {
    KeyBuffer buffer{machine_.Peek16(kDataSegment, kBufferStartField),
                     machine_.Peek16(kDataSegment, kBufferEndField)};
    // A data area a program has scribbled over must not send the handler
    // through the whole segment.
    if (buffer.start >= buffer.end || buffer.end - buffer.start < 4) buffer = {kBufferStart, kBufferEnd};
    return buffer;
}

std::uint16_t Bios::NextSlot(std::uint16_t offset, KeyBuffer buffer) const {
    std::uint16_t next = std::uint16_t(offset + 2);
    return (next >= buffer.end || next < buffer.start) ? buffer.start : next;
}

std::uint16_t Bios::WaitKey() {
    const bool wasEnabled = machine_.InterruptsEnabled();
    machine_.EnableInterrupts();
    std::uint16_t head = machine_.Peek16(kDataSegment, kBufferHead);
    while (head == machine_.Peek16(kDataSegment, kBufferTail)) {
        // Nothing to do until the next event (a timer tick, a retrace, a key).
        const Tick next = machine_.events.NextTime();
        if (next == kNever) throw MachineFault("int 16h waits for a key, but nothing can happen any more");
        machine_.ElapseUntil(std::max(next, machine_.Now() + 1));
        head = machine_.Peek16(kDataSegment, kBufferHead);
    }
    const std::uint16_t word = machine_.Peek16(kDataSegment, head);
    machine_.Poke16(kDataSegment, kBufferHead, NextSlot(head, ReadKeyBuffer()));
    if (!wasEnabled) machine_.DisableInterrupts();
    return CompatibleKey(word);
}

std::optional<std::uint16_t> Bios::CheckKey() {
    const std::uint16_t head = machine_.Peek16(kDataSegment, kBufferHead);
    if (head == machine_.Peek16(kDataSegment, kBufferTail)) return std::nullopt;
    return CompatibleKey(machine_.Peek16(kDataSegment, head));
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
    machine_.Out(kPicCommand, kEoi);
}

// --- int 9 ------------------------------------------------------------------

std::uint8_t Bios::ShiftFlags() const { return machine_.memory.Read8(kDataSegment, kShiftFlags); }

void Bios::KeyboardInterrupt() {
    const std::uint8_t code = machine_.In(kKeyboardData);
    HandleScanCode(code);
    // Acknowledge: pulse bit 7 of port 61h, the speaker bits as they were.
    const std::uint8_t port = machine_.In(kSystemPort);
    machine_.Out(kSystemPort, std::uint8_t(port | kKeyboardAck));
    machine_.Out(kSystemPort, port);
    machine_.Out(kPicCommand, kEoi);
}

void Bios::HandleScanCode(std::uint8_t scanCode) {
    if (swallowCodes_ > 0) {
        --swallowCodes_;
        return;
    }
    if (scanCode == 0xE0) {
        extendedPrefix_ = true;
        return;
    }
    if (scanCode == 0xE1) {
        // Pause sends E1 1D 45 E1 9D C5: each E1 and the two codes after it
        // are dropped, so they never look like Ctrl or Num Lock.
        swallowCodes_ = 2;
        extendedPrefix_ = false;
        return;
    }
    const bool extended = extendedPrefix_;
    extendedPrefix_ = false;
    const bool release = (scanCode & 0x80) != 0;
    const std::uint8_t make = scanCode & 0x7F;
    if (!release && make == 0x46 && (machine_.Peek8(kDataSegment, kShiftFlags) & kCtrl)) {
        CtrlBreak();
        return;
    }
    if (UpdateShiftState(make, release, extended) || release) return;
    const std::uint16_t word = Translate(make, extended);
    if (word != 0) StoreKey(word);
}

bool Bios::UpdateShiftState(std::uint8_t make, bool release, bool extended) {
    std::uint8_t flags = machine_.Peek8(kDataSegment, kShiftFlags);
    std::uint8_t held = machine_.Peek8(kDataSegment, kShiftFlags2);
    std::uint8_t flags3 = machine_.Peek8(kDataSegment, kKeyboardFlags3);
    auto hold = [&](std::uint8_t& field, std::uint8_t bit) {
        field = release ? std::uint8_t(field & ~bit) : std::uint8_t(field | bit);
    };
    // A lock key toggles on its first press; the keyboard's repeats do not.
    auto toggle = [&](std::uint8_t bit) {
        if (release) {
            held = std::uint8_t(held & ~bit);
        } else if (!(held & bit)) {
            held = std::uint8_t(held | bit);
            flags = std::uint8_t(flags ^ bit);
        }
    };
    switch (make) {
        case 0x2A:
        case 0x36:
            // With E0h these are the keyboard's own shift wrappers around the
            // grey keys, not a Shift key.
            if (!extended) hold(flags, make == 0x2A ? kLeftShift : kRightShift);
            break;
        case 0x1D:
            if (extended) hold(flags3, kRightCtrlHeld); else hold(held, kLeftCtrlHeld);
            break;
        case 0x38:
            if (extended) hold(flags3, kRightAltHeld); else hold(held, kLeftAltHeld);
            break;
        case 0x3A:
            toggle(kCapsLock);
            break;
        case 0x45:
            toggle(kNumLock);
            break;
        case 0x46:
            if (extended) return true;  // Break without Ctrl: nothing
            toggle(kScrollLock);
            break;
        case 0x52: {
            // Insert (grey, or the keypad's when it is not typing digits)
            // toggles insert mode and still stores its key.
            const bool digits = ((flags & kNumLock) != 0) != ((flags & (kLeftShift | kRightShift)) != 0);
            if (!extended && digits) return false;
            toggle(kInsert);
            machine_.Poke8(kDataSegment, kShiftFlags, flags);
            machine_.Poke8(kDataSegment, kShiftFlags2, held);
            return false;
        }
        default:
            return false;
    }
    flags = std::uint8_t(flags & ~(kCtrl | kAlt));
    if ((held & kLeftCtrlHeld) || (flags3 & kRightCtrlHeld)) flags |= kCtrl;
    if ((held & kLeftAltHeld) || (flags3 & kRightAltHeld)) flags |= kAlt;
    machine_.Poke8(kDataSegment, kShiftFlags, flags);
    machine_.Poke8(kDataSegment, kShiftFlags2, held);
    machine_.Poke8(kDataSegment, kKeyboardFlags3, flags3);
    return true;
}

void Bios::CtrlBreak() {
    const KeyBuffer buffer = ReadKeyBuffer();
    machine_.Poke16(kDataSegment, kBufferHead, buffer.start);
    machine_.Poke16(kDataSegment, kBufferTail, buffer.start);
    machine_.Poke8(kDataSegment, kBreakFlag, 0x80);
    machine_.SoftwareInterrupt(0x1B);
    StoreKey(0x0000);
}

std::uint16_t Bios::Translate(std::uint8_t make, bool extended) {
    const std::uint8_t flags = machine_.Peek8(kDataSegment, kShiftFlags);
    const bool shift = (flags & (kLeftShift | kRightShift)) != 0;
    const bool ctrl = (flags & kCtrl) != 0;
    const bool alt = (flags & kAlt) != 0;
    const bool keypad = make >= kKeypadFirst && make <= kKeypadLast;

    if (extended) {
        if (make == 0x1C) return KeyWord(0xE0, ctrl ? 0x0A : 0x0D);  // keypad Enter
        if (make == 0x35) return KeyWord(0xE0, '/');
        const bool grey = keypad && make != 0x4A && make != 0x4C && make != 0x4E;
        if (!grey || alt) return 0;
        if (ctrl) return KeyWord(kCtrlKeypad[make - kKeypadFirst], 0xE0);
        return KeyWord(make, 0xE0);
    }
    if (make >= 0x3B && make <= 0x44) {  // F1-F10
        std::uint8_t offset = alt ? 0x2D : ctrl ? 0x23 : shift ? 0x19 : 0x00;
        return KeyWord(std::uint8_t(make + offset), 0);
    }
    if (make == 0x57 || make == 0x58) {  // F11, F12
        std::uint8_t base = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
        return KeyWord(std::uint8_t(base + (make - 0x57)), 0);
    }
    if (keypad) {
        if (make == 0x4A || make == 0x4E) return KeyWord(make, make == 0x4A ? '-' : '+');
        if (alt) return 0;
        if (ctrl) {
            std::uint8_t scan = kCtrlKeypad[make - kKeypadFirst];
            return scan ? KeyWord(scan, 0) : 0;
        }
        const bool digits = ((flags & kNumLock) != 0) != shift;
        if (digits) return KeyWord(make, std::uint8_t(kKeypadDigits[make - kKeypadFirst]));
        return make == 0x4C ? 0 : KeyWord(make, 0);
    }
    if (make >= kCharKeys) return 0;

    const char normal = kNormalChars[make];
    if (alt) {
        if (IsLetter(normal)) return KeyWord(make, 0);
        if (make >= 0x02 && make <= 0x0D) return KeyWord(std::uint8_t(make + 0x76), 0);
        if (make == 0x39) return KeyWord(make, ' ');
        return 0;
    }
    if (ctrl) {
        if (IsLetter(normal)) return KeyWord(make, std::uint8_t(normal & 0x1F));
        switch (make) {
            case 0x01: return KeyWord(make, 0x1B);
            case 0x03: return KeyWord(make, 0x00);  // Ctrl+2: NUL
            case 0x07: return KeyWord(make, 0x1E);
            case 0x0C: return KeyWord(make, 0x1F);
            case 0x0E: return KeyWord(make, 0x7F);
            case 0x1A: return KeyWord(make, 0x1B);
            case 0x1B: return KeyWord(make, 0x1D);
            case 0x1C: return KeyWord(make, 0x0A);
            case 0x2B: return KeyWord(make, 0x1C);
            case 0x39: return KeyWord(make, ' ');
            default: return 0;
        }
    }
    if (make == 0x0F && shift) return KeyWord(make, 0);  // Shift+Tab
    char character = shift ? kShiftedChars[make] : normal;
    if (IsLetter(normal) && (flags & kCapsLock)) {
        // Caps Lock inverts Shift for letters only.
        character = shift ? normal : kShiftedChars[make];
    }
    if (character == 0) return 0;
    return KeyWord(make, std::uint8_t(character));
}

bool Bios::StoreKey(std::uint16_t word) {
    const KeyBuffer buffer = ReadKeyBuffer();
    const std::uint16_t tail = machine_.Peek16(kDataSegment, kBufferTail);
    const std::uint16_t next = NextSlot(tail, buffer);
    if (next == machine_.Peek16(kDataSegment, kBufferHead)) return false;  // full: the key is lost
    machine_.Poke16(kDataSegment, tail, word);
    machine_.Poke16(kDataSegment, kBufferTail, next);
    return true;
}

}  // namespace pc
