// The terminal front end's escape stream, read straight from a
// pseudo-terminal and decoded back: cells (cursor moves, SGR colours in
// 24-bit, 256 and 16, UTF-8 glyphs, erases) and sixel pictures. It shows
// the picture's colours in their places, the text screen in the DAC's
// colours, nothing written while the picture stands still, and the picture
// fitted again when the terminal's size changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/frontends/terminal_picture.h"
#include "host/frontends/terminal_screen.h"
#include "host/output/vga_render.h"
#include "pc/machine.h"
#include "tests/support/scratch_directory.h"

namespace {

using Clock = std::chrono::steady_clock;

// --- the decoder -----------------------------------------------------------

struct DecodedCell {
    char32_t glyph = U' ';
    int foreground = -1;  // 0xRRGGBB, 0x1000000 + n for colour number n, -1 default
    int background = -1;
    // Counts the glyphs put in this cell since the grid was last reset or erased, so zero shows
    // that the program left the cell alone, which a colour or a blank glyph could not show.
    int writes = 0;
};

// Colour numbers start above the 24-bit range so that they cannot equal a direct colour: number 4
// becomes 0x1000004, while the direct colour 0x000004 stays 4.
constexpr int Indexed(int n) { return 0x1000000 + n; }

// A sixel picture as it was placed: its cell and its pixels.
struct DecodedSixel {
    int row = 0;
    int column = 0;
    host::RgbImage image;
};

// A small terminal model. Feed cuts the stream into steps, each of which changes the cursor, the
// pen colours, the cells or the list of sixel pictures; the tests then read the resulting state.
class StreamDecoder {
public:
    StreamDecoder(int columns, int rows) { Resize(columns, rows); }
    // Blanks the whole grid but keeps the cursor, the pen colours, the erase count and the
    // unfinished bytes. The cursor may then lie outside the new grid, which Step allows for before
    // it writes a cell.
    void Resize(int columns, int rows) {
        columns_ = columns;
        rows_ = rows;
        cells_.assign(std::size_t(columns * rows), DecodedCell{});
    }
    // There is no range check: row and column are zero-based and must lie inside the size last
    // given to Resize.
    const DecodedCell& At(int row, int column) const { return cells_[std::size_t(row * columns_ + column)]; }
    int Erases() const { return erases_; }
    const std::vector<DecodedSixel>& Sixels() const { return sixels_; }
    std::u32string RowText(int row) const {
        std::u32string text;
        for (int column = 0; column < columns_; ++column) text += At(row, column).glyph;
        return text;
    }
    void ClearWriteCounts() {
        for (DecodedCell& cell : cells_) cell.writes = 0;
    }

    // Bytes as they come: a sequence cut between two reads waits for its end.
    void Feed(const std::string& bytes) {
        pending_ += bytes;
        std::size_t i = 0;
        while (i < pending_.size()) {
            const std::size_t next = Step(pending_, i);
            // An unfinished sequence ends the loop with i still at its first byte. The erase below
            // then keeps it whole, and the next Feed decodes it again from the start with the new
            // bytes behind it.
            if (next == std::string::npos) break;
            i = next;
        }
        pending_.erase(0, i);
    }

private:
    // Decodes one item at i, either an escape sequence, a control character or a glyph, and
    // returns the index just after it. The result is npos when the item's end has not arrived;
    // nothing may be changed in that case, since the item will be decoded again.
    std::size_t Step(const std::string& s, std::size_t i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0x1B) {
            if (i + 1 >= s.size()) return std::string::npos;
            const char kind = s[i + 1];
            if (kind == '[') return Csi(s, i + 2);
            if (kind == 'P') return Dcs(s, i + 2);
            if (kind == '_' || kind == ']') {
                const std::size_t end = s.find("\x1b\\", i);
                return end == std::string::npos ? std::string::npos : end + 2;
            }
            return i + 2;
        }
        if (c < 0x20) {
            if (c == '\r') column_ = 0;
            // A line feed on the last row stays there; the model does not scroll.
            if (c == '\n') row_ = std::min(row_ + 1, rows_ - 1);
            return i + 1;
        }
        // The lead byte tells how many continuation bytes follow. For E2 96 80 that is two: the
        // mask 0x3F >> 2 leaves 2 of the lead byte, then 2 << 6 | 0x16 gives 0x96 and 0x96 << 6 |
        // 0 gives U+2580.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // i + more is the index of the glyph's last byte, so a glyph cut between two reads waits
        // instead of being stored half decoded.
        if (i + std::size_t(more) >= s.size()) return std::string::npos;
        char32_t glyph = more > 0 ? char32_t(c & (0x3F >> more)) : char32_t(c);
        ++i;
        for (; more > 0 && i < s.size(); --more, ++i) glyph = glyph << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
        // Cursor moves are taken as sent, without clamping, and a Resize can leave the cursor
        // outside, so a glyph beyond the grid is dropped here.
        if (row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_) {
            DecodedCell& cell = cells_[std::size_t(row_ * columns_ + column_)];
            cell.glyph = glyph;
            cell.foreground = foreground_;
            cell.background = background_;
            ++cell.writes;
        }
        // The cursor stops at the last column instead of wrapping, so further glyphs overwrite
        // that cell until the stream moves the cursor.
        column_ = std::min(column_ + 1, columns_ - 1);
        return i;
    }

