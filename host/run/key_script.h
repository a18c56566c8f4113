// Scripted keys (--keys): comma-separated items
//   T:KEY     press and release KEY at virtual second T (esc, enter, a, f1,
//             up, ...; see KeyByName), e.g. 2.5:esc
//   T:"TEXT"  type TEXT from second T on, one key every 50 ms, Shift held
//             for capitals and shifted punctuation, e.g. 1:"Hello, world"
// A comma inside quotes belongs to the text; "" inside quotes is a quote.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/types.h"

namespace host {

// One scan code byte arriving at the keyboard controller.
struct ScriptedCode {
    pc::Tick time = 0;
    std::uint8_t code = 0;
    friend constexpr bool operator==(ScriptedCode, ScriptedCode) = default;
};

class KeyScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long a scripted key is held, and the pace of typed text.
inline constexpr pc::Tick kKeyHoldTicks = pc::kPitHz / 50;     // 20 ms
inline constexpr pc::Tick kTypingStepTicks = pc::kPitHz / 20;  // 50 ms

// The codes in time order. Throws KeyScriptError with a message that names
// the bad item.
std::vector<ScriptedCode> ParseKeyScript(std::string_view script);

// Parses a virtual time in seconds ("2", "0.5", "1.25"); nullopt-like false
// on anything else (negative, empty, trailing junk, not finite).
bool ParseSeconds(std::string_view text, pc::Tick& ticks);

}  // namespace host
