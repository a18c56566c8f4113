// SDL key events as a PC/AT keyboard sends them: set-1 make and break codes,
// E0h prefixes for the grey keys, the Pause key's own E1h sequence, and
// typematic repeats as repeated make codes.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

namespace host {

// The bytes a PC keyboard sends for one SDL key event (key down, key repeat
// or key up); empty for keys a PC/AT keyboard lacks.
std::vector<std::uint8_t> ScanCodesForKeyEvent(const SDL_KeyboardEvent& event);

}  // namespace host
