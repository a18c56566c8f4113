// The VGA as the programs see it through its ports: DAC, CRT controller,
// attribute controller, retrace timing, mode sets and the monochrome variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace {

using pc::Adapter;
using pc::Machine;
using pc::MachineConfig;
using pc::Tick;
using pc::Vga;

// Drives the emulated adapter through port reads and writes and BIOS mode sets, then compares the
// result with what the Vga object reports directly. A test builds its own Machine, so nothing
// carries over from one to the next, and virtual time moves only when the machine is used or told
// to elapse. The order of accesses matters throughout: an index goes out before its data, and a
// status read comes before an attribute controller write. Tests of the retrace compute their
// moments from FrameStart and never from the host's clock.
constexpr std::uint16_t kDacReadIndex = 0x3C7;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;
// Colour status port. Reading it also resets the attribute controller's flip-flop, so even a
// polling loop has that side effect.
constexpr std::uint16_t kStatus = 0x3DA;

// One index write serves all three reads, because the DAC steps through red, green and blue by
// itself. It is left in read mode at the following entry, so a caller that wants to write must set
// the write index again.
Vga::DacEntry ReadEntry(Machine& m, std::uint8_t index) {
    m.Out(kDacReadIndex, index);
    Vga::DacEntry e{};
    for (auto& c : e) c = m.In(kDacData);
    return e;
}

// The retrace wait of the demo utilities: bit 3 clear, then set.
void WaitRetrace(Machine& m) {
    // Leaves a retrace that is already running. Without this loop a second call made within the
    // same retrace would return at once and count one frame twice.
    while (m.In(kStatus) & Vga::kRetraceBit) {}
    while (!(m.In(kStatus) & Vga::kRetraceBit)) {}
}

MachineConfig MonoConfig() {
    MachineConfig config;
    config.adapter = Adapter::Mono;
    return config;
}

// --- DAC ---

TEST(VgaDac, WritesConsecutiveEntriesAndReadsThemBack) {
    Machine m;
    m.Out(kDacWriteIndex, 250);
    // Seven entries from 250: the index wraps from 255 to 0.
    for (int i = 0; i < 21; ++i) m.Out(kDacData, std::uint8_t(i * 3 + 1));
    // Entry n got the bytes from i = 3n on, so its first component is 9n + 1. The last one, n = 6,
    // lands on index 256, which the cast wraps to 0, and holds 55, 58, 61.
    for (int n = 0; n < 7; ++n) {
        const std::uint8_t index = std::uint8_t(250 + n);
        const Vga::DacEntry expected = {std::uint8_t(n * 9 + 1), std::uint8_t(n * 9 + 4), std::uint8_t(n * 9 + 7)};
        EXPECT_EQ(m.vga.Dac()[index], expected) << "entry " << int(index);
    }
    // One read index, then 3 reads per entry, also wrapping.
    m.Out(kDacReadIndex, 254);
    std::vector<std::uint8_t> read;
    for (int i = 0; i < 9; ++i) read.push_back(m.In(kDacData));
    // Entries 254, 255 and 0 are n = 4, 5 and 6 above, hence 37 (4 * 9 + 1) up to 61 without a
    // gap.
    EXPECT_EQ(read, (std::vector<std::uint8_t>{37, 40, 43, 46, 49, 52, 55, 58, 61}));
}

TEST(VgaDac, EntryChangesOnlyWithItsThirdComponentAndKeepsSixBits) {
    Machine m;
    const Vga::DacEntry before = m.vga.Dac()[5];
    m.Out(kDacWriteIndex, 5);
    m.Out(kDacData, 0xFF);
    m.Out(kDacData, 0x41);
    // Two components are only latched so far; the entry is replaced as a whole by the third.
    EXPECT_EQ(m.vga.Dac()[5], before);
    m.Out(kDacData, 0x80);
    // The top two bits of each byte are dropped: FFh becomes 3Fh, 41h becomes 01h and 80h becomes
    // 00h.
    EXPECT_EQ(m.vga.Dac()[5], (Vga::DacEntry{0x3F, 0x01, 0x00}));
    EXPECT_EQ(ReadEntry(m, 5), (Vga::DacEntry{0x3F, 0x01, 0x00}));
    // Entry 5 has been completed, by the writes and again by the reads, so the index port shows
    // the next one.
    EXPECT_EQ(m.In(kDacWriteIndex), 6);
}

