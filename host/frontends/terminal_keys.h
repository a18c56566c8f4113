// Keys read from a terminal (through ncursesw's get_wch) as the set-1 codes a
// PC keyboard sends. A terminal reports no releases, so every key becomes a
// whole stroke: make, then break, with Shift or Ctrl around it when the
// character needs them.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// `character` is what get_wch returned as a character (OK), `keyCode` what it
// returned as a function key (KEY_CODE_YES: KEY_UP, KEY_F(1), ...). Empty
// for anything a PC keyboard cannot type.
std::vector<std::uint8_t> ScanCodesForTerminalCharacter(std::uint32_t character);
std::vector<std::uint8_t> ScanCodesForTerminalKeyCode(int keyCode);
// Terminals send Alt+key as Esc followed at once by the key's character:
// the stroke with left Alt held. Empty when the character has no key.
std::vector<std::uint8_t> ScanCodesForTerminalAltCharacter(std::uint32_t character);

}  // namespace host
