/*
 * Checks the picture drawn from the emulated video hardware, pixel by pixel. The fixture's tests
 * set up a fresh machine through video memory, CRTC and DAC ports or BIOS calls, then render it
 * and compare colours; nothing is drawn until a render is asked for, so the setup must come first.
 * The frame number is passed in by hand, which makes the blink phases repeatable. Two tests look
 * at the DAC scaling and the font alone, and the last builds its own machine with a mono adapter.
 */
#include "host/output/vga_render.h"

#include <gtest/gtest.h>

#include <memory>

namespace host {
namespace {

using Rgb = RgbImage::Rgb;
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBlue{0, 0, 170};
constexpr Rgb kGrey{170, 170, 170};
constexpr Rgb kYellow{255, 255, 85};
constexpr Rgb kWhite{255, 255, 255};

class VgaRender : public testing::Test {
protected:
    VgaRender() : machine_(std::make_unique<pc::Machine>()) {}

    // Two bytes a cell, character first, in rows of 80 counted from the start of video memory: row
    // 30, column 0 is at offset 4800. A changed start address or cell height moves where the cell
    // shows, not where it is stored.
    void PutCell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
        const auto offset = std::uint16_t((row * 80 + column) * 2);
        machine_->memory.Write8(0xB800, offset, character);
        machine_->memory.Write8(0xB800, std::uint16_t(offset + 1), attribute);
    }
    // The first port selects the register that the second one writes, so the order matters.
    void WriteCrtc(std::uint8_t index, std::uint8_t value) {
        machine_->Out(0x3D4, index);
        machine_->Out(0x3D5, value);
    }
    // Bit 5 of the cursor start register turns the cursor off. Tests that compare whole cells call
    // this first, or the cursor could cover some of the pixels they check.
    void HideCursor() { WriteCrtc(0x0A, 0x20); }
    RgbImage Render(std::uint64_t frame = 0) { return RenderPicture(machine_->vga, machine_->memory, frame); }

    std::unique_ptr<pc::Machine> machine_;
};

// The expected values agree with shifting left by two and filling the low bits from the top ones:
// 32 gives 128 + 2 = 130, and 63 gives 252 + 3 = 255.
TEST(Dac, SixBitValuesBecomeEightBit) {
    EXPECT_EQ(DacTo8Bit(0), 0);
    EXPECT_EQ(DacTo8Bit(63), 255);
    EXPECT_EQ(DacTo8Bit(21), 85);
    EXPECT_EQ(DacTo8Bit(42), 170);
    EXPECT_EQ(DacTo8Bit(32), 130);
    EXPECT_EQ(DacTo8Bit(1), 4);
    EXPECT_EQ(DacTo8Bit(0xFF), 255);  // only the low six bits count
}

TEST(Font, HasTheVgaShapes) {
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(FontGlyph(0xDB)[std::size_t(row)], 0xFF) << row;  // full block
        EXPECT_EQ(FontGlyph(0x20)[std::size_t(row)], 0x00) << row;  // space
        EXPECT_EQ(FontGlyph(0x00)[std::size_t(row)], 0x00) << row;  // 00h draws nothing
    }
    int full = 0;
    for (int row = 0; row < 16; ++row) full += FontGlyph(0xC4)[std::size_t(row)] == 0xFF;
    EXPECT_GE(full, 1);  // the horizontal line spans the cell
    // Every non-blank code has a picture of its own.
    for (int a = 1; a < 255; ++a) {
        if (a == 0x20) continue;
        bool empty = true;
        for (int row = 0; row < 16; ++row) empty = empty && FontGlyph(std::uint8_t(a))[std::size_t(row)] == 0;
        EXPECT_FALSE(empty) << a;
        // Starting at a + 1 compares a pair once. Codes 00h, 20h and FFh stay out of the
        // comparison, so they may look alike.
        for (int b = a + 1; b < 255; ++b) {
            if (b == 0x20) continue;
            bool same = true;
            for (int row = 0; row < 16; ++row) {
                same = same &&
                       FontGlyph(std::uint8_t(a))[std::size_t(row)] == FontGlyph(std::uint8_t(b))[std::size_t(row)];
            }
            EXPECT_FALSE(same) << a << " and " << b;
        }
    }
}

