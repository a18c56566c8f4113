// Demo mode on a fresh virtual PC with a small KORVAN2.DAT of the test's
// own: fonts built glyph by glyph, a short song, a comment picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "demo/demo_data.h"
#include "demo/demo_mode.h"
#include "tests/player/player_fixture.h"

namespace demo_test {

using player_test::PlayerRun;
using player_test::Seconds;

// A font block of the data file's format.
class FontBuilder {
public:
    FontBuilder(std::uint8_t height, std::uint8_t spacing) : height_(height), spacing_(spacing) {}
    // A glyph of `width` columns; `pixels` row by row (height x width).
    FontBuilder& Glyph(std::uint8_t c, std::uint8_t width, std::vector<std::uint8_t> pixels);
    // A width without a glyph.
    FontBuilder& Blank(std::uint8_t c, std::uint8_t width);
    // The block, `size` bytes long (the glyphs must fit).
    std::vector<std::uint8_t> Bytes(std::size_t size) const;
    std::uint8_t Height() const { return height_; }

private:
    std::uint8_t height_, spacing_;
    std::map<std::uint8_t, std::uint8_t> widths_;
    std::map<std::uint8_t, std::vector<std::uint8_t>> glyphs_;
};

// The glyph pixel of the test fonts' letter `c` at row r, column k: a
// pattern of its own per letter, colour 31h..3Fh where set, 0 elsewhere.
std::uint8_t LetterPixel(std::uint8_t c, int r, int k);

// The small font: A-Z 5 wide, 6 high, spacing 1, the blank 4 wide without
// a glyph.
FontBuilder SmallFont();
// The scroll font: A-Z 4 wide, 12 high, spacing 1; the blank without glyph.
FontBuilder ScrollFont();

// The comment picture: colour 240 everywhere but row 192, the entry row:
// colour 7 at columns 134-139 (copied into the window's edge at every
// step), 0 from column 140 on, where the text is drawn.
std::vector<std::uint8_t> CommentPicture();

// A whole data file of the layout: fonts, `song` at 9815, picture at 160456.
std::vector<std::uint8_t> DataFile(const std::vector<std::uint8_t>& song);
// A short looping song with notes on all four voices.
std::vector<std::uint8_t> TestSong();

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);

// A comment record as the guest book stores it.
std::string Record(const std::string& name, const std::string& comment);

// The player loaded with an empty command line (demo mode) and started up,
// so that a test can call demo mode's parts one by one.
class DemoParts {
public:
    DemoParts();
    demo::DemoMode& Demo() { return run.program->demoMode; }
    std::uint16_t DataSegment() const { return dataSegment; }
    // Reads the fonts from the data file into blocks, as RunDemo and EndDemo do.
    void ReadFonts();
    // Writes `bytes` as the host file `name` and reads it whole into a
    // block of its own through the program's block reader.
    std::uint16_t ReadBlock(const std::string& name, const std::vector<std::uint8_t>& bytes);
    // A NUL-terminated name in DOS memory.
    pc::FarPtr DosName(const std::string& name);
    // Puts `text` (NUL added) where the program keeps its scroll message.
    void SetScrollText(const std::string& text);
    std::string Field(std::uint16_t offset, std::uint16_t bytes) const;
    void SetField(std::uint16_t offset, std::uint16_t bytes, const std::string& text);
    // Scan codes of typing `text` from `seconds` on, 50 ms a key ('\r'
    // Enter, '\b' Backspace, '\x1b' Esc).
    void Type(double seconds, const std::string& text);
    std::uint8_t Screen(int x, int y) const;
    std::uint8_t Buffer(int x, int y) const;

    PlayerRun run;
    std::uint16_t dataSegment = 0;
};

}  // namespace demo_test