    std::size_t Csi(const std::string& s, std::size_t i) {
        // Parameter and intermediate bytes lie below 0x40; the first byte from 0x40 to 0x7E ends
        // the sequence and names its function.
        std::size_t end = i;
        while (end < s.size() && (s[end] < 0x40 || s[end] > 0x7E)) ++end;
        if (end >= s.size()) return std::string::npos;
        const std::string parameters = s.substr(i, end - i);
        std::vector<int> numbers;
        // Private sequences such as ?25h get no numbers, because their leading question mark is
        // not part of the plain number list.
        if (!parameters.empty() && parameters[0] != '?') {
            std::size_t at = 0;
            // The comparison includes the end of the string so that an empty last item counts as
            // 0: "5;" gives 5 and 0.
            while (at <= parameters.size()) {
                const std::size_t semicolon = parameters.find(';', at);
                const std::string item =
                    parameters.substr(at, semicolon == std::string::npos ? std::string::npos : semicolon - at);
                numbers.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
                if (semicolon == std::string::npos) break;
                at = semicolon + 1;
            }
        }
        switch (s[end]) {
            case 'H':
                // Positions are one-based in the stream and zero-based here; a missing or zero
                // parameter means 1. "5;1" gives row 4, column 0, and no parameters give the top
                // left corner.
                row_ = (numbers.size() > 0 && numbers[0] > 0 ? numbers[0] : 1) - 1;
                column_ = (numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1) - 1;
                break;
            case 'J':
                if (!numbers.empty() && numbers[0] == 2) {
                    // Erased cells take the current background, as on terminals with background
                    // colour erase, and their write counts start again. A picture's margins can
                    // therefore be checked after the erase that precedes it.
                    for (DecodedCell& cell : cells_) cell = DecodedCell{U' ', -1, background_, 0};
                    ++erases_;
                }
                break;
            // An SGR sequence without parameters means a reset, so it is passed on as a single 0.
            case 'm': Sgr(numbers.empty() ? std::vector<int>{0} : numbers); break;
            default: break;
        }
        return end + 1;
    }

    // Changes the pen only; cells take the colours when glyphs are written or, for the background,
    // when the screen is erased. Codes work from left to right, so "0;31" resets first and then
    // sets colour number 1.
    void Sgr(const std::vector<int>& n) {
        for (std::size_t k = 0; k < n.size(); ++k) {
            const int v = n[k];
            if (v == 0)
                foreground_ = background_ = -1;
            else if (v >= 30 && v <= 37)
                foreground_ = Indexed(v - 30);
            else if (v >= 90 && v <= 97)
                foreground_ = Indexed(v - 90 + 8);
            else if (v >= 40 && v <= 47)
                background_ = Indexed(v - 40);
            else if (v >= 100 && v <= 107)
                background_ = Indexed(v - 100 + 8);
            else if (v == 39)
                foreground_ = -1;
            else if (v == 49)
                background_ = -1;
            else if ((v == 38 || v == 48) && k + 2 < n.size() && n[k + 1] == 5) {
                (v == 38 ? foreground_ : background_) = Indexed(n[k + 2]);
                // Steps over the colour's own parameters so that they are not read as codes: in
                // 38;5;44 the 44 would otherwise set the background to colour number 4.
                k += 2;
            } else if ((v == 38 || v == 48) && k + 4 < n.size() && n[k + 1] == 2) {
                (v == 38 ? foreground_ : background_) = n[k + 2] << 16 | n[k + 3] << 8 | n[k + 4];
                k += 4;
            }
        }
    }

