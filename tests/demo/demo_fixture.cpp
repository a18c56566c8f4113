/*
 * Builds the input for demo mode tests and gives them a way into the program's memory. Letter
 * patterns become font blocks, and DataFile lays these, a song and a picture at the offsets the
 * demo reads from. DemoParts writes that file first, then loads and starts the player; the segment
 * it works out afterwards is the base for the helpers that touch the program's fields. Keys are
 * queued with their times, and pixels are read back from video memory or the screen buffer.
 */
#include "tests/demo/demo_fixture.h"

#include <fstream>
#include <iterator>

#include "host/frontends/scan_codes.h"
#include "player/program_image.h"
#include "tests/player/mod_writer.h"

namespace demo_test {

namespace {
// The picture closes the file exactly: 160456 + 64000 = 224456.
constexpr std::size_t kFileBytes = 224456;
constexpr std::size_t kPictureOffset = 160456;
constexpr std::size_t kSongOffset = 9815;
}  // namespace

FontBuilder& FontBuilder::Glyph(std::uint8_t c, std::uint8_t width, std::vector<std::uint8_t> pixels) {
    widths_[c] = width;
    glyphs_[c] = std::move(pixels);
    return *this;
}

// Erasing an earlier glyph keeps the character's entry in the offset table at 0, while its width
// is still written.
FontBuilder& FontBuilder::Blank(std::uint8_t c, std::uint8_t width) {
    widths_[c] = width;
    glyphs_.erase(c);
    return *this;
}

std::vector<std::uint8_t> FontBuilder::Bytes(std::size_t size) const {
    std::vector<std::uint8_t> block(size, 0);
    block[1591] = height_;
    block[1592] = spacing_;
    // The 256 two-byte glyph offsets from 813 end at 1324, so the widths follow them directly, one
    // byte per character code.
    for (const auto& [c, width] : widths_) block[1325 + c] = width;
    std::size_t at = 1;  // offset 0 would mean "no glyph"
    for (const auto& [c, pixels] : glyphs_) {
        // Offsets count from 1593 and are stored low byte first. In the small font a glyph takes 6
        // x 5 = 30 bytes, so A gets 1, B gets 31 and J gets 271, stored as 0Fh, 01h.
        block[813 + 2 * c] = std::uint8_t(at);
        block[813 + 2 * c + 1] = std::uint8_t(at >> 8);
        std::copy(pixels.begin(), pixels.end(), block.begin() + std::ptrdiff_t(1593 + at));
        at += pixels.size();
    }
    if (1593 + at > size) throw std::length_error("font glyphs do not fit the block");
    return block;
}

std::uint8_t LetterPixel(std::uint8_t c, int r, int k) {
    // For 'A' (65) at row 0, column 0, 65 % 4 is 1 and the colour is 31h + 65 % 15 = 36h; at
    // column 3, 68 % 4 is 0 and the pixel stays clear.
    return ((r * 3 + k + c) % 4 != 0) ? std::uint8_t(0x31 + (c + r + k) % 15) : 0;
}

namespace {
FontBuilder Letters(std::uint8_t height, std::uint8_t width, std::uint8_t spacing, std::uint8_t blankWidth) {
    FontBuilder font(height, spacing);
    for (std::uint8_t c = 'A'; c <= 'Z'; ++c) {
        std::vector<std::uint8_t> pixels;
        for (int r = 0; r < height; ++r)
            for (int k = 0; k < width; ++k) pixels.push_back(LetterPixel(c, r, k));
        font.Glyph(c, width, pixels);
    }
    font.Blank(' ', blankWidth);
    return font;
}
}  // namespace

FontBuilder SmallFont() { return Letters(6, 5, 1, 4); }
FontBuilder ScrollFont() { return Letters(12, 4, 1, 5); }

std::vector<std::uint8_t> CommentPicture() {
    std::vector<std::uint8_t> picture(64000, 240);
    for (int x = 134; x <= 311; ++x) picture[std::size_t(192 * 320 + x)] = x < 140 ? 7 : 0;
    return picture;
}

std::vector<std::uint8_t> TestSong() {
    player_test::ModWriter writer(1024);
    writer.LoopWhole();
    const int periods[4] = {428, 339, 285, 214};
    // Since row steps by 4, row % 8 is 0 or 4 and each channel alternates between its period and
    // that plus 16: 428, 444, 428 on channel 0.
    for (int row = 0; row < 64; row += 4)
        for (int channel = 0; channel < 4; ++channel)
            writer.SetCell(0, row, channel, {1, periods[channel] + (row % 8) * 4, 0, 0});
    return writer.Bytes();
}

std::vector<std::uint8_t> DataFile(const std::vector<std::uint8_t>& song) {
    std::vector<std::uint8_t> file(kFileBytes, 0);
    const auto scroll = ScrollFont().Bytes(6381);
    const auto small = SmallFont().Bytes(2949);
    // The blocks adjoin: 485 + 6381 = 6866, where the small font starts, and 6866 + 2949 = 9815,
    // where the song starts.
    std::copy(scroll.begin(), scroll.end(), file.begin() + 485);
    std::copy(small.begin(), small.end(), file.begin() + 6866);
    // The song has 160456 - 9815 = 150641 bytes before it would reach the picture.
    std::copy(song.begin(), song.end(), file.begin() + kSongOffset);
    const auto picture = CommentPicture();
    std::copy(picture.begin(), picture.end(), file.begin() + kPictureOffset);
    return file;
}

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    // The stream closes on return, so the program can open the finished file right after the call.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string Record(const std::string& name, const std::string& comment) {
    // Both fields have a fixed width, 21 + 31 = 52 bytes a record; a name or comment must not be
    // longer than its field.
    std::string record = name + std::string(21 - name.size(), '$');
    return record + comment + std::string(31 - comment.size(), '$');
}

