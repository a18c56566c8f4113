/*
 * Turns short texts into a canvas of pixels in VGA text cells, to be laid over the picture.
 * DrawOverlay is the way in: it starts from a blank canvas, has the UTF-8 text converted to code
 * page 437 bytes, and puts the song line and then the box on it as font glyphs. SongLine,
 * HelpLines and WrapText make text and draw nothing. Nothing is kept between calls but two
 * constant tables built on first use, so equal content gives equal pixels.
 */
#include "host/frontends/window_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "host/output/cp437.h"
#include "host/output/vga_render.h"

namespace host {

namespace {

// The alpha byte is what tells drawn black (0xFF000000) from an untouched pixel (0), so every
// colour given to Canvas::Put must include it.
constexpr std::uint32_t kOpaque = 0xFF000000u;
// The song line: white on dark grey; the box: white on blue, a DOS dialog.
constexpr std::uint32_t kLineText = kOpaque | 0xFFFFFF;
constexpr std::uint32_t kLineBack = kOpaque | 0x202020;
constexpr std::uint32_t kBoxText = kOpaque | 0xFFFFFF;
constexpr std::uint32_t kBoxBack = kOpaque | 0x0000AA;
constexpr std::uint32_t kBoxFrame = kOpaque | 0x55FFFF;

// UTF-8 text as code page 437 bytes; what the font lacks becomes '?'.
std::string ToCp437(const std::string& utf8) {
    // Built once. Counting down lets the lowest code win where several share a character, and the
    // second loop then pins printable ASCII to its own codes whatever the table says.
    static const std::map<char32_t, std::uint8_t> codes = [] {
        std::map<char32_t, std::uint8_t> map;
        for (int code = 255; code >= 0; --code) map[Cp437ToUnicode(std::uint8_t(code))] = std::uint8_t(code);
        for (int code = 0x20; code < 0x7F; ++code) map[char32_t(code)] = std::uint8_t(code);
        return map;
    }();
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length; a stray continuation byte, or a sequence cut off by the
        // end of the string, is taken as a single byte, so the loop moves on and never reads past
        // the end.
        int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + std::size_t(length) > utf8.size()) length = 1;
        // The mask keeps the payload bits of the lead byte. For C3 A9 the length is 2: C3 & 1F =
        // 3, then 3 << 6 | 29h = E9h, the letter é.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            point = point << 6 | (static_cast<unsigned char>(utf8[i + std::size_t(k)]) & 0x3F);
        const auto found = codes.find(point);
        // Control characters become '?' too, even a newline. One byte comes out per character, so
        // the size of the result is its width in cells.
        out.push_back(found != codes.end() && point >= 0x20 ? char(found->second) : '?');
        i += std::size_t(length);
    }
    return out;
}

class Canvas {
public:
    Canvas() {
        canvas_.pixels.assign(std::size_t(kOverlayWidth) * kOverlayHeight, 0);
        canvas_.rowUsed.assign(kOverlayHeight, 0);
    }
    // Cells from `column` on in `row`: CP437 bytes in `text`.
    void Put(int row, int column, const std::string& text, std::uint32_t ink, std::uint32_t paper) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const int x0 = (column + int(i)) * 8;
            // A cell that is not wholly on the canvas is skipped, which keeps the pointer below in
            // range; text running off the right edge is clipped, not wrapped.
            if (x0 < 0 || x0 + 8 > kOverlayWidth || row < 0 || row >= kOverlayRows) continue;
            const auto glyph = FontGlyph(static_cast<std::uint8_t>(text[i]));
            for (int y = 0; y < 16; ++y) {
                const int canvasRow = row * 16 + y;
                canvas_.rowUsed[std::size_t(canvasRow)] = 1;
                std::uint32_t* out = &canvas_.pixels[std::size_t(canvasRow) * kOverlayWidth + std::size_t(x0)];
                // The top bit is the leftmost pixel. The paper is written as well as the ink, so a
                // later Put fully covers what the cell held before.
                for (int x = 0; x < 8; ++x) out[x] = (glyph[std::size_t(y)] & (0x80 >> x)) != 0 ? ink : paper;
            }
        }
    }
    // Moves the pixels out and leaves the canvas without its buffers, so no Put may follow.
    OverlayCanvas Take() { return std::move(canvas_); }

private:
    OverlayCanvas canvas_;
};

