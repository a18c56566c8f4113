// The DAC routines: retrace wait, load, blank, flash entry, cycling, fade.
#include <gtest/gtest.h>

#include "demoutil/palette.h"
#include "pc/machine.h"
#include "tests/support/port_tap.h"

namespace {

// Checks the palette routines against the emulated VGA's colour registers (the DAC) in mode 13h.
// Fill writes a pattern to CurrentPalette and loads it with SetPalette; the tests then call one
// routine and compare the DAC with a copy taken before. Buffer and DAC may differ on purpose:
// blanking and the flash entry change the DAC and leave the buffer alone. Timing is judged by the
// machine's clock and frame number, and the length of a fade by the bytes sent to the data port.
class PaletteTest : public ::testing::Test {
protected:
    PaletteTest() { machine.bios.SetVideoMode(0x13); }
    void Fill(int brightest) {
        // Values run from 0 up to at most brightest, but need not reach it: with 20 the remainders
        // of 7i by 21 are just 0, 7 and 14.
        for (std::size_t i = 0; i < palette.CurrentPalette.size(); ++i)
            palette.CurrentPalette[i] = std::uint8_t((i * 7) % (brightest + 1));
        palette.SetPalette();
    }
    pc::Machine machine;
    demoutil::Palette palette{machine};
};

TEST_F(PaletteTest, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
    palette.WaitRetrace();
    pc::Tick first = machine.Now();
    EXPECT_TRUE(machine.vga.InRetrace(first));
    // Called again while the retrace still lasts: it waits a whole frame.
    palette.WaitRetrace();
    EXPECT_TRUE(machine.vga.InRetrace(machine.Now()));
    // A check for being in retrace alone would return at once here, and code that waits once per
    // step would run several steps in a single frame.
    EXPECT_EQ(machine.vga.FrameAt(machine.Now()), machine.vga.FrameAt(first) + 1);
}

TEST_F(PaletteTest, SetPaletteLoadsTheBufferAtRetrace) {
    Fill(63);
    for (int entry = 0; entry < 256; ++entry)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(machine.vga.Dac()[std::size_t(entry)][std::size_t(c)],
                      palette.CurrentPalette[std::size_t(entry * 3 + c)]);
}

TEST_F(PaletteTest, BlankPaletteIsImmediateAndTotal) {
    Fill(63);
    pc::Tick before = machine.Now();
    palette.BlankPalette();
    // A quarter of a frame at about 70 Hz; a wait for the retrace could take longer than that.
    EXPECT_LT(machine.Now() - before, pc::kPitHz / 70 / 4);
    for (const auto& entry : machine.vga.Dac()) ASSERT_EQ(entry, (pc::Vga::DacEntry{0, 0, 0}));
    // The buffer keeps its colours.
    EXPECT_NE(palette.CurrentPalette[3], 0);
}

TEST_F(PaletteTest, SetFlashEntryWritesOnlyThatEntry) {
    Fill(40);
    auto before = machine.vga.Dac();
    palette.SetFlashEntry(253, 33);
    auto after = machine.vga.Dac();
    for (int entry = 0; entry < 256; ++entry) {
        if (entry == 253) continue;
        ASSERT_EQ(after[std::size_t(entry)], before[std::size_t(entry)]);
    }
    EXPECT_EQ(after[253], (pc::Vga::DacEntry{0, 0, 33}));
    EXPECT_EQ(palette.flashEntry, 253);
    EXPECT_EQ(palette.flashBlue, 33);
}

TEST_F(PaletteTest, TenCyclesComeBackAndKeepBothEndsEqual) {
    Fill(63);
    auto start = machine.vga.Dac();
    for (int call = 1; call <= 10; ++call) {
        // Entries 117 to 126 move up one place, the last coming round to 117, and 127 receives a
        // copy of 117. The range thus touches 11 entries.
        palette.CyclePalette(117, 10);
        const auto& dac = machine.vga.Dac();
        EXPECT_EQ(dac[117], dac[127]) << call;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(dac[std::size_t(117 + i)], start[std::size_t(117 + ((i - call) % 10 + 10) % 10)]) << call;
        EXPECT_EQ(dac[116], start[116]);
        EXPECT_EQ(dac[128], start[128]);
    }
    // Entry 127 is left out, since it now holds the colour of 117 and not its own first one.
    for (int entry = 117; entry <= 126; ++entry)
        EXPECT_EQ(machine.vga.Dac()[std::size_t(entry)], start[std::size_t(entry)]);
}

TEST_F(PaletteTest, CyclingKeepsEntriesChangedInTheDac) {
    Fill(50);
    palette.SetFlashEntry(252, 60);
    palette.CyclePalette(117, 10);
    EXPECT_EQ(machine.vga.Dac()[252], (pc::Vga::DacEntry{0, 0, 60}));
    // Fill(50) stores nothing above 50, so the 60 lives in the DAC alone. Cycling must therefore
    // not reload the whole buffer.
    EXPECT_NE(palette.CurrentPalette[252 * 3 + 2], 60);
}

TEST_F(PaletteTest, CyclingARangeBeyondTheTableChangesNothing) {
    Fill(63);
    auto before = machine.vga.Dac();
    // 250 + 10 = 260 lies past entry 255, and a count of 0 leaves nothing to rotate; both calls
    // must leave the DAC as it was.
    palette.CyclePalette(250, 10);
    palette.CyclePalette(117, 0);
    EXPECT_EQ(machine.vga.Dac(), before);
    palette.CyclePalette(245, 10);  // the highest range allowed: up to entry 255
    EXPECT_EQ(machine.vga.Dac()[245], before[254]);
    EXPECT_EQ(machine.vga.Dac()[255], before[254]);
}

TEST_F(PaletteTest, FadeOutOfBlackWritesOnce) {
    palette.BlankPalette();
    // Taps three ports from the read index on, the data port among them, to count the colour bytes
    // written.
    korvan_test::PortTap counter(machine, machine.vga, pc::Vga::kDacReadIndexPort, 3);
    std::uint64_t frame = machine.vga.FrameAt(machine.Now());
    palette.FadeOut();
    // One round writes 256 entries of 3 bytes, 768 in all. Even a black palette costs one round
    // and one retrace.
    EXPECT_EQ(int(counter.Written(pc::Vga::kDacDataPort).size()), 768);
    EXPECT_EQ(machine.vga.FrameAt(machine.Now()), frame + 1);
}

TEST_F(PaletteTest, FadeOutFromFullBrightnessWritesSixtyFourTimes) {
    Fill(63);
    korvan_test::PortTap counter(machine, machine.vga, pc::Vga::kDacReadIndexPort, 3);
    palette.FadeOut();
    // The number of rounds is the brightest component plus one, here 63 + 1.
    EXPECT_EQ(int(counter.Written(pc::Vga::kDacDataPort).size()), 64 * 768);
    for (const auto& entry : machine.vga.Dac()) ASSERT_EQ(entry, (pc::Vga::DacEntry{0, 0, 0}));
}

TEST_F(PaletteTest, FadeOutStepsEveryComponentDownByOne) {
    Fill(20);
    auto start = machine.vga.Dac();
    // Measured from the DAC because Fill(20) gets no higher than 14, which makes 15 rounds, or
    // 11520 bytes.
    int brightest = 0;
    for (const auto& entry : start)
        for (auto c : entry) brightest = std::max<int>(brightest, c);
    korvan_test::PortTap counter(machine, machine.vga, pc::Vga::kDacReadIndexPort, 3);
    palette.FadeOut();
    EXPECT_EQ(int(counter.Written(pc::Vga::kDacDataPort).size()), (brightest + 1) * 768);
}

}  // namespace
