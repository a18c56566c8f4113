// BIOS keyboard: the int 9 handler (scan codes to buffer words, shift and
// lock states, Ctrl+Break, the Pause sequence) and the int 16h services.
#include <algorithm>

#include "pc/bios.h"
#include "pc/bios_internal.h"
#include "pc/machine.h"

namespace pc {

using namespace bios_detail;

namespace {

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
constexpr std::uint8_t kCtrlKeypad[] = {0x77, 0x8D, 0x84, 0x00, 0x73, 0x00, 0x74, 0x00, 0x75, 0x91, 0x76, 0x92, 0x93};

std::uint16_t KeyWord(std::uint8_t scan, std::uint8_t character) { return std::uint16_t(scan << 8 | character); }

bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }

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

// --- int 16h ----------------------------------------------------------------

Bios::KeyBuffer Bios::ReadKeyBuffer() {
    KeyBuffer buffer{machine_.Peek16(kDataSegment, kBufferStartField), machine_.Peek16(kDataSegment, kBufferEndField)};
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
// --- int 9 ------------------------------------------------------------------

std::uint8_t Bios::ShiftFlags() const { return machine_.memory.Read8(kDataSegment, kShiftFlags); }

void Bios::KeyboardInterrupt() {
    const std::uint8_t code = machine_.In(KeyboardController::kDataPort);
    HandleScanCode(code);
    // Acknowledge: pulse bit 7 of port 61h, the speaker bits as they were.
    const std::uint8_t port = machine_.In(SystemPort::kPort);
    machine_.Out(SystemPort::kPort, std::uint8_t(port | SystemPort::kKeyboardAck));
    machine_.Out(SystemPort::kPort, port);
    machine_.Out(Pic::kCommandPort, Pic::kNonSpecificEoi);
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

namespace {

// The three data-area bytes the shift keys change: 17h, 18h and 96h.
struct ShiftState {
    std::uint8_t flags, held, flags3;
};

void Hold(std::uint8_t& field, std::uint8_t bit, bool release) {
    field = release ? std::uint8_t(field & ~bit) : std::uint8_t(field | bit);
}

// A lock key toggles on its first press; the keyboard's repeats do not.
void ToggleLock(ShiftState& state, std::uint8_t bit, bool release) {
    if (release) {
        state.held = std::uint8_t(state.held & ~bit);
    } else if (!(state.held & bit)) {
        state.held = std::uint8_t(state.held | bit);
        state.flags = std::uint8_t(state.flags ^ bit);
    }
}

enum class ShiftKey {
    None,     // not a shift or lock key
    Ignored,  // one, but nothing changes and nothing is stored
    Changed,  // one: write the state back
};

ShiftKey ApplyShiftKey(ShiftState& state, std::uint8_t make, bool release, bool extended) {
    switch (make) {
        case 0x2A:
        case 0x36:
            // With E0h these are the keyboard's own shift wrappers around the
            // grey keys, not a Shift key.
            if (!extended) Hold(state.flags, make == 0x2A ? kLeftShift : kRightShift, release);
            return ShiftKey::Changed;
        case 0x1D:
            if (extended)
                Hold(state.flags3, kRightCtrlHeld, release);
            else
                Hold(state.held, kLeftCtrlHeld, release);
            return ShiftKey::Changed;
        case 0x38:
            if (extended)
                Hold(state.flags3, kRightAltHeld, release);
            else
                Hold(state.held, kLeftAltHeld, release);
            return ShiftKey::Changed;
        case 0x3A: ToggleLock(state, kCapsLock, release); return ShiftKey::Changed;
        case 0x45: ToggleLock(state, kNumLock, release); return ShiftKey::Changed;
        case 0x46:
            if (extended) return ShiftKey::Ignored;  // Break without Ctrl: nothing
            ToggleLock(state, kScrollLock, release);
            return ShiftKey::Changed;
        default: return ShiftKey::None;
    }
}

// Ctrl and Alt at 17h mean "either one held".
void MergeCtrlAlt(ShiftState& state) {
    state.flags = std::uint8_t(state.flags & ~(kCtrl | kAlt));
    if ((state.held & kLeftCtrlHeld) || (state.flags3 & kRightCtrlHeld)) state.flags |= kCtrl;
    if ((state.held & kLeftAltHeld) || (state.flags3 & kRightAltHeld)) state.flags |= kAlt;
}

// Insert (grey, or the keypad's when it is not typing digits) toggles insert
// mode; true when it did.
bool ToggleInsert(ShiftState& state, bool release, bool extended) {
    const bool digits = ((state.flags & kNumLock) != 0) != ((state.flags & (kLeftShift | kRightShift)) != 0);
    if (!extended && digits) return false;
    ToggleLock(state, kInsert, release);
    return true;
}

}  // namespace

bool Bios::UpdateShiftState(std::uint8_t make, bool release, bool extended) {
    ShiftState state{machine_.Peek8(kDataSegment, kShiftFlags), machine_.Peek8(kDataSegment, kShiftFlags2),
                     machine_.Peek8(kDataSegment, kKeyboardFlags3)};
    if (make == 0x52) {
        // Insert still stores its key.
        if (ToggleInsert(state, release, extended)) {
            machine_.Poke8(kDataSegment, kShiftFlags, state.flags);
            machine_.Poke8(kDataSegment, kShiftFlags2, state.held);
        }
        return false;
    }
    switch (ApplyShiftKey(state, make, release, extended)) {
        case ShiftKey::None: return false;
        case ShiftKey::Ignored: return true;
        case ShiftKey::Changed: break;
    }
    MergeCtrlAlt(state);
    machine_.Poke8(kDataSegment, kShiftFlags, state.flags);
    machine_.Poke8(kDataSegment, kShiftFlags2, state.held);
    machine_.Poke8(kDataSegment, kKeyboardFlags3, state.flags3);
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

namespace {

// What the shift flags say about the key being translated.
struct Modifiers {
    bool shift, ctrl, alt, numLock, capsLock;
};

bool IsKeypad(std::uint8_t make) { return make >= kKeypadFirst && make <= kKeypadLast; }

// Keys behind an E0h prefix: keypad Enter and "/", the grey cursor keys.
std::uint16_t TranslateGreyKey(std::uint8_t make, Modifiers keys) {
    if (make == 0x1C) return KeyWord(0xE0, keys.ctrl ? 0x0A : 0x0D);  // keypad Enter
    if (make == 0x35) return KeyWord(0xE0, '/');
    const bool grey = IsKeypad(make) && make != 0x4A && make != 0x4C && make != 0x4E;
    if (!grey || keys.alt) return 0;
    if (keys.ctrl) return KeyWord(kCtrlKeypad[make - kKeypadFirst], 0xE0);
    return KeyWord(make, 0xE0);
}

// F1-F12: extended codes only, a range per shift state.
std::uint16_t TranslateFunctionKey(std::uint8_t make, Modifiers keys) {
    if (make >= 0x3B && make <= 0x44) {  // F1-F10
        std::uint8_t offset = keys.alt ? 0x2D : keys.ctrl ? 0x23 : keys.shift ? 0x19 : 0x00;
        return KeyWord(std::uint8_t(make + offset), 0);
    }
    // F11, F12
    std::uint8_t base = keys.alt ? 0x8B : keys.ctrl ? 0x89 : keys.shift ? 0x87 : 0x85;
    return KeyWord(std::uint8_t(base + (make - 0x57)), 0);
}

bool IsFunctionKey(std::uint8_t make) { return (make >= 0x3B && make <= 0x44) || make == 0x57 || make == 0x58; }

// The numeric keypad: digits when Num Lock and Shift disagree, else cursor keys.
std::uint16_t TranslateKeypad(std::uint8_t make, Modifiers keys) {
    if (make == 0x4A || make == 0x4E) return KeyWord(make, make == 0x4A ? '-' : '+');
    if (keys.alt) return 0;
    if (keys.ctrl) {
        std::uint8_t scan = kCtrlKeypad[make - kKeypadFirst];
        return scan ? KeyWord(scan, 0) : 0;
    }
    const bool digits = keys.numLock != keys.shift;
    if (digits) return KeyWord(make, std::uint8_t(kKeypadDigits[make - kKeypadFirst]));
    return make == 0x4C ? 0 : KeyWord(make, 0);
}

// Ctrl with a typing key: control characters for letters and a few others.
std::uint16_t TranslateCtrlKey(std::uint8_t make, char normal) {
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

// The typing keys 00h-39h.
std::uint16_t TranslateTypingKey(std::uint8_t make, Modifiers keys) {
    const char normal = kNormalChars[make];
    if (keys.alt) {
        if (IsLetter(normal)) return KeyWord(make, 0);
        if (make >= 0x02 && make <= 0x0D) return KeyWord(std::uint8_t(make + 0x76), 0);
        if (make == 0x39) return KeyWord(make, ' ');
        return 0;
    }
    if (keys.ctrl) return TranslateCtrlKey(make, normal);
    if (make == 0x0F && keys.shift) return KeyWord(make, 0);  // Shift+Tab
    char character = keys.shift ? kShiftedChars[make] : normal;
    if (IsLetter(normal) && keys.capsLock) {
        // Caps Lock inverts Shift for letters only.
        character = keys.shift ? normal : kShiftedChars[make];
    }
    if (character == 0) return 0;
    return KeyWord(make, std::uint8_t(character));
}

}  // namespace

std::uint16_t Bios::Translate(std::uint8_t make, bool extended) {
    const std::uint8_t flags = machine_.Peek8(kDataSegment, kShiftFlags);
    const Modifiers keys{(flags & (kLeftShift | kRightShift)) != 0, (flags & kCtrl) != 0, (flags & kAlt) != 0,
                         (flags & kNumLock) != 0, (flags & kCapsLock) != 0};
    if (extended) return TranslateGreyKey(make, keys);
    if (IsFunctionKey(make)) return TranslateFunctionKey(make, keys);
    if (IsKeypad(make)) return TranslateKeypad(make, keys);
    if (make >= kCharKeys) return 0;
    return TranslateTypingKey(make, keys);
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
