// The player's messages, DOS strings in code page 437 ("■" is FEh).
#pragma once

#include <string_view>

namespace player {

inline constexpr std::string_view kInsufficientMemoryText =
    "Insufficient memory to initialize animation kernel - program terminated!\n\r\n\r$";
inline constexpr std::string_view kUnableToInitializeText =
    "Unable to initialize music data - program terminated!\n\r\n\r$";

// This build carries no demo mode: an empty command line says so and ends.
inline constexpr std::string_view kDemoUnavailableText =
    "\xFE No demo mode in this version - name a module to play: KORVAN2 SONG.MOD\r\n$";

}  // namespace player