TEST(VgaDac, StatePortTellsReadFromWriteMode) {
    Machine m;
    m.Out(kDacReadIndex, 0);
    // Read back, this port gives the DAC's mode and not the index: 3 after a read index, 0 after a
    // write index.
    EXPECT_EQ(m.In(kDacReadIndex), 0x03);
    m.Out(kDacWriteIndex, 0);
    EXPECT_EQ(m.In(kDacReadIndex), 0x00);
}

TEST(VgaDac, StringOutputLoadsTheWholeTable) {
    Machine m;
    std::array<std::uint8_t, 768> table{};
    // Values stay below 64, so the six-bit DAC returns them unchanged and the tables can be
    // compared byte for byte.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = std::uint8_t((i * 7) % 64);
    m.Out(kDacWriteIndex, 0);
    m.OutString(kDacData, table.data(), table.size());
    std::array<std::uint8_t, 768> back{};
    m.Out(kDacReadIndex, 0);
    m.InString(kDacData, back.data(), back.size());
    EXPECT_EQ(back, table);
}

// Strings that start or end inside an entry, and wrap past entry 255, do
// what the same bytes written and read one at a time do.
TEST(VgaDac, StringsMatchSingleAccessesAtAnyAlignment) {
    Machine single;
    Machine string;
    std::array<std::uint8_t, 50> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 13 + 200);  // high bits set too
    for (Machine* m : {&single, &string}) {
        m->Out(kDacWriteIndex, 250);
        m->Out(kDacData, 1);  // one component already latched
    }
    for (std::uint8_t b : bytes) single.Out(kDacData, b);
    // With the component already latched, the 50 bytes make 51, which is 17 whole entries: 250 to
    // 255, then 0 to 10.
    string.OutString(kDacData, bytes.data(), bytes.size());
    EXPECT_EQ(single.vga.Dac(), string.vga.Dac());

    std::array<std::uint8_t, 40> a{}, b{};
    for (Machine* m : {&single, &string}) {
        m->Out(kDacReadIndex, 253);
        (void)m->In(kDacData);  // start one component in
    }
    for (auto& x : a) x = single.In(kDacData);
    // One read plus these 40 covers 13 entries, 253 to 255 and 0 to 9, and two components of entry
    // 10. The string stops inside an entry, and the single read below must fetch the third
    // component on both machines.
    string.InString(kDacData, b.data(), b.size());
    EXPECT_EQ(a, b);
    // Both continue from the same place.
    EXPECT_EQ(single.In(kDacData), string.In(kDacData));
}

// --- retrace ---

TEST(VgaRetrace, FramesStartAtExactIntegerTicks) {
    EXPECT_EQ(Vga::FrameStart(0), 0u);
    // Integer division gives 17045 and drops 32/70 of a tick. The loss must not add up: frame 70
    // starts at 1193182 and not at 70 * 17045 = 1193150.
    EXPECT_EQ(Vga::FrameStart(1), 1193182u / 70);
    EXPECT_EQ(Vga::FrameStart(70), 1193182u);
    EXPECT_EQ(Vga::FrameStart(7000), 119318200u);
    Machine m;
    // Frames 69 and 70 lie on either side of a whole second, where the rounding comes out even;
    // 123456 checks a distant frame.
    for (std::uint64_t f : {0ull, 1ull, 2ull, 69ull, 70ull, 123456ull}) {
        const Tick start = Vga::FrameStart(f);
        EXPECT_EQ(m.vga.FrameAt(start), f);
        // The last tick before the next start still belongs to frame f.
        EXPECT_EQ(m.vga.FrameAt(Vga::FrameStart(f + 1) - 1), f);
    }
}

