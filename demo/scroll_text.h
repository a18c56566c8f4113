// The message that scrolls through the player screen's band in demo mode.
#pragma once

#include <cstddef>
#include <string_view>

namespace demo {

inline constexpr std::size_t kScrollTextLength = 2898;  // characters before the NUL
inline constexpr std::size_t kScrollTextPhrases = 54;
inline constexpr std::string_view kScrollSeparator = " ... ";
inline constexpr std::size_t kScrollTrailingBlanks = 24;

// The message and its NUL terminator: size() is kScrollTextLength + 1.
std::string_view ScrollText();

// True for the characters the scroll font draws: A-Z, digits, the blank,
// . , ' ( ) * - / : ? ! and the block character FEh.
constexpr bool ScrollCharacter(char c) {
    constexpr std::string_view kPunctuation = ".,'()*-/:?! ";
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\xFE' ||
           kPunctuation.find(c) != std::string_view::npos;
}

// nullptr when `text` (the characters, without the NUL) has the message's
// form, else what breaks it. The form keeps the scroller's timing: a fixed
// length, phrases joined by " ... ", and a run of blanks at the end so the
// band empties before the text starts over.
constexpr const char* ScrollTextFormFault(std::string_view text) {
    if (text.size() != kScrollTextLength) return "the text is not 2898 characters long";
    for (char c : text)
        if (!ScrollCharacter(c)) return "the text holds a character the scroll font does not draw";
    std::size_t separators = 0, ellipses = 0;
    for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
        if (text.substr(i, 3) == "...") ++ellipses;
        if (text.substr(i, kScrollSeparator.size()) == kScrollSeparator) ++separators;
    }
    if (separators != kScrollTextPhrases - 1) return "the text does not hold 53 separators \" ... \"";
    const std::size_t blanksFrom = text.size() - kScrollTrailingBlanks;
    if (text.find_last_not_of(' ') != blanksFrom - 1) return "the text does not end in exactly 24 blanks";
    if (text.substr(blanksFrom - 3, 3) != "..." || text[blanksFrom - 4] == ' ' || text[blanksFrom - 4] == '.')
        return "the last phrase does not end in \"...\"";
    if (ellipses != separators + 1) return "a phrase holds \"...\" of its own";
    return nullptr;
}

}  // namespace demo
