// The text-screen transitions through CRTC register 9, with a Pause after
// every step of a collapse or an unfold.
#include <gtest/gtest.h>

#include "demoutil/text_screen.h"
#include "pc/machine.h"

namespace {

// Records every value written to register 9 and when.
class CrtcRecorder : public pc::PortDevice {
public:
    explicit CrtcRecorder(pc::Machine& machine) : machine_(machine) { machine_.io.Claim(0x3D4, 2, this); }
    ~CrtcRecorder() override { machine_.io.Claim(0x3D4, 2, &machine_.vga); }
    std::uint8_t In(std::uint16_t port) override { return machine_.vga.In(port); }
    void Out(std::uint16_t port, std::uint8_t value) override {
        machine_.vga.Out(port, value);
        if (port == 0x3D4) index_ = value;
        if (port == 0x3D5 && index_ == 9) writes.push_back({value, machine_.Now()});
    }
    struct Write {
        std::uint8_t value;
        pc::Tick time;
    };
    std::vector<Write> writes;
    std::vector<int> Values() const {
        std::vector<int> values;
        for (const Write& write : writes) values.push_back(write.value);
        return values;
    }

private:
    pc::Machine& machine_;
    std::uint8_t index_ = 0;
};

constexpr pc::Tick kPauseTicks = 2 * 60000 / pc::Machine::kLoopsPerTick;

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
    for (std::size_t i = 1; i < recorder.writes.size(); ++i)
        EXPECT_GE(recorder.writes[i].time - recorder.writes[i - 1].time, kPauseTicks);
    EXPECT_GE(machine.Now() - start, 15 * kPauseTicks);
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
    std::vector<int> expected = {0x41};
    for (int v : Range(0x41, 0x4F)) expected.push_back(v);
    EXPECT_EQ(recorder.Values(), expected);
    EXPECT_EQ(machine.vga.Crtc(9), 0x4F);
}

TEST(TextScreen, UpperBitsAreCarriedThrough) {
    pc::Machine machine;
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
    EXPECT_TRUE(recorder.writes.empty());
    EXPECT_LT(machine.Now() - start, kPauseTicks);
}

}  // namespace