// The retrace covers its start tick but not its end tick. NextRetraceEdge gives an edge strictly
// later than its argument, so asking exactly at an edge yields the following one, and a caller
// that jumps from edge to edge always moves on.
TEST(VgaRetrace, RetraceLastsItsTicksAtTheStartOfEachFrame) {
    Machine m;
    const Tick start = Vga::FrameStart(5);
    EXPECT_FALSE(m.vga.InRetrace(start - 1));
    EXPECT_TRUE(m.vga.InRetrace(start));
    EXPECT_TRUE(m.vga.InRetrace(start + Vga::kRetraceTicks - 1));
    EXPECT_FALSE(m.vga.InRetrace(start + Vga::kRetraceTicks));
    EXPECT_EQ(m.vga.NextRetraceEdge(start - 1), start);
    EXPECT_EQ(m.vga.NextRetraceEdge(start), start + Vga::kRetraceTicks);
    EXPECT_EQ(m.vga.NextRetraceEdge(start + Vga::kRetraceTicks), Vga::FrameStart(6));
}

// The promised tick is the first at which the port may read differently. An answer equal to the
// time passed in promises nothing.
TEST(VgaRetrace, StatusPortPromisesItsValueUntilTheNextEdge) {
    Machine m;
    const pc::PortDevice& device = m.vga;
    // The offsets rely on the length of the retrace: kRetraceTicks has to lie above 10 and at or
    // below 500.
    const Tick inside = Vga::FrameStart(3) + 10;
    const Tick outside = Vga::FrameStart(3) + 500;
    EXPECT_EQ(device.StableUntil(kStatus, inside), Vga::FrameStart(3) + Vga::kRetraceTicks);
    EXPECT_EQ(device.StableUntil(kStatus, outside), Vga::FrameStart(4));
    EXPECT_EQ(device.StableUntil(kDacData, outside), outside);  // no promise elsewhere
}

TEST(VgaRetrace, StatusBitsFollowTheRetrace) {
    Machine m;
    m.ElapseUntil(Vga::FrameStart(10) + 200);
    // Bit 3 is the vertical retrace and bit 0 tells that the display is not being drawn. Both are
    // clear in the picture and set in the retrace.
    EXPECT_EQ(m.In(kStatus) & 0x09, 0x00);
    m.ElapseUntil(Vga::FrameStart(11) + 5);
    EXPECT_EQ(m.In(kStatus) & 0x09, 0x09);
}

TEST(VgaRetrace, SeventyRetraceStartsPerVirtualSecond) {
    Machine m;
    m.ElapseUntil(Vga::FrameStart(140) + 1000);  // mid-frame, well past power-on
    WaitRetrace(m);
    const Tick first = m.Now();
    EXPECT_EQ(m.vga.FrameAt(first), 141u);
    // The wait returns within two port accesses of the edge.
    EXPECT_LE(first - Vga::FrameStart(141), 2 * Machine::kPortTicks);
    // Each call first leaves the retrace in which the previous one ended, so 70 calls advance
    // exactly 70 frames, from 141 to 211.
    for (int i = 0; i < 70; ++i) WaitRetrace(m);
    EXPECT_EQ(m.vga.FrameAt(m.Now()), 211u);
    EXPECT_LE(m.Now() - Vga::FrameStart(211), 2 * Machine::kPortTicks);
}

TEST(VgaRetrace, PollingLoopJumpsToTheEdgeInFewReads) {
    Machine m;
    m.ElapseUntil(Vga::FrameStart(20) + 300);
    int reads = 0;
    while (!(m.In(kStatus) & Vga::kRetraceBit)) ++reads;
    // About 16700 ticks of polling collapse into a handful of reads (one per
    // event in between: timer ticks and frame events may cut the jump).
    EXPECT_LT(reads, 10);
    // The jump has to land inside the retrace; one that overshot it would have cost the loop a
    // whole frame.
    EXPECT_TRUE(m.vga.InRetrace(m.Now()));
}

TEST(VgaRetrace, FrameObserversSeeEveryRetraceStart) {
    Machine m;
    std::vector<Tick> seen;
    m.vga.AddFrameObserver([&](Tick when) { seen.push_back(when); });
    // The current frame has already begun, so the first start an observer can see is the next one.
    const std::uint64_t firstFrame = m.vga.FrameAt(m.Now()) + 1;
    // Stops one tick before the 71st start, which makes the expected count exactly 70.
    m.ElapseUntil(Vga::FrameStart(firstFrame + 70) - 1);
    ASSERT_EQ(seen.size(), 70u);
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], Vga::FrameStart(firstFrame + i));
}

