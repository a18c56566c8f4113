#include "host/frontends/sdl_keys.h"

#include "host/frontends/scan_codes.h"

namespace host {

namespace {

// Pause sends its whole make and break at once on the press (E1h 1Dh 45h,
// E1h 9Dh C5h) and nothing on release; Print Screen is the "fake shift"
// E0h 2Ah E0h 37h and its reverse.
std::vector<std::uint8_t> SpecialKeyCodes(SDL_Scancode code, bool down) {
    if (code == SDL_SCANCODE_PAUSE) {
        if (!down) return {};
        return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    }
    if (code == SDL_SCANCODE_PRINTSCREEN) {
        if (down) return {0xE0, 0x2A, 0xE0, 0x37};
        return {0xE0, 0xB7, 0xE0, 0xAA};
    }
    return {};
}

}  // namespace

std::vector<std::uint8_t> ScanCodesForKeyEvent(const SDL_KeyboardEvent& event) {
    const bool down = event.type == SDL_KEYDOWN;
    const SDL_Scancode code = event.keysym.scancode;
    if (code == SDL_SCANCODE_PAUSE || code == SDL_SCANCODE_PRINTSCREEN) {
        // Held keys repeat their make part only.
        if (event.repeat != 0 && code == SDL_SCANCODE_PAUSE) return {};
        return SpecialKeyCodes(code, down);
    }
    const std::optional<ScanKey> key = KeyForUsbUsage(std::uint16_t(code));
    if (!key) return {};
    return down ? MakeCodes(*key) : BreakCodes(*key);
}

}  // namespace host
