// The program's last text screen, left on the host terminal at exit the way
// DOS leaves it on the console: UTF-8 (or ASCII), one line per row with
// trailing blanks trimmed, the rows after the DOS cursor's row left out when
// blank, so the shell's prompt comes where DOS would go on. With `colour`,
// the attributes become ANSI colours (the 16 CGA colours, blink).
#pragma once

#include <cstdio>
#include <string>

#include "host/output/vga_render.h"
#include "pc/machine.h"

namespace host {

struct ConsoleStyle {
    bool colour = false;  // ANSI SGR sequences; only for a terminal
    bool ascii = false;   // ASCII stand-ins instead of Unicode glyphs
};

// `cursorRow`: the row where DOS would write next.
std::string ConsoleText(const TextScreen& screen, int cursorRow, ConsoleStyle style);

// The machine's text screen with the BIOS cursor of the active page; empty
// in a graphics mode.
std::string ConsoleTextOf(const pc::Machine& machine, ConsoleStyle style);

// ANSI colour number (0-7) of a CGA colour (0-7: black, blue, green, cyan,
// red, magenta, brown, grey).
constexpr int AnsiColourOf(int cga) {
    constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsi[cga & 7];
}

}  // namespace host