// --- CRT controller ---

struct ModeRegisterCase {
    Adapter adapter;
    std::uint8_t mode;
    // The low five bits hold the number of the last scan line in a character cell, so the height
    // is that value plus one: 4Fh gives 15 + 1 = 16 and 41h gives 1 + 1 = 2.
    std::uint8_t register9;
    int cellHeight;
};
// GoogleTest finds this overload by argument-dependent lookup and prints a failing case with it
// instead of raw bytes. The casts to int keep the 8-bit values from being printed as characters.
void PrintTo(const ModeRegisterCase& c, std::ostream* out) {
    *out << (c.adapter == Adapter::Mono ? "mono" : "VGA") << " mode " << int(c.mode)
         << ", register 9 = " << int(c.register9);
}

class VgaModeRegisters : public ::testing::TestWithParam<ModeRegisterCase> {};

TEST_P(VgaModeRegisters, Register9AfterTheModeSet) {
    const ModeRegisterCase& c = GetParam();
    MachineConfig config;
    config.adapter = c.adapter;
    Machine m(config);
    m.bios.SetVideoMode(c.mode);
    EXPECT_EQ(m.vga.Mode(), c.mode);
    EXPECT_EQ(m.vga.Crtc(9), c.register9);
    EXPECT_EQ(m.vga.CellHeight(), c.cellHeight);
    // The same value through the index and data ports.
    const std::uint16_t crtc = m.vga.CrtcPort();
    // CrtcPort follows the adapter, and the data port is always one above the index port.
    m.Out(crtc, 0x09);
    EXPECT_EQ(m.In(std::uint16_t(crtc + 1)), c.register9);
}

INSTANTIATE_TEST_SUITE_P(VgaModes, VgaModeRegisters,
                         ::testing::Values(ModeRegisterCase{Adapter::Vga, 0x03, 0x4F, 16},
                                           ModeRegisterCase{Adapter::Vga, 0x13, 0x41, 2},
                                           ModeRegisterCase{Adapter::Mono, 0x07, 0x4F, 16}));

TEST(VgaCrtc, SixteenBitWriteSetsIndexThenValue) {
    Machine m;
    // The low byte goes to the index port and the high byte to the data port above it, so 4309h
    // puts 43h in register 9.
    m.OutWord(0x3D4, 0x4309);
    EXPECT_EQ(m.vga.Crtc(9), 0x43);
    EXPECT_EQ(m.vga.CellHeight(), 4);
    EXPECT_EQ(m.In(0x3D4), 0x09);  // the index stays selected
    // Registers 0Eh and 0Fh hold the high and low half of the cursor offset.
    m.OutWord(0x3D4, 0x120E);
    m.OutWord(0x3D4, 0x340F);
    EXPECT_EQ(m.vga.CursorOffset(), 0x1234);
}

TEST(VgaCrtc, ProtectedTimingRegistersIgnoreWrites) {
    Machine m;
    const std::uint8_t before = m.vga.Crtc(0x01);
    // Bit 7 of register 11h write-protects registers 0 to 7. The same word is sent again once that
    // bit is clear, so the only difference between the two attempts is the protection.
    m.OutWord(0x3D4, 0x1101);
    EXPECT_EQ(m.vga.Crtc(0x01), before);
    m.OutWord(0x3D4, 0x0E11);  // clear the protect bit
    m.OutWord(0x3D4, 0x1101);
    EXPECT_EQ(m.vga.Crtc(0x01), 0x11);
}

// --- attribute controller ---