DemoParts::DemoParts() {
    // The data file has to be in the run's directory before anything reads from it.
    WriteBytes(run.directory / "KORVAN2.DAT", DataFile(TestSong()));
    run.Load("");
    run.program->StartUp();
    // Known only after Load, which sets the image segment.
    dataSegment = std::uint16_t(run.loaded.imageSegment + player::Layout().demoDataParagraph);
    run.machine->bios.SetVideoMode(0x13);
}

void DemoParts::ReadFonts() {
    auto& blocks = run.program->dataBlocks;
    Demo().ScrollFont = blocks.ReadDataBlock({demo::DemoData::kDataFileName, dataSegment}, 485, 6381);
    Demo().SmallFont = blocks.ReadDataBlock({demo::DemoData::kDataFileName, dataSegment}, 6866, 2949);
}

std::uint16_t DemoParts::ReadBlock(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    WriteBytes(run.directory / name, bytes);
    // The length is passed in 16 bits, so a block can hold at most 65535 bytes.
    return run.program->dataBlocks.ReadDataBlock(DosName(name), 0, std::uint16_t(bytes.size()));
}

// The NUL needs room too: size / 16 + 1 paragraphs give 15 characters one paragraph and 16
// characters two.
pc::FarPtr DemoParts::DosName(const std::string& name) {
    // In a block of its own, as a program would keep it.
    const std::uint16_t segment = run.machine->dos.Allocate(std::uint16_t(name.size() / 16 + 1)).segment;
    for (std::size_t i = 0; i <= name.size(); ++i)
        run.machine->memory.Write8(segment, std::uint16_t(i), i < name.size() ? std::uint8_t(name[i]) : 0);
    return {0, segment};
}

void DemoParts::SetScrollText(const std::string& text) {
    for (std::size_t i = 0; i <= text.size(); ++i) {
        run.machine->memory.Write8(dataSegment, std::uint16_t(demo::DemoData::kScrollText + i),
                                   i < text.size() ? std::uint8_t(text[i]) : 0);
    }
}

std::string DemoParts::Field(std::uint16_t offset, std::uint16_t bytes) const {
    auto span = run.machine->memory.Bytes(dataSegment, offset, bytes);
    return {span.begin(), span.end()};
}

void DemoParts::SetField(std::uint16_t offset, std::uint16_t bytes, const std::string& text) {
    auto span = run.machine->memory.Bytes(dataSegment, offset, bytes);
    // Text shorter than the field is filled up with '$' and longer text is cut: "AB" in 4 bytes
    // becomes "AB$$".
    for (std::size_t i = 0; i < bytes; ++i) span[i] = i < text.size() ? std::uint8_t(text[i]) : '$';
}

void DemoParts::Type(double seconds, const std::string& text) {
    for (char c : text) {
        const std::optional<host::TypedKey> key = host::KeyForCharacter(c);
        if (!key) throw std::invalid_argument("no key types this character");
        // All codes of a press share one time, and the release follows 20 ms later, before the
        // next key at 50 ms.
        for (std::uint8_t code : host::PressCodes(*key)) run.machine->keyboard.Queue(Seconds(seconds), code);
        for (std::uint8_t code : host::ReleaseCodes(*key)) run.machine->keyboard.Queue(Seconds(seconds + 0.02), code);
        seconds += 0.05;
    }
}

std::uint8_t DemoParts::Screen(int x, int y) const {
    return run.machine->memory.Read8(0xA000, std::uint16_t(y * 320 + x));
}

std::uint8_t DemoParts::Buffer(int x, int y) const {
    return run.machine->memory.Read8(run.program->screenBufferSegment, std::uint16_t(y * 320 + x));
}

}  // namespace demo_test
