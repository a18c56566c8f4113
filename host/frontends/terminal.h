// The terminal front end: text modes drawn with ncursesw (code page 437 as
// Unicode, or ASCII stand-ins with --ascii), the 16 attribute colours and
// blink, the hardware cursor; keys from the terminal as scan codes; sound
// through SDL audio alone when a device exists.
//
// The terminal is given back on every way out: the normal end and a fatal
// error (through Stop), SIGINT and SIGTERM (they switch the PC off: the run
// ends at once with exit code 128 + the signal number, as a shell reports a
// program ended by a signal), and every other signal that ends the process
// by default, a crash included (the terminal modes are restored, then the
// signal takes its course; see terminal_rescue.h).
#pragma once

#include <cstdint>

#include "host/frontends/front_end.h"

namespace host {

// The smallest terminal the text screen fits in.
inline constexpr int kTerminalMinColumns = 80;
inline constexpr int kTerminalMinRows = 25;

// A VGA colour number (0-15: black, blue, green, cyan, red, magenta, brown,
// light grey, then their bright forms) as the terminal's colour number
// (ANSI order: black, red, green, yellow, blue, magenta, cyan, white).
constexpr int TerminalColour(int vgaColour) {
    constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsiOrder[vgaColour & 7] | (vgaColour & 8);
}

}  // namespace host