    // DCS ... q <sixel data> ST
    std::size_t Dcs(const std::string& s, std::size_t i) {
        // The whole string must have arrived before anything is stored, otherwise a picture spread
        // over several reads would be added in pieces or twice.
        const std::size_t end = s.find("\x1b\\", i);
        if (end == std::string::npos) return std::string::npos;
        // The first q separates the parameters from the sixel data. One found after the terminator
        // belongs to later output, so this string then holds no picture.
        const std::size_t q = s.find('q', i);
        if (q != std::string::npos && q < end) sixels_.push_back(DecodeSixel(s.substr(q + 1, end - q - 1)));
        return end + 2;
    }

    // Draws the data into rows that grow as pixels are set, then copies them into one RGB image.
    // The size comes from the pixels drawn, not from the declared raster size, so blank rows at
    // the bottom do not count. The text cursor gives the position and is not moved.
    DecodedSixel DecodeSixel(const std::string& data) {
        DecodedSixel sixel;
        sixel.row = row_;
        sixel.column = column_;
        std::map<int, int> palette;
        std::vector<std::vector<int>> pixels;  // rows of 0xRRGGBB, -1 unset
        int colour = 0;
        int x = 0;
        int band = 0;
        // Reads digits from `at` and leaves it on the first byte that is not a digit; with no
        // digits the value is 0.
        auto number = [&](std::size_t& at) {
            int value = 0;
            while (at < data.size() && data[at] >= '0' && data[at] <= '9') value = value * 10 + (data[at++] - '0');
            return value;
        };
        // Draws one sixel column `count` times. Bit 0 is the top pixel of the band, so bit 3 in
        // band 2 lands on row 2 * 6 + 3 = 15. Clear bits leave earlier pixels alone, which lets
        // several colours share a band.
        auto plot = [&](int bits, int count) {
            for (int b = 0; b < 6; ++b) {
                if ((bits >> b & 1) == 0) continue;
                const std::size_t y = std::size_t(band * 6 + b);
                if (pixels.size() <= y) pixels.resize(y + 1);
                if (pixels[y].size() < std::size_t(x + count)) pixels[y].resize(std::size_t(x + count), -1);
                for (int k = 0; k < count; ++k) pixels[y][std::size_t(x + k)] = palette[colour];
            }
            // The position advances even when no bit is set; that is how '?' skips over columns.
            x += count;
        };
        for (std::size_t at = 0; at < data.size();) {
            const char c = data[at];
            if (c == '"') {  // raster attributes
                ++at;
                while (at < data.size() && (std::isdigit(static_cast<unsigned char>(data[at])) || data[at] == ';'))
                    ++at;
            } else if (c == '#') {
                ++at;
                colour = number(at);
                // "#5" alone selects colour 5, while "#5;2;100;33;0" defines it as well. The
                // definition is read through a separate index, and `at` moves past it at the end.
                if (at < data.size() && data[at] == ';') {
                    std::size_t p = at + 1;
                    const int system = number(p);
                    int v[3] = {};
                    for (int& value : v) {
                        if (p < data.size() && data[p] == ';') ++p;
                        value = number(p);
                    }
                    if (system == 2) {
                        // Sixel components are percentages; adding 50 rounds to the nearest of 0
                        // to 255. So 100 gives 255, 50 gives 128 and 33 gives 84.
                        auto scale = [](int percent) { return (percent * 255 + 50) / 100; };
                        palette[colour] = scale(v[0]) << 16 | scale(v[1]) << 8 | scale(v[2]);
                    }
                    at = p;
                }
            } else if (c == '!') {
                ++at;
                const int count = number(at);
                // The character after the count is the sixel to repeat: "!12~" sets all six pixels
                // in twelve columns.
                if (at < data.size()) plot(data[at++] - '?', count);
            } else if (c == '$') {
                // Goes back to the left edge of the same band, where the next colour is laid over
                // the pixels already drawn.
                x = 0;
                ++at;
            } else if (c == '-') {
                x = 0;
                ++band;
                ++at;
            } else if (c >= '?' && c <= '~') {
                // Sixel characters carry their six bits as an offset from '?': '?' is 0 and '~' is
                // 63, a full column.
                plot(c - '?', 1);
                ++at;
            } else {
                ++at;
            }
        }
        // Rows end at their last set pixel and so differ in length; the image takes the widest
        // one, and what is missing stays black.
        std::size_t width = 0;
        for (const auto& line : pixels) width = std::max(width, line.size());
        sixel.image.width = int(width);
        sixel.image.height = int(pixels.size());
        sixel.image.rgb.assign(width * pixels.size() * 3, 0);
        for (std::size_t y = 0; y < pixels.size(); ++y)
            for (std::size_t px = 0; px < pixels[y].size(); ++px) {
                // Unset pixels are -1 and become black, like the fill above; without this the
                // shifts would turn them white.
                const int rgb = std::max(pixels[y][px], 0);
                std::uint8_t* out = &sixel.image.rgb[(y * width + px) * 3];
                out[0] = std::uint8_t(rgb >> 16);
                out[1] = std::uint8_t(rgb >> 8);
                out[2] = std::uint8_t(rgb);
            }
        return sixel;
    }

