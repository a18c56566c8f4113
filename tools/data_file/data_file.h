// Assembles KORVAN2.DAT from its pieces and checks every rule a shipped
// file must keep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "demo/data_file_layout.h"
#include "tools/demo_fonts/font_block.h"
#include "tools/picture/canvas.h"

namespace content {

// The layout is the player's own.
using demo::kDataFileSize;
using demo::kHeaderSize;
using demo::kPictureOffset;
using demo::kPictureSize;
using demo::kScrollFontOffset;
using demo::kScrollFontSize;
using demo::kSmallFontOffset;
using demo::kSmallFontSize;
using demo::kSongMaxSize;
using demo::kSongOffset;

struct DataPieces {
    std::string version;                   // the program's version, for the header
    std::vector<std::uint8_t> scrollFont;  // 6381 bytes
    std::vector<std::uint8_t> smallFont;   // 2949 bytes
    std::vector<std::uint8_t> song;        // a module file, at most 150641 bytes
    picture::Pixels picture{};
};

// The 485 readable bytes at the start: name, version, where each piece
// lies, a line of ours, then an end-of-file mark and zeros.
std::vector<std::uint8_t> DataFileHeader(const std::string& version, std::size_t songSize);

// False with `error` set when a piece does not fit its slot.
bool AssembleDataFile(const DataPieces& pieces, std::vector<std::uint8_t>& file, std::string& error);

// The rules of each font, given the message the scroll font must draw.
FontRules ScrollFontRules(std::string_view scrollText);
FontRules SmallFontRules();

// Empty when the demo song is fit to ship: an "M.K." module that fits its
// slot, plays at least 90 s before it repeats, changes speed but never tempo,
// uses at least twelve of the effects the player shows off, and has every
// sample using the full range.
std::string CheckSong(const std::vector<std::uint8_t>& song);

// Empty when the whole file keeps its layout and every piece its rules.
std::string CheckDataFile(const std::vector<std::uint8_t>& file, std::string_view scrollText);

// The song inside a data file: the module at the song's offset, as long as
// its own headers make it (the zero padding after it left out).
std::vector<std::uint8_t> SongOf(const std::vector<std::uint8_t>& file);

}  // namespace content