TEST(VgaAttributes, FlipFlopResetByStatusReadThenIndexThenData) {
    Machine m;
    // Index and data share port 3C0h, and a flip-flop decides which one a write is. The status
    // read makes the next write an index; without it the meaning would depend on how many writes
    // came before.
    m.In(kStatus);
    m.Out(0x3C0, 0x06);
    m.Out(0x3C0, 0x06);  // text colour 6: DAC entry 6 instead of 14h
    EXPECT_EQ(m.vga.AttributePalette(6), 0x06);
    m.In(kStatus);
    m.Out(0x3C0, 0x10);
    // Blinking is bit 3 of the mode control register; 04h leaves it clear.
    m.Out(0x3C0, 0x04);  // mode control without the blink bit
    EXPECT_FALSE(m.vga.BlinkEnabled());
    m.In(kStatus);
    // Only an index is written here, since the value is read back through 3C1h. The flip-flop is
    // left waiting for data.
    m.Out(0x3C0, 0x06);
    EXPECT_EQ(m.In(0x3C1), 0x06);
}

// --- mode sets through the BIOS ---

struct TextColourCase {
    int index;
    Vga::DacEntry colour;
};
void PrintTo(const TextColourCase& c, std::ostream* out) { *out << "colour " << c.index; }

class VgaTextColours : public ::testing::TestWithParam<TextColourCase> {};

// Text colours go through the attribute palette into the DAC.
TEST_P(VgaTextColours, Mode3ShowsTheSixteenTextColours) {
    Machine m;
    m.bios.SetVideoMode(0x03);
    const TextColourCase& c = GetParam();
    // Two lookups, as on the screen: colour 6 maps to palette value 14h, so its brown comes from
    // DAC entry 20 and not from entry 6.
    EXPECT_EQ(m.vga.Dac()[m.vga.AttributePalette(c.index)], c.colour);
}

// Colour 6 breaks the pattern of the dark colours: its green is 21 and not 42, which makes it
// brown instead of dark yellow.
INSTANTIATE_TEST_SUITE_P(VgaColours, VgaTextColours,
                         ::testing::Values(TextColourCase{0, {0, 0, 0}}, TextColourCase{1, {0, 0, 42}},
                                           TextColourCase{3, {0, 42, 42}}, TextColourCase{6, {42, 21, 0}},
                                           TextColourCase{7, {42, 42, 42}}, TextColourCase{8, {21, 21, 21}},
                                           TextColourCase{9, {21, 21, 63}}, TextColourCase{14, {63, 63, 21}},
                                           TextColourCase{15, {63, 63, 63}}));

struct DacEntryCase {
    int index;
    Vga::DacEntry colour;
};
void PrintTo(const DacEntryCase& c, std::ostream* out) { *out << "entry " << c.index; }

class VgaDefaultDac : public ::testing::TestWithParam<DacEntryCase> {};

TEST_P(VgaDefaultDac, Mode13hLoadsTheDefaultTable) {
    Machine m;
    m.Out(kDacWriteIndex, 0);
    // Fills each entry with 21, 21, 21, which is none of the expected colours, so an entry the
    // mode set failed to load shows up.
    for (int i = 0; i < 768; ++i) m.Out(kDacData, 0x15);  // something else first
    m.bios.SetVideoMode(0x13);
    const DacEntryCase& c = GetParam();
    EXPECT_EQ(m.vga.Dac()[std::size_t(c.index)], c.colour);
}

// The samples sit at the seams of the table: the text colours, the ends of the grey ramp at 16 and
// 31, the three blocks of 72 hues starting at 32, 104 and 176 with peaks of 63, 28 and 16, and the
// black entries from 248.
INSTANTIATE_TEST_SUITE_P(
    VgaEntries, VgaDefaultDac,
    ::testing::Values(DacEntryCase{1, {0, 0, 42}}, DacEntryCase{6, {42, 21, 0}}, DacEntryCase{7, {42, 42, 42}},
                      DacEntryCase{15, {63, 63, 63}}, DacEntryCase{16, {0, 0, 0}}, DacEntryCase{24, {28, 28, 28}},
                      DacEntryCase{31, {63, 63, 63}}, DacEntryCase{32, {0, 0, 63}}, DacEntryCase{34, {31, 0, 63}},
                      DacEntryCase{40, {63, 0, 0}}, DacEntryCase{48, {0, 63, 0}}, DacEntryCase{55, {0, 16, 63}},
                      DacEntryCase{56, {31, 31, 63}}, DacEntryCase{81, {49, 45, 63}}, DacEntryCase{104, {0, 0, 28}},
                      DacEntryCase{129, {17, 14, 28}}, DacEntryCase{176, {0, 0, 16}}, DacEntryCase{247, {11, 12, 16}},
                      DacEntryCase{248, {0, 0, 0}}, DacEntryCase{255, {0, 0, 0}}));

