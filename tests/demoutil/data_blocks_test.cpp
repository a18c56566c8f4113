// Blocks from a data file, glyphs of the font format, the screen-buffer
// transfers, and the fatal ends of the block reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "demoutil/data_blocks.h"
#include "demoutil/keyboard.h"
#include "engine/engine.h"
#include "pc/machine.h"
#include "player/fatal_exit.h"
#include "tests/support/scratch_directory.h"

namespace {

// Exercises the block reader, the glyph drawing and the screen-buffer routines of DataBlocks on an
// emulated PC. The fixture puts the engine data and the message texts at fixed low segments, takes
// a picture buffer from the DOS allocator and lets a scratch directory serve as the DOS directory.
// Reader tests go from a file written there to an allocated segment, or to a ProgramExit with the
// machine back in text mode. Glyph and transfer tests then compare single bytes of the buffer or
// of video memory at A000.
constexpr std::uint16_t kEngineData = 0x0900;
constexpr std::uint16_t kTexts = 0x0950;
constexpr std::uint16_t kFont = 0x5000;

class DataBlocksTest : public ::testing::Test {
protected:
    DataBlocksTest() : machine(Config(directory)) {
        auto engineData = engine::Engine::EngineDataImage();
        std::copy(engineData.begin(), engineData.end(),
                  machine.memory.Bytes(kEngineData, 0, engineData.size()).begin());
        auto texts = demoutil::DataBlocks::TextImage();
        std::copy(texts.begin(), texts.end(), machine.memory.Bytes(kTexts, 0, texts.size()).begin());
        // Memory below 1000h holds this test's own segments.
        machine.dos.Allocate(0x1000 - 0x0701);
        // 4000 paragraphs of 16 bytes are 64000 bytes, one 320 x 200 picture. This runs after the
        // member initialisers, so blocks was built while screenBuffer was still 0; the FillRect
        // and ShowScreenBuffer tests need it to work on the segment stored here.
        screenBuffer = machine.dos.Allocate(4000).segment;
    }
    static pc::MachineConfig Config(const std::filesystem::path& directory) {
        pc::MachineConfig config;
        config.dosDirectory = directory;
        return config;
    }
    // Stores the name NUL-terminated, the loop running one step past its end for the 0. The same
    // place is used again by the next call, so a pointer holds its name only until then.
    pc::FarPtr Name(const std::string& name) {
        for (std::size_t i = 0; i <= name.size(); ++i)
            machine.memory.Write8(0x0980, std::uint16_t(i), i < name.size() ? std::uint8_t(name[i]) : 0);
        return {0, 0x0980};
    }
    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(directory / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The emulated program ends by throwing ProgramExit. A body that returns normally gives -1, so
    // a missing exit cannot pass for exit code 1.
    int ExitCode(const std::function<void()>& body) {
        try {
            body();
        } catch (const pc::ProgramExit& exit) {
            return exit.code;
        }
        return -1;
    }
    // Rows count from 1. A text row is 80 cells of 2 bytes, character first and attribute second,
    // hence 160 bytes a row and steps of 2.
    std::string TextRow(int row) {
        std::string text;
        for (int column = 0; column < 80; ++column)
            text.push_back(char(machine.memory.Read8(0xB800, std::uint16_t((row - 1) * 160 + column * 2))));
        return text;
    }

    // The order of these members matters: directory needs scratch, the constructor hands directory
    // to machine, and the later objects refer to those before them.
    korvan_test::ScratchDirectory scratch{"korvan-demoutil"};
    const std::filesystem::path directory = scratch.Path();
    pc::Machine machine;
    engine::Engine engine{machine, kEngineData};
    demoutil::Keyboard keyboard{machine, {0x0000, 0x0960}};
    player::FatalExit fatalExit{machine, engine, keyboard};
    std::uint16_t screenBuffer = 0;
    demoutil::DataBlocks blocks{machine, fatalExit, kTexts, screenBuffer};
};

TEST_F(DataBlocksTest, ReadsABlockOfItsOwnAtAnOffset) {
    std::vector<std::uint8_t> file(8000);
    // 13 is odd, so the pattern repeats only after 256 bytes and a block read from a slightly
    // wrong offset would not match.
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = std::uint8_t(i * 13 + 5);
    WriteFile("KORVAN2.DAT", file);
    // The name is given in lower case although the file is in upper case, so the lookup must
    // ignore case.
    std::uint16_t segment = blocks.ReadDataBlock(Name("korvan2.dat"), 485, 6381);
    bool found = false;
    for (const auto& block : machine.dos.Blocks()) {
        if (block.segment != segment) continue;
        found = true;
        // 6381 bytes fill 398 paragraphs (6368 bytes) and 13 bytes of another, rounded up to 399.
        EXPECT_EQ(block.paragraphs, 399);
    }
    EXPECT_TRUE(found);
    auto bytes = machine.memory.Bytes(segment, 0, 6381);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin() + 485));
}

