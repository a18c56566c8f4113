// The text-screen transitions through CRTC register 9, with a Pause after
// every step of a collapse or an unfold.
#include <gtest/gtest.h>

#include "demoutil/text_screen.h"
#include "pc/machine.h"
#include "tests/support/port_tap.h"

namespace {

// Every value written to register 9 and when, from a tap on the CRT
// controller's ports.
class CrtcRecorder {
public:
    // The tap covers two ports, the index port and the data port after it, so both halves of a
    // register write are seen.
    explicit CrtcRecorder(pc::Machine& machine) : tap_(machine, machine.vga, pc::Vga::kColourCrtcPort, 2) {}
    struct Write {
        std::uint8_t value;
        pc::Tick time;
    };
    std::vector<Write> Writes() const {
        std::vector<Write> writes;
        // Replays the index latch from the recorded accesses. A data write counts only while the
        // last index seen is 9, so selects made before the tap existed are unknown here.
        std::uint8_t index = 0;
        for (const auto& access : tap_.Accesses()) {
            if (!access.out) continue;
            if (access.port == pc::Vga::kColourCrtcPort) index = access.value;
            if (access.port == pc::Vga::kColourCrtcPort + 1 && index == 9)
                writes.push_back({access.value, access.time});
        }
        return writes;
    }
    std::vector<int> Values() const {
        std::vector<int> values;
        for (const Write& write : Writes()) values.push_back(write.value);
        return values;
    }

private:
    korvan_test::PortTap tap_;
};

// Two waits of 60000 loops, in ticks. The division rounds down, so the bound never exceeds the
// exact time.
constexpr pc::Tick kPauseTicks = 2 * 60000 / pc::Machine::kLoopsPerTick;

// Both ends are included and the direction follows the arguments: Range(0x4F, 0x41) counts down
// through 15 values.
std::vector<int> Range(int from, int to) {
    std::vector<int> values;
    for (int v = from; from <= to ? v <= to : v >= to; v += from <= to ? 1 : -1) values.push_back(v);
    return values;
}

TEST(TextScreen, CollapseFromColourTextWritesFifteenStepsWithPauses) {
    pc::Machine machine;
    demoutil::TextScreen screen(machine);
    CrtcRecorder recorder(machine);
    pc::Tick start = machine.Now();
    screen.CollapseTextScreen();
    EXPECT_EQ(recorder.Values(), Range(0x4F, 0x41));
    const auto writes = recorder.Writes();
    for (std::size_t i = 1; i < writes.size(); ++i) EXPECT_GE(writes[i].time - writes[i - 1].time, kPauseTicks);
    // Fifteen pauses, not fourteen: the last write is followed by one too.
    EXPECT_GE(machine.Now() - start, 15 * kPauseTicks);
    // The register holds the height less one, so a final 1 means cells of two scan lines.
    EXPECT_EQ(machine.vga.CellHeight(), 2);
    EXPECT_EQ(screen.savedMaximumScanLine, 15);
    EXPECT_EQ(screen.savedUpperBits, 0x40);
}

TEST(TextScreen, SquashThenUnfoldEndsAtTheModesOwnHeight) {
    pc::Machine machine;
    demoutil::TextScreen screen(machine);
    CrtcRecorder recorder(machine);
    screen.SquashTextScreen();
    screen.UnfoldTextScreen();
    // The squash writes 0x41 once and the unfold starts by writing it again, so it appears twice.
    std::vector<int> expected = {0x41};
    for (int v : Range(0x41, 0x4F)) expected.push_back(v);
    EXPECT_EQ(recorder.Values(), expected);
    EXPECT_EQ(machine.vga.Crtc(9), 0x4F);
}

TEST(TextScreen, UpperBitsAreCarriedThrough) {
    pc::Machine machine;
    // Must precede the recorder, or this write would be among the recorded values.
    machine.OutWord(0x3D4, 0xE709);  // scan doubling and both bit-9s, height 8
    demoutil::TextScreen screen(machine);
    CrtcRecorder recorder(machine);
    screen.CollapseTextScreen();
    EXPECT_EQ(recorder.Values(), Range(0xE7, 0xE1));
}

TEST(TextScreen, ZeroMaximumScanLineWritesNothing) {
    pc::Machine machine;
    machine.OutWord(0x3D4, 0x4009);
    demoutil::TextScreen screen(machine);
    CrtcRecorder recorder(machine);
    pc::Tick start = machine.Now();
    screen.CollapseTextScreen();
    screen.UnfoldTextScreen();
    EXPECT_TRUE(recorder.Writes().empty());
    EXPECT_LT(machine.Now() - start, kPauseTicks);
}

}  // namespace
