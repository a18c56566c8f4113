// Where each piece lies in KORVAN2.DAT. The player reads the pieces at
// these fixed offsets; nothing in the file points to them.
#pragma once

#include <cstddef>

namespace content {

inline constexpr std::size_t kHeaderSize = 485;
inline constexpr std::size_t kScrollFontOffset = 485;
inline constexpr std::size_t kSmallFontOffset = 6866;
inline constexpr std::size_t kSongOffset = 9815;
inline constexpr std::size_t kSongMaxSize = 150641;
inline constexpr std::size_t kPictureOffset = 160456;
inline constexpr std::size_t kPictureSize = 64000;
inline constexpr std::size_t kDataFileSize = kPictureOffset + kPictureSize;  // 224456

static_assert(kSongOffset + kSongMaxSize == kPictureOffset);

}  // namespace content
