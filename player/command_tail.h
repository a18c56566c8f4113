// The player's rule for its command tail, on the tail's text alone: where
// the module name is and whether ".MOD" is added. The program applies it to
// the prefix in memory (ReadCommandTail); the host applies the same rule to
// the tail it hands over, to name the file the program will open.
#pragma once

#include <cstddef>
#include <string_view>

namespace player {

inline constexpr std::size_t kMaxNameCharacters = 80;
inline constexpr std::string_view kModExtension = ".MOD";

struct TailName {
    bool named = false;         // false: blanks only (or nothing)
    std::size_t start = 0;      // the first non-blank
    std::size_t length = 0;     // at most 80, up to a carriage return
    bool addExtension = false;  // the name holds no full stop: ".MOD" follows it
};

// `tail`: the tail's characters (without its length byte). The name runs
// from the first non-blank for at most 80 characters and stops at a
// carriage return.
constexpr TailName FindModuleName(std::string_view tail) {
    TailName name;
    while (name.start < tail.size() && tail[name.start] == ' ') ++name.start;
    if (name.start == tail.size()) return name;
    name.named = true;
    bool fullStop = false;
    while (name.start + name.length < tail.size() && name.length < kMaxNameCharacters) {
        const char character = tail[name.start + name.length];
        if (character == '\r') break;
        if (character == '.') fullStop = true;
        ++name.length;
    }
    name.addExtension = !fullStop;
    return name;
}

}  // namespace player