TEST_F(DataBlocksTest, ABlockPartlyInTheFileIsAccepted) {
    WriteFile("SHORT.DAT", std::vector<std::uint8_t>(100, 7));
    std::uint16_t segment = blocks.ReadDataBlock(Name("SHORT.DAT"), 50, 1000);
    // From offset 50 the file has 50 of the 1000 bytes asked for; byte 49 of the block is the last
    // of them.
    EXPECT_EQ(machine.memory.Read8(segment, 49), 7);
}

// One way for the read to fail; message must stand at the start of the first text row after the
// exit.
struct FailCase {
    const char* label;
    bool fileThere;
    bool memoryThere;
    const char* message;
};
void PrintTo(const FailCase& c, std::ostream* out) { *out << c.label; }

class ReadDataBlockFails : public DataBlocksTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ReadDataBlockFails, EndsThroughTheFatalExit) {
    if (GetParam().fileThere) WriteFile("KORVAN2.DAT", std::vector<std::uint8_t>(9000, 1));
    if (!GetParam().memoryThere) {
        // The request for FFFFh paragraphs cannot be met and serves to learn the largest free
        // block. Taking all but 100 paragraphs of it leaves too little for the 399 needed, while
        // the 9000-byte file covers 485 + 6381, so memory is the one cause of failure.
        pc::DosMemoryResult rest = machine.dos.Allocate(0xFFFF);
        machine.dos.Allocate(std::uint16_t(rest.largest - 100));
    }
    // Graphics mode and the installed handler give the exit something to undo: the checks below
    // want mode 3, the saved vector 9 and a cleared installed flag.
    machine.bios.SetVideoMode(0x13);
    keyboard.InstallKeyboardHandler();
    pc::FarPtr bios = keyboard.savedVector;
    EXPECT_EQ(ExitCode([&] { blocks.ReadDataBlock(Name("KORVAN2.DAT"), 485, 6381); }), 1);
    EXPECT_EQ(machine.vga.Mode(), 0x03);
    EXPECT_EQ(TextRow(1).substr(0, std::string(GetParam().message).size()), GetParam().message);
    EXPECT_EQ(machine.ReadVector(9), bios);
    EXPECT_EQ(keyboard.KeyboardHandlerInstalled, 0);
}

INSTANTIATE_TEST_SUITE_P(
    DataBlocks, ReadDataBlockFails,
    ::testing::Values(FailCase{"missing_file", false, true, "\xFE Error opening font file - program terminated!"},
                      FailCase{"no_memory", true, false, "\xFE Not enough memory for font data - program terminated!"}),
    [](const auto& info) { return std::string(info.param.label); });

// A font block of three glyphs: 'A' 3 x 2 with a clear pixel, 'B' without
// a glyph but 5 wide, 'C' 2 x 2 whose offset points past the block.
void WriteFont(pc::Memory& memory) {
    auto block = memory.Bytes(kFont, 0, 1600);
    std::fill(block.begin(), block.end(), 0);
    // Words are stored low byte first, as the x86 reads them.
    auto word = [&](std::uint16_t at, std::uint16_t value) {
        memory.Write8(kFont, at, std::uint8_t(value));
        memory.Write8(kFont, std::uint16_t(at + 1), std::uint8_t(value >> 8));
    };
    // Glyph offsets are words from 813 on, widths bytes from 1325 on, both indexed by character
    // code. Pixels start at 1593 plus the offset, so offset 1 puts A at 1594 to 1599, the last six
    // bytes of the block. Offset 0, left for B, means no glyph.
    word(std::uint16_t(813 + 2 * 'A'), 1);
    memory.Write8(kFont, 1325 + 'A', 3);
    memory.Write8(kFont, 1325 + 'B', 5);
    word(std::uint16_t(813 + 2 * 'C'), 60000);
    memory.Write8(kFont, 1325 + 'C', 2);
    memory.Write8(kFont, 1591, 2);  // height
    memory.Write8(kFont, 1592, 1);  // spacing
    const std::uint8_t pixels[6] = {9, 0, 9, 10, 11, 12};
    for (int i = 0; i < 6; ++i) memory.Write8(kFont, std::uint16_t(1593 + 1 + i), pixels[i]);
}

TEST_F(DataBlocksTest, GlyphPixelsOverTheBackground) {
    WriteFont(machine.memory);
    auto area = machine.memory.Bytes(screenBuffer, 0, 64000);
    std::fill(area.begin(), area.end(), 77);
    // The result is the x for the next character: 10 + width 3 + spacing 1 = 14.
    EXPECT_EQ(blocks.DrawGlyph(kFont, 'A', screenBuffer, 10, 20), 14);
    auto at = [&](int x, int y) { return machine.memory.Read8(screenBuffer, std::uint16_t(y * 320 + x)); };
    EXPECT_EQ(at(10, 20), 9);
    EXPECT_EQ(at(11, 20), 77);  // clear pixel: the picture shows through
    EXPECT_EQ(at(12, 20), 9);
    EXPECT_EQ(at(10, 21), 10);
    EXPECT_EQ(at(12, 21), 12);
    EXPECT_EQ(at(13, 20), 77);
    EXPECT_EQ(at(10, 22), 77);
}