void DrawBox(Canvas& canvas, const std::vector<std::string>& lines) {
    std::vector<std::string> text;
    std::size_t widest = 0;
    for (const std::string& line : lines) {
        // Cut after the conversion, so the limit of 76 counts characters. With the frame and a
        // blank on each side that fills the 80 columns, as 23 lines and two frame rows fill the 25
        // rows; what is beyond is dropped.
        text.push_back(ToCp437(line).substr(0, kOverlayColumns - 4));
        widest = std::max(widest, text.back().size());
    }
    text.resize(std::min<std::size_t>(text.size(), kOverlayRows - 2));
    const int width = int(widest) + 4;
    const int height = int(text.size()) + 2;
    // The help has 13 lines, the widest of 65 characters: the box is 69 x 15 cells, with its
    // corner at column 5, row 5.
    const int left = (kOverlayColumns - width) / 2;
    const int top = (kOverlayRows - height) / 2;
    const std::string bar(std::size_t(width - 2), char(0xCD));
    canvas.Put(top, left, char(0xC9) + bar + char(0xBB), kBoxFrame, kBoxBack);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string padded = " " + text[i] + std::string(widest - text[i].size(), ' ') + " ";
        canvas.Put(top + 1 + int(i), left, std::string(1, char(0xBA)), kBoxFrame, kBoxBack);
        canvas.Put(top + 1 + int(i), left + 1, padded, kBoxText, kBoxBack);
        canvas.Put(top + 1 + int(i), left + width - 1, std::string(1, char(0xBA)), kBoxFrame, kBoxBack);
    }
    canvas.Put(top + height - 1, left, char(0xC8) + bar + char(0xBC), kBoxFrame, kBoxBack);
}

}  // namespace

std::string ClockTime(double seconds) {
    // Fractions are dropped and negative times show as 0:00. 3725 seconds gives 1:02:05.
    const long whole = seconds > 0 ? long(seconds) : 0;
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

std::string SongLine(const SongStatus& song, bool paused, int volumePercent) {
    std::string line = song.title;
    line += "  " + ClockTime(song.elapsed);
    if (song.length > 0) line += " / " + ClockTime(song.length);
    if (song.positions > 0) {
        // The order counts from 0 and is shown from 1: order 4 of 40 reads "position 5 / 40". A
        // negative order shows as position 1.
        line += "  position " + std::to_string(std::max(song.order, 0) + 1) + " / " + std::to_string(song.positions);
    }
    if (paused) line += "  paused";
    line += "  volume " + std::to_string(volumePercent) + " %";
    return line;
}

const std::vector<std::string>& HelpLines() {
    // Lines past 76 characters, or more than 23 of them, would be cut by DrawBox.
    static const std::vector<std::string> lines = {
        "Keys",
        "",
        "Letters, digits, Space, Enter and Esc go to the program as typed:",
        "they are its keys. The player's own keys are on Ctrl+Alt:",
        "",
        "  Ctrl+Alt+P, Alt+Pause      pause, and go on",
        "  Ctrl+Alt+N / Ctrl+Alt+B    next / previous module of the list",
        "  Ctrl+Alt+Right / Left      10 seconds ahead / back",
        "  Ctrl+Alt+U / Ctrl+Alt+D    volume up / down",
        "  Ctrl+Alt+R                 start / stop a recording (.mp4)",
        "  Alt+Enter                  full screen, and back",
        "  F12, Ctrl+F5               screenshot (.png)",
        "  F1                         this help, and away",
    };
    return lines;
}

// The width must be at least 1, since the cutting loop shortens the word by that much in each
// pass. Runs of blanks collapse into one.
std::vector<std::string> WrapText(const std::string& text, int width) {
    std::vector<std::string> lines;
    std::string line;
    std::string word;
    auto flushWord = [&] {
        // A word too long for any line starts on a line of its own: at width 5, "ab cdefghijk"
        // gives "ab", "cdefg", "hijk".
        while (int(word.size()) > width) {
            if (!line.empty()) lines.push_back(line);
            line.clear();
            lines.push_back(word.substr(0, std::size_t(width)));
            word.erase(0, std::size_t(width));
        }
        if (word.empty()) return;
        if (line.empty()) {
            line = word;
        } else if (int(line.size() + 1 + word.size()) <= width) {
            line += " " + word;
        } else {
            lines.push_back(line);
            line = word;
        }
        word.clear();
    };
    for (const char c : text) {
        if (c == ' ' || c == '\n') {
            flushWord();
            if (c == '\n') {
                // Pushed even when empty, so a blank line in the text survives.
                lines.push_back(line);
                line.clear();
            }
        } else {
            word.push_back(c);
        }
    }
    flushWord();
    if (!line.empty()) lines.push_back(line);
    return lines;
}

OverlayCanvas DrawOverlay(const OverlayContent& content) {
    Canvas canvas;
    if (!content.songLine.empty()) {
        std::string line = " " + ToCp437(content.songLine) + " ";
        // Pads or cuts to the full row, so the dark bar spans the whole width.
        line.resize(kOverlayColumns, ' ');
        canvas.Put(kOverlayRows - 1, 0, line, kLineText, kLineBack);
    }
    // Drawn last, so a box of full height covers the song line.
    if (!content.box.empty()) DrawBox(canvas, content.box);
    return canvas.Take();
}

}  // namespace host