TEST_F(VgaRender, TextCellIsTheGlyphInItsColours) {
    HideCursor();
    // The low four bits are the ink, 14 for yellow, and the next three the background, 1 for blue.
    PutCell(0, 0, 'A', 0x1E);  // yellow on blue
    const RgbImage image = Render();
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 400);
    const auto glyph = FontGlyph('A');
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 9; ++x) {
            // Bit 7 is the leftmost pixel. A glyph has eight columns but a cell nine, and for a
            // letter the ninth is background; testing x < 8 first also keeps the shift from going
            // negative.
            const bool on = x < 8 && ((glyph[std::size_t(y)] >> (7 - x)) & 1);
            EXPECT_EQ(image.Pixel(x, y), on ? kYellow : kBlue) << x << "," << y;
        }
    }
    EXPECT_EQ(image.Pixel(9, 0), kBlack);  // next cell: the cleared screen
}

TEST_F(VgaRender, NinthColumnRepeatsTheEighthOnlyForLineDrawing) {
    HideCursor();
    PutCell(0, 1, 0xDB, 0x07);  // full block: C0h-DFh
    PutCell(0, 2, 0xB2, 0x07);  // dark shade: outside the range
    PutCell(0, 3, 0xC4, 0x07);  // horizontal line
    const RgbImage image = Render();
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(image.Pixel(9 + 8, y), kGrey) << y;
        EXPECT_EQ(image.Pixel(18 + 8, y), kBlack) << y;
        // Bit 0 is the eighth column, the one repeated, so the ninth is lit just on the rows where
        // the line itself reaches the edge.
        const bool line = FontGlyph(0xC4)[std::size_t(y)] & 1;
        EXPECT_EQ(image.Pixel(27 + 8, y), line ? kGrey : kBlack) << y;
    }
}

TEST_F(VgaRender, CellHeightFollowsRegisterNine) {
    HideCursor();
    PutCell(30, 0, 0xDB, 0x0F);
    EXPECT_EQ(VisibleTextRows(machine_->vga), 25);
    // Row 30 is past the 25 rows of 16 lines: not shown.
    RgbImage image = Render();
    for (int y = 0; y < 400; y += 8) EXPECT_EQ(image.Pixel(0, y), kBlack) << y;

    WriteCrtc(9, 0x47);  // 8-line cells: 50 rows
    EXPECT_EQ(VisibleTextRows(machine_->vga), 50);
    const TextScreen screen = ReadTextScreen(machine_->vga, machine_->memory);
    EXPECT_EQ(screen.rows, 50);
    EXPECT_EQ(screen.At(30, 0).character, 0xDB);
    image = Render();
    for (int y = 30 * 8; y < 31 * 8; ++y) EXPECT_EQ(image.Pixel(0, y), kWhite) << y;
    EXPECT_EQ(image.Pixel(0, 31 * 8), kBlack);

    WriteCrtc(9, 0x00);  // one-line cells: 400 rows, each the top line of a glyph
    EXPECT_EQ(VisibleTextRows(machine_->vga), 400);
    image = Render();
    EXPECT_EQ(image.Pixel(0, 30), kWhite);
    EXPECT_EQ(image.Pixel(0, 31), kBlack);

    WriteCrtc(9, 0x1F);  // 32-line cells: 12 rows and a half, glyph rows past 16 blank
    // 400 / 32 is 12.5, and the half row is not counted.
    EXPECT_EQ(VisibleTextRows(machine_->vga), 12);
    PutCell(0, 0, 0xDB, 0x0F);
    image = Render();
    EXPECT_EQ(image.Pixel(0, 15), kWhite);
    EXPECT_EQ(image.Pixel(0, 16), kBlack);
}

TEST_F(VgaRender, StartAddressScrollsTheScreen) {
    HideCursor();
    PutCell(1, 0, 0xDB, 0x0F);
    WriteCrtc(0x0C, 0x00);
    // The start address counts cells, not bytes, so 80 is one full row. Registers 0Ch and 0Dh are
    // its high and low halves.
    WriteCrtc(0x0D, 80);  // start one row down
    EXPECT_EQ(ReadTextScreen(machine_->vga, machine_->memory).At(0, 0).character, 0xDB);
    EXPECT_EQ(Render().Pixel(0, 0), kWhite);
}