TEST_F(DataBlocksTest, GlyphColourReplacesEveryStoredColour) {
    WriteFont(machine.memory);
    blocks.GlyphColour = 1;
    blocks.DrawGlyph(kFont, 'A', 0xA000, 0, 0);
    EXPECT_EQ(machine.memory.Read8(0xA000, 0), 1);
    EXPECT_EQ(machine.memory.Read8(0xA000, 1), 0);
    // 322 is row 1, column 2, where the font stores 12; the clear pixel at offset 1 must stay
    // clear even with a colour set.
    EXPECT_EQ(machine.memory.Read8(0xA000, 322), 1);
}

TEST_F(DataBlocksTest, MissingGlyphStillAdvances) {
    WriteFont(machine.memory);
    auto before = std::vector<std::uint8_t>(machine.memory.Data() + 0xA0000, machine.memory.Data() + 0xA0000 + 64000);
    // B still takes its width: 100 + 5 + 1 = 106.
    EXPECT_EQ(blocks.DrawGlyph(kFont, 'B', 0xA000, 100, 50), 106);
    EXPECT_EQ(blocks.DrawGlyph(kFont, 'Z', 0xA000, 100, 50), 101);  // width 0, spacing 1
    EXPECT_TRUE(std::equal(before.begin(), before.end(), machine.memory.Data() + 0xA0000));
}

TEST_F(DataBlocksTest, GlyphsOfAReadBlockNeverReadPastIt) {
    std::vector<std::uint8_t> font(1600, 0);
    // 60h and EAh, low byte first, make EA60h = 60000.
    font[813 + 2 * 'C'] = 0x60;  // offset 60000, far past the 1600 bytes read
    font[813 + 2 * 'C' + 1] = 0xEA;
    font[1325 + 'C'] = 2;
    font[1591] = 2;
    WriteFile("FONT.DAT", font);
    std::uint16_t segment = blocks.ReadDataBlock(Name("FONT.DAT"), 0, 1600);
    // Whatever lies behind the block is not font data.
    auto behind = machine.memory.Bytes(segment, 0, 65535);
    // The glyph would start at 1593 + 60000 = 61593, well inside this filled stretch, so a read
    // past the block would show up as 44 on the buffer. Offsets 0 and 321 are the first and last
    // pixel of the 2 x 2 glyph.
    std::fill(behind.begin() + 1700, behind.end(), 44);
    EXPECT_EQ(blocks.DrawGlyph(segment, 'C', screenBuffer, 0, 0), 2);
    EXPECT_NE(machine.memory.Read8(screenBuffer, 0), 44);
    EXPECT_NE(machine.memory.Read8(screenBuffer, 321), 44);
}

TEST_F(DataBlocksTest, GlyphAtTheBottomEdgeStaysInsideTheArea) {
    WriteFont(machine.memory);
    std::uint8_t after = machine.memory.Read8(screenBuffer, 0);
    machine.memory.Write8(std::uint16_t(screenBuffer + 4000), 0, 0x4D);  // the next block's header
    // Row 199, column 318 is offset 63998, so the third pixel of the row falls on 64000, the first
    // byte behind the buffer, and the second glyph row lies wholly outside. Byte 0 is compared
    // too, to catch a wrap to the start.
    blocks.DrawGlyph(kFont, 'A', screenBuffer, 318, 199);
    EXPECT_EQ(machine.memory.Read8(std::uint16_t(screenBuffer + 4000), 0), 0x4D);
    EXPECT_EQ(machine.memory.Read8(screenBuffer, 0), after);
    EXPECT_EQ(machine.memory.Read8(screenBuffer, 63998), 9);
}

TEST_F(DataBlocksTest, FillRectSetsExactlyTheBand) {
    auto buffer = machine.memory.Bytes(screenBuffer, 0, 64000);
    std::fill(buffer.begin(), buffer.end(), 3);
    blocks.FillColour = 0;
    blocks.FillRect(15, 144, 304, 157);
    int filled = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            bool inside = x >= 15 && x <= 304 && y >= 144 && y <= 157;
            ASSERT_EQ(buffer[std::size_t(y * 320 + x)], inside ? 0 : 3) << x << "," << y;
            filled += inside;
        }
    }
    // Both corners belong to the rectangle: 304 - 15 + 1 = 290 columns and 157 - 144 + 1 = 14
    // rows.
    EXPECT_EQ(filled, 290 * 14);
    // The screen itself is not touched.
    EXPECT_NE(machine.memory.Read8(0xA000, 144 * 320 + 15), 3);
}

TEST_F(DataBlocksTest, ShowScreenBufferCopiesAllOfIt) {
    auto buffer = machine.memory.Bytes(screenBuffer, 0, 64000);
    // 251 does not divide 320, so neighbouring rows differ and a copy shifted by a row would be
    // noticed.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = std::uint8_t(i % 251);
    blocks.ShowScreenBuffer();
    auto video = machine.memory.Bytes(0xA000, 0, 64000);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), video.begin()));
}

}  // namespace