TEST(VgaModeSet, TextModeClearsToGreyBlanks) {
    Machine m;
    // A live view of the machine's memory: the fill goes in through it and the clearing is seen
    // through it.
    auto text = m.memory.Bytes(Vga::kTextSegment, 0, 0x8000);
    std::fill(text.begin(), text.end(), std::uint8_t{0x5A});
    m.bios.SetVideoMode(0x03);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // A cell is a character byte followed by its attribute byte: a blank, then grey on black.
        ASSERT_EQ(text[i], 0x20) << i;
        ASSERT_EQ(text[i + 1], 0x07) << i;
    }
    EXPECT_EQ(m.vga.CursorOffset(), 0);
}

TEST(VgaModeSet, GraphicsModeClearsToZeroAndBit7KeepsMemory) {
    Machine m;
    auto screen = m.memory.Bytes(Vga::kGraphicsSegment, 0, 0x10000);
    std::fill(screen.begin(), screen.end(), std::uint8_t{0x77});
    m.bios.SetVideoMode(0x13);
    EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](std::uint8_t b) { return b == 0; }));
    screen[1234] = 0x42;
    // 93h is mode 13h with bit 7 set, which asks the BIOS to leave the memory alone. The bit is
    // not part of the mode number, so Mode() reports 13h.
    m.bios.SetVideoMode(0x93);
    EXPECT_EQ(m.vga.Mode(), 0x13);
    EXPECT_EQ(screen[1234], 0x42);
}

TEST(VgaModeSet, ModeSetTakesVirtualTime) {
    Machine m;
    const Tick before = m.Now();
    m.bios.SetVideoMode(0x13);
    EXPECT_GT(m.Now(), before);
}

// --- monochrome adapter ---

TEST(VgaMono, UsesMode7AndTheMonochromePorts) {
    Machine m(MonoConfig());
    EXPECT_EQ(m.vga.Mode(), 0x07);
    EXPECT_EQ(m.vga.TextSegment(), 0xB000);
    EXPECT_EQ(m.bios.GetVideoMode().mode, 0x07);
    // The monochrome card has its CRTC index and data at 3B4h and 3B5h.
    m.OutWord(0x3B4, 0x4109);
    EXPECT_EQ(m.vga.Crtc(9), 0x41);
    EXPECT_EQ(m.In(0x3D5), 0xFF);  // no colour CRTC on this card
    m.ElapseUntil(Vga::FrameStart(30) + 3);
    EXPECT_EQ(m.In(0x3BA) & Vga::kRetraceBit, Vga::kRetraceBit);
    // An unclaimed port reads FFh, retrace bit included. WaitRetrace polls this colour port, so
    // its first loop would never end on a monochrome machine.
    EXPECT_EQ(m.In(0x3DA), 0xFF);
}

TEST(VgaMono, TextModeRequestsGiveMode7AndClearB000) {
    Machine m(MonoConfig());
    // An A with attribute 1Eh; the mode set has to turn it into 0720h, a blank with attribute 07h.
    m.memory.Write16(0xB000, 100, 0x1E41);
    m.bios.SetVideoMode(0x03);
    EXPECT_EQ(m.vga.Mode(), 0x07);
    EXPECT_EQ(m.memory.Read16(0xB000, 100), 0x0720);
    m.bios.SetVideoMode(0x13);  // no graphics on this card
    EXPECT_EQ(m.vga.Mode(), 0x07);
    // Normal text is grey, bright text white, through the mono palette.
    EXPECT_EQ(m.vga.Dac()[m.vga.AttributePalette(7)], (Vga::DacEntry{42, 42, 42}));
    // Attribute 15 has to differ from 7 here, or bright text would look like normal text.
    EXPECT_EQ(m.vga.Dac()[m.vga.AttributePalette(15)], (Vga::DacEntry{63, 63, 63}));
    EXPECT_EQ(m.vga.Dac()[m.vga.AttributePalette(0)], (Vga::DacEntry{0, 0, 0}));
}

}  // namespace