    int columns_ = 0;
    int rows_ = 0;
    std::vector<DecodedCell> cells_;
    int row_ = 0;
    int column_ = 0;
    int foreground_ = -1;
    int background_ = -1;
    int erases_ = 0;
    std::vector<DecodedSixel> sixels_;
    std::string pending_;
};

// --- a program in a pseudo-terminal ------------------------------------------

struct Chunk {
    Clock::time_point at;
    std::string bytes;
};

// Runs a program as the child on a pseudo-terminal and plays the terminal's side: ReadUntil
// collects its output, answers its queries and feeds the attached decoders. Output is read only
// inside ReadUntil, so queries also stay unanswered until a test calls it.
class PtyRun {
public:
    PtyRun(const std::vector<std::string>& arguments, int columns, int rows,
           const std::vector<std::string>& environment, int cellWidth = 0, int cellHeight = 0) {
        winsize size{};
        size.ws_col = std::uint16_t(columns);
        size.ws_row = std::uint16_t(rows);
        // Without a cell size the pixel fields are 0, which tells the program that the terminal
        // does not report one.
        size.ws_xpixel = std::uint16_t(columns * cellWidth);
        size.ws_ypixel = std::uint16_t(rows * cellHeight);
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            // Removes what the terminal running the tests may have set, so that its kind does not
            // affect the result. The test's own settings come later and can bring a name back, as
            // COLORTERM=truecolor does.
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "TMUX", "KITTY_WINDOW_ID",
                                     "TERM_PROGRAM", "XTERM_VERSION", "VTE_VERSION"})
                unsetenv(name);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // putenv keeps the pointer it is given, so each item needs a copy that lasts until
            // execv.
            for (const std::string& item : environment) putenv(strdup(item.c_str()));
            std::vector<char*> argv;
            for (const std::string& argument : arguments) argv.push_back(strdup(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit leaves without running the test process's exit
            // handlers a second time in the child.
            _exit(127);
        }
    }
    ~PtyRun() {
        // The check on pid_ matters: after a failed fork it is -1, and kill(-1) would signal every
        // process the user may signal. The wait reaps the child.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool Started() const { return pid_ > 0; }
    void Resize(int columns, int rows) {
        winsize size{};
        size.ws_col = std::uint16_t(columns);
        size.ws_row = std::uint16_t(rows);
        // The new size is set before the signal so that the program's handler finds it when it
        // asks. The pixel sizes become 0.
        ioctl(master_, TIOCSWINSZ, &size);
        kill(pid_, SIGWINCH);
    }
    void Type(const std::string& keys) { [[maybe_unused]] ssize_t n = write(master_, keys.data(), keys.size()); }
    // Reads for up to `limit`, until `done` says so; true when it did.
    template <typename Done>
    bool ReadUntil(std::chrono::milliseconds limit, Done done) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            // The condition is tested before each read, so a state that is already decoded
            // succeeds without waiting for more output.
            if (done()) return true;
            pollfd input{master_, POLLIN, 0};
            // The short wait brings the loop back to the deadline and the condition even when the
            // program is silent.
            if (poll(&input, 1, 20) <= 0) continue;
            char buffer[65536];
            const ssize_t got = read(master_, buffer, sizeof buffer);
            // Once the child has closed its side, read gives 0 or an error; the last decoded state
            // then decides the result.
            if (got <= 0) return done();
            chunks_.push_back(Chunk{Clock::now(), std::string(buffer, std::size_t(got))});
            AnswerQueries(chunks_.back().bytes);
            for (auto* decoder : decoders_) decoder->Feed(chunks_.back().bytes);
        }
        return done();
    }
    // The decoder is not owned and must live as long as this run reads. It gets only the output
    // read after this call; earlier chunks are not replayed.
    void Attach(StreamDecoder* decoder) { decoders_.push_back(decoder); }
    const std::vector<Chunk>& Chunks() const { return chunks_; }
    // Joins the chunks so that a search also finds text that was split between two reads.
    std::string All() const {
        std::string all;
        for (const Chunk& chunk : chunks_) all += chunk.bytes;
        return all;
    }
    // The answer a terminal gives to the device attributes query.
    std::string deviceAttributes = "\x1b[?62;22c";