TEST_F(VgaRender, CursorShowsUnlessBitFiveHidesIt) {
    PutCell(0, 5, ' ', 0x07);
    machine_->bios.SetCursorPosition(0, 0, 5);
    WriteCrtc(0x0A, 0x0E);
    WriteCrtc(0x0B, 0x0F);
    RgbImage image = Render(0);
    EXPECT_EQ(image.Pixel(45, 14), kGrey);
    EXPECT_EQ(image.Pixel(45, 15), kGrey);
    EXPECT_EQ(image.Pixel(45, 13), kBlack);
    EXPECT_EQ(image.Pixel(54, 14), kBlack);
    EXPECT_EQ(Render(8).Pixel(45, 14), kBlack);  // the blink's off phase
    WriteCrtc(0x0A, 0x2E);
    EXPECT_EQ(Render(0).Pixel(45, 14), kBlack);
    EXPECT_FALSE(ReadTextScreen(machine_->vga, machine_->memory).cursorVisible);
}

TEST_F(VgaRender, BlinkingCharactersFollowTheFrameCount) {
    HideCursor();
    // Bit 7 asks for blinking and is no part of the background, which stays 1. In the off phase
    // the character gives way to its background, so the solid block turns blue.
    PutCell(0, 0, 0xDB, 0x9F);  // blinking white on blue
    EXPECT_EQ(Render(0).Pixel(0, 0), kWhite);
    EXPECT_EQ(Render(16).Pixel(0, 0), kBlue);
    EXPECT_EQ(Render(32).Pixel(0, 0), kWhite);
}

TEST_F(VgaRender, AttributesGoThroughTheDac) {
    HideCursor();
    PutCell(0, 0, 0xDB, 0x01);  // blue: attribute palette entry 1 -> DAC 1
    // One index write, then red, green and blue in that order through the same data port.
    machine_->Out(0x3C8, 0x01);
    machine_->Out(0x3C9, 10);
    machine_->Out(0x3C9, 20);
    machine_->Out(0x3C9, 30);
    EXPECT_EQ(Render().Pixel(0, 0), (Rgb{DacTo8Bit(10), DacTo8Bit(20), DacTo8Bit(30)}));
}

TEST_F(VgaRender, Mode13hPixelsThroughTheDac) {
    machine_->bios.SetVideoMode(0x13);
    machine_->Out(0x3C8, 5);
    machine_->Out(0x3C9, 63);
    machine_->Out(0x3C9, 32);
    machine_->Out(0x3C9, 1);
    // One byte a pixel, 320 to a line: x 10, y 20 is offset 6410. The neighbour at x 11 keeps
    // colour 0 and must stay black.
    machine_->memory.Write8(0xA000, 20 * 320 + 10, 5);
    const RgbImage image = Render();
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(image.Pixel(10, 20), (Rgb{255, 130, 4}));
    EXPECT_EQ(image.Pixel(11, 20), kBlack);
}

TEST(VgaRenderMono, UnderlineAttributeDrawsTheUnderlineRow) {
    pc::MachineConfig config;
    config.adapter = pc::Adapter::Mono;
    pc::Machine machine(config);
    ASSERT_EQ(machine.vga.Mode(), 0x07);
    machine.Out(0x3B4, 0x0A);
    machine.Out(0x3B5, 0x20);  // no cursor
    // Spaces have no ink of their own, so a lit pixel in these two cells can only be the
    // underline.
    machine.memory.Write8(0xB000, 0, ' ');
    machine.memory.Write8(0xB000, 1, 0x01);  // underline
    machine.memory.Write8(0xB000, 2, ' ');
    machine.memory.Write8(0xB000, 3, 0x07);  // normal
    const RgbImage image = RenderPicture(machine.vga, machine.memory, 0);
    const int underline = machine.vga.Crtc(0x14) & 0x1F;
    const Rgb ink = AttributeColour(machine.vga, 1);
    // Were the ink black, the underline could not be told from the background and the loop below
    // would prove nothing.
    EXPECT_NE(ink, kBlack);
    for (int y = 0; y < 16; ++y) {
        // Column 4 lies in the underlined cell, column 13 = 9 + 4 at the same place in the normal
        // one.
        EXPECT_EQ(image.Pixel(4, y), y == underline ? ink : kBlack) << y;
        EXPECT_EQ(image.Pixel(13, y), kBlack) << y;
    }
    EXPECT_EQ(ReadTextScreen(machine.vga, machine.memory).At(0, 0).attribute, 0x01);
}

}  // namespace
}  // namespace host
