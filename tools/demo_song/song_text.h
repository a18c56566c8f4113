// The demo song as tracker text, and the song it describes.
//
//   title KORVAN II
//   sample 01 kick 64            number, instrument (synthesised in code), volume
//   order intro verse verse      the order list, by pattern name
//   pattern verse                a new pattern of 64 empty rows
//   pattern verse2 like verse    a copy of another, to be changed
//   00 | C-2 01 F06 | --- .. ... | | A-1 03 ...
//
// A row line is the row number (00-63) and up to four cells between "|".
// A cell is a note (C-2, C#2, --- for none), a sample number (01-31, ".."
// for none) and an effect (three hexadecimal digits, "..." for none). In a
// copied pattern an empty cell keeps what the original holds there; in a
// new pattern it is empty. Lines starting with ';' are comments.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace song {

inline constexpr int kChannels = 4;
inline constexpr int kRows = 64;
inline constexpr int kSamples = 31;

struct Cell {
    int sample = 0;     // 1..31, 0 = none
    int period = 0;     // Amiga period, 0 = none
    int effect = 0;     // 0..15
    int parameter = 0;  // 0..255
    bool operator==(const Cell&) const = default;
};

using Row = std::array<Cell, kChannels>;

struct Pattern {
    std::string name;
    std::array<Row, kRows> rows{};
};

struct SampleUse {
    std::string instrument;  // empty = unused slot
    int volume = 64;
};

struct SongText {
    std::string title;
    std::array<SampleUse, kSamples> samples{};
    std::vector<Pattern> patterns;  // in order of first appearance
    std::vector<int> orders;        // indices into `patterns`
};

// The period of a note name such as "C-2" or "F#1" (octaves 1-3), 0 if none.
int NotePeriod(const std::string& name);

bool ParseSongText(const std::string& text, SongText& song, std::string& error);

}  // namespace song
