// Host keys as a PC keyboard sends them: SDL events and terminal input.
#include <gtest/gtest.h>

// Must come before curses.h is included: the header reads it to decide whether to declare its
// wide-character interface.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <vector>

#include "host/frontends/sdl_keys.h"
#include "pc/machine.h"
#include "host/frontends/terminal.h"
#include "host/frontends/terminal_keys.h"

namespace {

using Codes = std::vector<std::uint8_t>;

// Fields not set here stay zero, the key symbol and modifiers among them, so the conversion can go
// only by scancode, direction and repeat.
SDL_KeyboardEvent Key(SDL_Scancode code, bool down, int repeat = 0) {
    SDL_KeyboardEvent event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.repeat = std::uint8_t(repeat);
    event.keysym.scancode = code;
    return event;
}

struct SdlCase {
    SDL_Scancode code;
    Codes make;
    Codes release;
};

// A release sends the make code with bit 7 set, so 0x1E becomes 0x9E, while an 0xE0 prefix is
// repeated unchanged. Print Screen is two prefixed codes, released in reverse order. Pause sends
// its make and break codes together on the press, so its release must send nothing.
TEST(SdlKeys, MakeAndBreakCodesWithPrefixes) {
    const SdlCase cases[] = {
        {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
        {SDL_SCANCODE_A, {0x1E}, {0x9E}},
        {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
        {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
        {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
        {SDL_SCANCODE_F1, {0x3B}, {0xBB}},
        {SDL_SCANCODE_F11, {0x57}, {0xD7}},
        {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
        {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
    };
    for (const SdlCase& c : cases) {
        EXPECT_EQ(host::ScanCodesForKeyEvent(Key(c.code, true)), c.make) << SDL_GetScancodeName(c.code);
        EXPECT_EQ(host::ScanCodesForKeyEvent(Key(c.code, false)), c.release) << SDL_GetScancodeName(c.code);
    }
}

// A held key sends its make code again with no break in between. Pause is the exception, as its
// press already contained the break. A key without a scan code yields an empty list, not a stray
// byte.
TEST(SdlKeys, RepeatsAreMakeCodesAndUnknownKeysSendNothing) {
    EXPECT_EQ(host::ScanCodesForKeyEvent(Key(SDL_SCANCODE_A, true, 1)), Codes{0x1E});
    EXPECT_TRUE(host::ScanCodesForKeyEvent(Key(SDL_SCANCODE_PAUSE, true, 1)).empty());
    EXPECT_TRUE(host::ScanCodesForKeyEvent(Key(SDL_SCANCODE_AC_BACK, true)).empty());
}

// A terminal reports characters, not key releases, so codes holds the press and the release
// together.
struct CharacterCase {
    std::uint32_t character;
    Codes codes;
};

// Shift or Ctrl goes down before the key and comes up after it: 'A' is 0x2A, 0x1E, 0x9E, 0xAA.
// Tab, Enter and Esc are control characters too but must become their own keys, not Ctrl with a
// letter. Characters without a stroke give an empty list.
TEST(TerminalKeys, CharactersBecomeWholeStrokes) {
    const CharacterCase cases[] = {
        {'a', {0x1E, 0x9E}},
        {'A', {0x2A, 0x1E, 0x9E, 0xAA}},
        {'1', {0x02, 0x82}},
        {'!', {0x2A, 0x02, 0x82, 0xAA}},
        {' ', {0x39, 0xB9}},
        {'\r', {0x1C, 0x9C}},
        {'\n', {0x1C, 0x9C}},
        {'\t', {0x0F, 0x8F}},
        {0x7F, {0x0E, 0x8E}},
        {0x1B, {0x01, 0x81}},
        {0x03, {0x1D, 0x2E, 0xAE, 0x9D}},  // Ctrl+C as a key, when it is one
        {0x13, {0x1D, 0x1F, 0x9F, 0x9D}},  // Ctrl+S
        {U'é', {}},
        {0x00, {}},
    };
    for (const CharacterCase& c : cases)
        EXPECT_EQ(host::ScanCodesForTerminalCharacter(c.character), c.codes) << "character " << c.character;
}

// Alt is the outermost key, so for 'X' Shift goes down after it and comes up before it. When the
// character has no key, Alt is not sent alone either.
TEST(TerminalKeys, EscThenACharacterIsAlt) {
    EXPECT_EQ(host::ScanCodesForTerminalAltCharacter('x'), (Codes{0x38, 0x2D, 0xAD, 0xB8}));
    EXPECT_EQ(host::ScanCodesForTerminalAltCharacter('X'), (Codes{0x38, 0x2A, 0x2D, 0xAD, 0xAA, 0xB8}));
    EXPECT_TRUE(host::ScanCodesForTerminalAltCharacter(U'é').empty());
}

struct KeyCodeCase {
    int keyCode;
    Codes codes;
};

// The codes do not run on evenly: F10 is 0x44 but F12 is 0x58. From F13 on, the number less 12 is
// the key pressed with Shift.
TEST(TerminalKeys, FunctionKeysBecomeWholeStrokes) {
    const KeyCodeCase cases[] = {
        {KEY_UP, {0xE0, 0x48, 0xE0, 0xC8}},
        {KEY_LEFT, {0xE0, 0x4B, 0xE0, 0xCB}},
        {KEY_HOME, {0xE0, 0x47, 0xE0, 0xC7}},
        {KEY_NPAGE, {0xE0, 0x51, 0xE0, 0xD1}},
        {KEY_DC, {0xE0, 0x53, 0xE0, 0xD3}},
        {KEY_F(1), {0x3B, 0xBB}},
        {KEY_F(10), {0x44, 0xC4}},
        {KEY_F(12), {0x58, 0xD8}},
        {KEY_F(13), {0x2A, 0x3B, 0xBB, 0xAA}},  // Shift+F1
        {KEY_BACKSPACE, {0x0E, 0x8E}},
        {KEY_ENTER, {0x1C, 0x9C}},
        {KEY_BTAB, {0x2A, 0x0F, 0x8F, 0xAA}},
        {KEY_MOUSE, {}},
    };
    for (const KeyCodeCase& c : cases)
        EXPECT_EQ(host::ScanCodesForTerminalKeyCode(c.keyCode), c.codes) << "key code " << c.keyCode;
}

// What the guest book reads through the BIOS: the character codes of
// letters in either case, blanks, Backspace and Enter, whichever front end
// the keys came from.
TEST(TypedKeys, ReachTheBiosWithTheirCharacterCodes) {
    struct Typed {
        const char* name;
        Codes codes;
        std::uint8_t character;
    };
    // Joins the codes of several events in order, so that Shift can enclose the letter it changes.
    auto sdl = [](std::vector<std::pair<SDL_Scancode, bool>> events) {
        Codes codes;
        for (const auto& [code, down] : events) {
            const Codes more = host::ScanCodesForKeyEvent(Key(code, down));
            codes.insert(codes.end(), more.begin(), more.end());
        }
        return codes;
    };
    const Typed cases[] = {
        {"terminal a", host::ScanCodesForTerminalCharacter('a'), 'a'},
        {"terminal Z", host::ScanCodesForTerminalCharacter('Z'), 'Z'},
        {"terminal blank", host::ScanCodesForTerminalCharacter(' '), ' '},
        {"terminal DEL", host::ScanCodesForTerminalCharacter(0x7F), 0x08},
        {"terminal KEY_BACKSPACE", host::ScanCodesForTerminalKeyCode(KEY_BACKSPACE), 0x08},
        {"terminal Enter", host::ScanCodesForTerminalCharacter('\r'), 0x0D},
        {"window q", sdl({{SDL_SCANCODE_Q, true}, {SDL_SCANCODE_Q, false}}), 'q'},
        {"window Shift+q",
         sdl({{SDL_SCANCODE_LSHIFT, true},
              {SDL_SCANCODE_Q, true},
              {SDL_SCANCODE_Q, false},
              {SDL_SCANCODE_LSHIFT, false}}),
         'Q'},
        {"window space", sdl({{SDL_SCANCODE_SPACE, true}, {SDL_SCANCODE_SPACE, false}}), ' '},
        {"window Backspace", sdl({{SDL_SCANCODE_BACKSPACE, true}, {SDL_SCANCODE_BACKSPACE, false}}), 0x08},
        {"window Enter", sdl({{SDL_SCANCODE_RETURN, true}, {SDL_SCANCODE_RETURN, false}}), 0x0D},
    };
    for (const Typed& c : cases) {
        // A new machine for each case, so no held Shift or unread key carries over to the next.
        pc::Machine machine;
        for (std::uint8_t code : c.codes) machine.keyboard.Queue(machine.Now(), code);
        // The low byte is the character. Terminal 'Z' starts with Shift's 0x2A, so this also
        // checks that Shift alone does not count as a key.
        EXPECT_EQ(machine.bios.WaitKey() & 0xFF, c.character) << c.name;
    }
}

// The two orders swap red and blue, bits 0 and 2, and keep green and brightness: 1 becomes 4, 6
// becomes 3, 9 becomes 12.
TEST(TerminalColours, VgaOrderBecomesAnsiOrder) {
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(host::TerminalColour(colour), expected[colour]) << colour;
}

}  // namespace
