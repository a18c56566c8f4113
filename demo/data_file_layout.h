// Where each piece lies in KORVAN2.DAT, as the player reads it and the data
// file's builder writes it. The player reads the pieces at these fixed
// offsets; nothing in the file points to them.
//   0       485     not read by the player (the builder's readable header)
//   485     6381    ScrollFont (the scroller's font block)
//   6866    2949    SmallFont (the entry's and comment screen's font block)
//   9815    150641  the demo song, a module, ending before the picture
//   160456  64000   the comment picture, 320 x 200 palette indexes
#pragma once

#include <cstdint>

namespace demo {

inline constexpr std::uint32_t kHeaderSize = 485;
inline constexpr std::uint32_t kScrollFontOffset = 485;
inline constexpr std::uint16_t kScrollFontSize = 6381;
inline constexpr std::uint32_t kSmallFontOffset = 6866;
inline constexpr std::uint16_t kSmallFontSize = 2949;
inline constexpr std::uint32_t kSongOffset = 9815;
inline constexpr std::uint32_t kSongMaxSize = 150641;
inline constexpr std::uint32_t kPictureOffset = 160456;
inline constexpr std::uint16_t kPictureSize = 64000;
inline constexpr std::uint32_t kDataFileSize = kPictureOffset + kPictureSize;  // 224456

// The pieces follow one another without gaps.
static_assert(kScrollFontOffset == kHeaderSize);
static_assert(kScrollFontOffset + kScrollFontSize == kSmallFontOffset);
static_assert(kSmallFontOffset + kSmallFontSize == kSongOffset);
static_assert(kSongOffset + kSongMaxSize == kPictureOffset);

}  // namespace demo
