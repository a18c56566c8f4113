// What the window shows over the machine's picture, never in it: the song
// line (for a few seconds when a song starts and when a key changes
// something), the help (F1) and a message box (why a module was refused).
// Screenshots, captures and recordings take the machine's picture alone.
//
// The overlay is a canvas of 80 x 25 cells of the VGA's 8x16 font laid over
// the picture's area, so it reads like the text screen at any window size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/frontends/front_end.h"

namespace host {

inline constexpr int kOverlayColumns = 80;
inline constexpr int kOverlayRows = 25;
inline constexpr int kOverlayWidth = kOverlayColumns * 8;
inline constexpr int kOverlayHeight = kOverlayRows * 16;

// "m:ss", or "h:mm:ss" from an hour on.
std::string ClockTime(double seconds);

// One line of what plays: "Title  0:12 / 3:11  position 5 / 40  volume 100 %",
// "paused" added while paused; the length only when known.
std::string SongLine(const SongStatus& song, bool paused, int volumePercent);

// The help's lines: the player's keys, and that every other key is the
// program's.
const std::vector<std::string>& HelpLines();

// `text` in lines of at most `width` columns, broken at blanks (a longer
// word is cut).
std::vector<std::string> WrapText(const std::string& text, int width);

struct OverlayContent {
    std::string songLine;          // the bottom row; empty for none
    std::vector<std::string> box;  // a framed box in the middle; empty for none
    bool Empty() const { return songLine.empty() && box.empty(); }
    friend bool operator==(const OverlayContent&, const OverlayContent&) = default;
};

// The overlay's pixels, kOverlayWidth x kOverlayHeight: 0 where the picture
// shows through, else 0xFFRRGGBB. Every drawn pixel is opaque, so drawing the
// overlay again over itself changes nothing.
struct OverlayCanvas {
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> rowUsed;  // per canvas row: any pixel drawn
};
OverlayCanvas DrawOverlay(const OverlayContent& content);

}  // namespace host
