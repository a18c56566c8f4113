// How the terminal front end draws a graphics mode: the terminal's best
// way to show a picture, found from the environment and the terminal's
// answer to the device attributes query, or named by --terminal-graphics.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/frontends/terminal_screen.h"

namespace host {

enum class TerminalGraphics { Auto, Kitty, Sixel, Symbols, None };

// --terminal-graphics's words: auto, kitty, sixel, symbols, none.
std::optional<TerminalGraphics> TerminalGraphicsNamed(std::string_view word);
const char* TerminalGraphicsName(TerminalGraphics graphics);

// What the choice looks at.
struct TerminalTraits {
    std::string term;          // TERM
    std::string termProgram;   // TERM_PROGRAM
    std::string colourTerm;    // COLORTERM
    bool kittyWindow = false;  // KITTY_WINDOW_ID is set
    bool insideTmux = false;   // TMUX is set (it passes no pictures by default)
    int xtermVersion = 0;      // XTERM_VERSION's patch number: xterm itself
    int vteVersion = 0;        // VTE_VERSION (GNOME Terminal and its kin)
    int terminfoColours = 8;   // terminfo's "colors"
    // The primary device attributes answer (ESC [ ? ... c), empty if none.
    std::string deviceAttributes;
};

// From the environment; the query is the caller's (it needs the terminal).
TerminalTraits TraitsFromEnvironment(int terminfoColours);
// Whether the device attributes query is worth asking: a terminal that
// may draw sixels and is not known to draw kitty's pictures.
bool WorthAskingForSixels(const TerminalTraits& traits);
// Attribute 4 in the answer: sixel graphics.
bool AnswerHasSixels(std::string_view answer);

struct TerminalDrawing {
    TerminalGraphics graphics = TerminalGraphics::Symbols;
    TerminalColours colours = TerminalColours::Ansi16;
    // The terminal draws the sextants (U+1FB00...) itself, so no font can
    // lack them; else symbols are quadrants and half blocks.
    bool sextants = false;
};
// The best of what the terminal offers, or `asked` when it is not Auto.
TerminalDrawing ChooseTerminalDrawing(const TerminalTraits& traits, TerminalGraphics asked);

}  // namespace host
