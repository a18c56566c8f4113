// The player's messages, DOS strings in code page 437 ("■" is FEh).
#pragma once

#include <string_view>

namespace player {

inline constexpr std::string_view kInsufficientMemoryText =
    "Insufficient memory to initialize animation kernel - program terminated!\n\r\n\r$";
inline constexpr std::string_view kUnableToInitializeText =
    "Unable to initialize music data - program terminated!\n\r\n\r$";

inline constexpr std::string_view kDemoActivatedText = "\xFE Demo mode activated!\r\n$";

}  // namespace player
