/*
 * Decides how pictures, colours and block symbols are drawn on the terminal at hand. Environment
 * variables are first gathered into a set of traits; those tell whether the terminal is worth
 * asking for its device attributes, and the caller stores any answer in the traits before the
 * final choice. That choice reads only the traits and the requested mode, so it needs no terminal
 * itself.
 */
#include "host/frontends/terminal_graphics.h"

#include <cstdlib>

namespace host {

namespace {

// An unset variable and an empty one both come back as "", so code that must tell them apart calls
// getenv itself.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

}  // namespace

std::optional<TerminalGraphics> TerminalGraphicsNamed(std::string_view word) {
    // Words are matched exactly, case included, against TerminalGraphicsName; a new mode must be
    // added to this list too, or its word is refused.
    for (TerminalGraphics graphics : {TerminalGraphics::Auto, TerminalGraphics::Kitty, TerminalGraphics::Sixel,
                                      TerminalGraphics::Symbols, TerminalGraphics::None}) {
        if (word == TerminalGraphicsName(graphics)) return graphics;
    }
    return std::nullopt;
}

const char* TerminalGraphicsName(TerminalGraphics graphics) {
    switch (graphics) {
        case TerminalGraphics::Auto: return "auto";
        case TerminalGraphics::Kitty: return "kitty";
        case TerminalGraphics::Sixel: return "sixel";
        case TerminalGraphics::Symbols: return "symbols";
        case TerminalGraphics::None: return "none";
    }
    return "auto";
}

TerminalTraits TraitsFromEnvironment(int terminfoColours) {
    TerminalTraits traits;
    traits.term = Environment("TERM");
    traits.termProgram = Environment("TERM_PROGRAM");
    traits.colourTerm = Environment("COLORTERM");
    traits.kittyWindow = std::getenv("KITTY_WINDOW_ID") != nullptr;
    traits.insideTmux = std::getenv("TMUX") != nullptr;
    traits.terminfoColours = terminfoColours;
    // "XTerm(379)"
    const std::string xterm = Environment("XTERM_VERSION");
    // atoi stops at the closing parenthesis, giving 379 here; without an opening one the version
    // stays 0, which later counts as not xterm.
    if (const std::size_t open = xterm.find('('); open != std::string::npos) {
        traits.xtermVersion = std::atoi(xterm.c_str() + open + 1);
    }
    traits.vteVersion = std::atoi(Environment("VTE_VERSION").c_str());
    return traits;
}

bool AnswerHasSixels(std::string_view answer) {
    // ESC [ ? 6 2 ; 1 ; 4 ; ... c: the first number is the terminal's
    // class, the others what it offers.
    const std::size_t start = answer.find("[?");
    if (start == std::string_view::npos) return false;
    std::string_view rest = answer.substr(start + 2);
    const std::size_t end = rest.find('c');
    if (end == std::string_view::npos) return false;
    rest = rest.substr(0, end);
    bool first = true;
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view number = rest.substr(0, semicolon);
        // Whole numbers are compared, so 14 does not count, and the class is skipped even when it
        // is 4: 62;1;4 matches at its third number.
        if (!first && number == "4") return true;
        first = false;
        if (semicolon == std::string_view::npos) break;
        rest = rest.substr(semicolon + 1);
    }
    return false;
}

bool KnownKitty(const TerminalTraits& traits) {
    return traits.kittyWindow || traits.term == "xterm-kitty" || traits.termProgram == "WezTerm" ||
           traits.termProgram == "ghostty" || traits.term == "xterm-ghostty";
}

bool WorthAskingForSixels(const TerminalTraits& traits) {
    return !KnownKitty(traits) && !traits.insideTmux && traits.term != "dumb" && !traits.term.empty() &&
           !StartsWith(traits.term, "linux");
}

TerminalDrawing ChooseTerminalDrawing(const TerminalTraits& traits, TerminalGraphics asked) {
    TerminalDrawing drawing;
    // xterm says nothing in COLORTERM and its TERM names 8 colours, but it
    // takes 24-bit colour from patch 331 on and 256 long before.
    if (traits.colourTerm == "truecolor" || traits.colourTerm == "24bit" || traits.xtermVersion >= 331 ||
        traits.vteVersion >= 3600) {
        drawing.colours = TerminalColours::Direct;
    } else if (traits.terminfoColours >= 256 || traits.xtermVersion > 0) {
        drawing.colours = TerminalColours::Palette256;
    }
    // Colours and sextants are settled from the traits even when a mode is asked for by name or
    // tmux is in between; only the automatic picture choice below heeds tmux.
    drawing.sextants = KnownKitty(traits) || StartsWith(traits.term, "foot") || traits.vteVersion >= 6800;
    // A named mode is taken without checking that the terminal can show it.
    if (asked != TerminalGraphics::Auto) {
        drawing.graphics = asked;
    } else if (KnownKitty(traits) && !traits.insideTmux) {
        drawing.graphics = TerminalGraphics::Kitty;
    } else if (!traits.insideTmux && (StartsWith(traits.term, "foot") || StartsWith(traits.term, "mlterm") ||
                                      AnswerHasSixels(traits.deviceAttributes))) {
        drawing.graphics = TerminalGraphics::Sixel;
    } else {
        drawing.graphics = TerminalGraphics::Symbols;
    }
    return drawing;
}

}  // namespace host
