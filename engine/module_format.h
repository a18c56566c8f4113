// The layout of a four-channel module file as the engine reads it, and the
// limits of its values. One home for these numbers: the loader, the
// sequencer and the effects all read them from here.
//
//   0      20 bytes  song name
//   20     15 or 31 sample headers of 30 bytes (fields below)
//   472    order list of a 15-sample module (600-byte header)
//   952    order list of a 31-sample module (1084-byte header)
//   1080   "M.K." or "FLT4": a 31-sample module
//   header patterns of 64 rows x 4 channels x 4 bytes, then the samples
#pragma once

#include <cstdint>

namespace engine::module_format {

// The two layouts: 31 sample headers and a signature, or the older 15
// without one. The song length byte comes right before the order list.
inline constexpr std::uint16_t kSamples31 = 31;
inline constexpr std::uint16_t kOrderList31 = 952;
inline constexpr std::uint16_t kHeaderSize31 = 1084;
inline constexpr std::uint16_t kSamples15 = 15;
inline constexpr std::uint16_t kOrderList15 = 472;
inline constexpr std::uint16_t kHeaderSize15 = 600;
inline constexpr std::uint16_t kSongLengthBeforeOrders = 2;
inline constexpr std::uint16_t kOrderListEntries = 128;

inline constexpr std::uint16_t kSampleHeadersOffset = 20;
inline constexpr std::uint16_t kSampleHeaderSize = 30;
// Fields of a sample header; words are big-endian in the file.
inline constexpr std::uint16_t kSampleLength = 22;      // words
inline constexpr std::uint16_t kSampleFinetune = 24;    // low nibble
inline constexpr std::uint16_t kSampleVolume = 25;      // 0..64
inline constexpr std::uint16_t kSampleLoopStart = 26;   // words
inline constexpr std::uint16_t kSampleLoopLength = 28;  // words

inline constexpr std::uint16_t kSignatureOffset = 1080;
// The loader's rule: "M." (as in "M.K.") or "FL" (as in "FLT4") at the
// signature make a 31-sample module; anything else is read as 15 samples.
inline constexpr bool Has31Samples(std::uint8_t first, std::uint8_t second) {
    return (first == 'M' && second == '.') || (first == 'F' && second == 'L');
}

inline constexpr std::uint16_t kCellBytes = 4;
inline constexpr std::uint16_t kRowBytes = 16;  // four channels' cells
inline constexpr std::uint16_t kPatternBytes = 1024;
inline constexpr std::uint8_t kLastRow = 63;

inline constexpr std::uint8_t kMaxVolume = 64;

}  // namespace engine::module_format