private:
    void AnswerQueries(const std::string& bytes) {
        if (bytes.find("\x1b[c") != std::string::npos) Type(deviceAttributes);
    }
    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    std::vector<Chunk> chunks_;
    std::vector<StreamDecoder*> decoders_;
};

// The test program's picture (frontends_testprog.cpp: 10 x 10 blocks of
// colour x / 10 + y / 10 * 32, a grey ramp over the first 64 colours), made
// the same way on a machine here.
host::RgbImage TestProgramPicture() {
    pc::Machine m;
    m.bios.SetVideoMode(0x13);
    auto screen = m.memory.Bytes(0xA000, 0, 64000);
    // Pixel (25, 13) gets 2 + 1 * 32 = 34. Eight rows of blocks use up the 256 values, so at y =
    // 80 the mask brings the numbers back to 0.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[std::size_t(y * 320 + x)] = std::uint8_t((x / 10 + y / 10 * 32) & 0xFF);
    // One index is enough for the whole ramp: the DAC moves to the next colour after every three
    // components written to 0x3C9. Components have six bits, hence 0 to 63.
    m.Out(0x3C8, 0);
    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 3; ++c) m.Out(0x3C9, std::uint8_t(i));
    return host::RenderPicture(m);
}

// Gives one char for each glyph, so a position in the result is still the screen column; glyphs
// outside ASCII become '?'.
std::string Narrow(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

std::vector<std::string> TestProgram(const std::string& graphics) {
    return {FRONTENDS_TESTPROG, "--terminal", "--terminal-graphics", graphics};
}

// The picture area's cells whose pixels are all one colour show that colour
// as the background of a space.
TEST(TerminalStream, SymbolsShowThePictureColoursInTheirPlaces) {
    PtyRun run(TestProgram("symbols"), 100, 40, {"COLORTERM=truecolor"});
    ASSERT_TRUE(run.Started());
    StreamDecoder decoder(100, 40);
    run.Attach(&decoder);
    // The status line under the picture says the picture is there.
    const host::PictureArea area = host::FitPicture(100, 39, 1, 2);
    ASSERT_TRUE(run.ReadUntil(std::chrono::seconds(30), [&] {
        return Narrow(decoder.RowText(area.row + area.rows)).find("Korvan II front-end test") != std::string::npos;
    })) << Narrow(decoder.RowText(area.row + area.rows));
    const host::RgbImage picture = TestProgramPicture();
    // Gives each cell 8 x 8 sample pixels, enough to tell cells of one colour from cells that lie
    // across a block's edge.
    const host::RgbImage scaled = host::ScaleNearest(picture, area.columns * 8, area.rows * 8);
    int uniform = 0;
    int matching = 0;
    for (int row = 0; row < area.rows; ++row) {
        for (int column = 0; column < area.columns; ++column) {
            const host::RgbImage::Rgb first = scaled.Pixel(column * 8, row * 8);
            bool same = true;
            for (int y = 0; y < 8 && same; ++y)
                for (int x = 0; x < 8 && same; ++x) same = scaled.Pixel(column * 8 + x, row * 8 + y) == first;
            // A cell with several colours is drawn with a glyph that the renderer chooses, so
            // there is no single expected value for it.
            if (!same) continue;
            ++uniform;
            const DecodedCell& cell = decoder.At(area.row + row, area.column + column);
            if (cell.glyph == U' ' && cell.background == host::PackRgb(first)) ++matching;
        }
    }
    // Makes sure that the percentage below rests on a fair number of cells and cannot pass with
    // none.
    ASSERT_GT(uniform, area.rows * area.columns / 4);
    EXPECT_GE(matching * 100, uniform * 97) << matching << " of " << uniform;
}

// The same picture as sixels: decoded, its pixels are the picture's, scaled
// to the cells' pixels.
TEST(TerminalStream, SixelsShowThePicture) {
    PtyRun run(TestProgram("auto"), 80, 30, {}, 8, 16);
    // This must be set before the first ReadUntil, which is where the answer is sent.
    run.deviceAttributes = "\x1b[?62;4;22c";  // a terminal that draws sixels
    ASSERT_TRUE(run.Started());
    StreamDecoder decoder(80, 30);
    run.Attach(&decoder);
    ASSERT_TRUE(run.ReadUntil(std::chrono::seconds(30), [&] { return !decoder.Sixels().empty(); }));
    const host::PictureArea area = host::FitPicture(80, 28, 8, 16);
    const DecodedSixel& sixel = decoder.Sixels().front();
    EXPECT_EQ(sixel.row, area.row);
    EXPECT_EQ(sixel.column, area.column);
    // The width must match exactly because the loop below reads the decoded image up to the
    // expected width.
    ASSERT_EQ(sixel.image.width, area.PixelWidth());
    // Sixels come in bands of six rows: the last few may be left out.
    ASSERT_GE(sixel.image.height, area.PixelHeight() - 5);
    const host::RgbImage expected = host::ScaleNearest(TestProgramPicture(), area.PixelWidth(), area.PixelHeight());
    int close = 0;
    for (int y = 0; y < sixel.image.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const auto want = expected.Pixel(x, y);
            const auto got = sixel.image.Pixel(x, y);
            bool near = true;
            // Each channel may differ by up to 24, and one channel beyond that rejects the pixel.
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(int(want[std::size_t(c)]) - int(got[std::size_t(c)])) <= 24;
            close += near ? 1 : 0;
        }
    // With this variable set to a file name, the decoded picture is also written there as a binary
    // PPM for viewing; the checks do not depend on it.
    if (const char* dump = std::getenv("KORVAN2_SIXEL_DUMP")) {
        FILE* f = std::fopen(dump, "wb");
        std::fprintf(f, "P6 %d %d 255\n", sixel.image.width, sixel.image.height);
        std::fwrite(sixel.image.rgb.data(), 1, sixel.image.rgb.size(), f);
        std::fclose(f);
    }
    // libchafa makes the sixel palette itself, near the picture's 256
    // colours but not always on them.
    EXPECT_GE(close * 100, expected.width * sixel.image.height * 85)
        << close << " of " << expected.width * sixel.image.height;
}

// The text screen in 24-bit colour: the DAC's own colours, not the
// terminal's palette.
TEST(TerminalStream, TextInDirectColourUsesThePalette) {
    PtyRun run(TestProgram("symbols"), 80, 25, {"COLORTERM=truecolor"});
    ASSERT_TRUE(run.Started());
    StreamDecoder decoder(80, 25);
    run.Attach(&decoder);
    ASSERT_TRUE(run.ReadUntil(std::chrono::seconds(30),
                              [&] { return Narrow(decoder.RowText(4)).find("Press a key.") != std::string::npos; }));
    EXPECT_EQ(Narrow(decoder.RowText(0)).substr(0, 24), "Korvan II front-end test");
    // Direct colours have no Indexed offset, so a program that sent a colour number here would
    // fail even if the terminal showed the same yellow.
    EXPECT_EQ(decoder.At(0, 0).foreground, 0xFFFF55);
    EXPECT_EQ(decoder.At(0, 0).background, 0x0000AA);
    EXPECT_EQ(decoder.At(0, 6).glyph, U' ');  // the blank between the words
    EXPECT_EQ(decoder.At(0, 6).background, 0x0000AA);
    EXPECT_EQ(decoder.At(4, 0).foreground, 0xAAAAAA);
    EXPECT_EQ(decoder.At(4, 0).background, 0x000000);
    // The program reports the BIOS key code: 2D is the scan code of the X key and 78 the ASCII
    // code of 'x'.
    run.Type("x");
    EXPECT_TRUE(run.ReadUntil(std::chrono::seconds(30),
                              [&] { return Narrow(decoder.RowText(6)).find("Key 2D78") != std::string::npos; }));
}

// While the picture stands still nothing is written: the test program's
// graphics screen is drawn once, then the next bytes are the text screen's.
TEST(TerminalStream, NothingIsWrittenWhileThePictureStandsStill) {
    PtyRun run(TestProgram("symbols"), 100, 40, {"COLORTERM=truecolor"});
    ASSERT_TRUE(run.Started());
    StreamDecoder decoder(100, 40);
    run.Attach(&decoder);
    // The prompt belongs to the text screen that follows the picture, so by now the recorded
    // output covers the picture's whole time on screen.
    ASSERT_TRUE(run.ReadUntil(std::chrono::seconds(30),
                              [&] { return Narrow(decoder.RowText(4)).find("Press a key.") != std::string::npos; }));
    // The erases: ncurses' own at the start, the picture's, the text's.
    const std::string all = run.All();
    const std::size_t picture = all.find("Korvan");
    ASSERT_NE(picture, std::string::npos);
    const std::size_t text = all.find("\x1b[2J", picture);
    ASSERT_NE(text, std::string::npos);
    // Between the picture's first status line and the text screen: no other
    // picture (no cursor move into the picture area again).
    const std::string between = all.substr(picture, text - picture);
    // The limit leaves room for the rest of the status line and the change of screen, while a full
    // redraw needs at least a byte for each cell.
    EXPECT_LT(between.size(), 200u) << between.size() << " bytes after the first picture";
}

// A new size of the terminal (SIGWINCH) fits the picture again: the status
// line goes under the new picture and the picture is centred across.
TEST(TerminalStream, ANewSizeFitsThePictureAgain) {
    // Declared before the run, so the program is killed before its data directory goes away.
    korvan_test::ScratchDirectory scratch("terminal-stream-resize");
    // The player's demo: its player screen stays up until Esc.
    PtyRun run({KORVAN2_EXECUTABLE, "--terminal", "--terminal-graphics", "symbols"}, 100, 40,
               {"COLORTERM=truecolor", "XDG_DATA_HOME=" + scratch.Path().string()});
    ASSERT_TRUE(run.Started());
    StreamDecoder decoder(100, 40);
    run.Attach(&decoder);
    const host::PictureArea before = host::FitPicture(100, 39, 1, 2);
    ASSERT_TRUE(run.ReadUntil(std::chrono::seconds(60), [&] {
        return Narrow(decoder.RowText(before.row + before.rows)).find("Korvan II") == 0;
    })) << Narrow(decoder.RowText(before.row + before.rows));
    // A fresh decoder has no erases or writes from the old layout. It is attached before the
    // resize so that it sees the redraw from its first byte.
    StreamDecoder after(140, 50);
    run.Attach(&after);
    run.Resize(140, 50);
    const host::PictureArea fitted = host::FitPicture(140, 49, 1, 2);
    // If both sizes gave the same area, the wait below could not tell the new layout from the old.
    ASSERT_NE(fitted, before);
    ASSERT_TRUE(run.ReadUntil(std::chrono::seconds(30), [&] {
        // The erase is required as well as the text, because it clears the write counts on which
        // the margin check relies.
        return after.Erases() > 0 && Narrow(after.RowText(fitted.row + fitted.rows)).find("Korvan II") == 0;
    })) << Narrow(after.RowText(fitted.row + fitted.rows));
    // Left of the centred picture: blank; inside: the picture's colours.
    int coloured = 0;
    for (int row = 0; row < fitted.rows; ++row) {
        for (int column = 0; column < fitted.column; ++column) EXPECT_EQ(after.At(row, column).writes, 0);
        // Samples the middle column of each row: any set colour is 0 or more, while the terminal's
        // default is -1.
        coloured += after.At(row, fitted.column + fitted.columns / 2).background >= 0 ? 1 : 0;
    }
    EXPECT_EQ(coloured, fitted.rows);
    run.Type("\x1b");
}

}  // namespace
