// PIT rates, PIC masking and end of interrupt, and how the machine delivers
// interrupts to native routines.
#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"

namespace {

using pc::FarPtr;
using pc::Machine;
using pc::Tick;

constexpr FarPtr kHandler{0x0100, 0x2000};

// Hooks IRQ0 with a handler that counts and acknowledges, as a program would.
struct CountingTimer {
    Machine& m;
    int calls = 0;
    std::vector<Tick> times;
    explicit CountingTimer(Machine& machine, bool eoi = true) : m(machine) {
        m.InstallRoutine(kHandler, [this, eoi] {
            ++calls;
            times.push_back(m.Now());
            if (eoi) m.Out(0x20, 0x20);
        });
        m.WriteVector(8, kHandler);
    }
};

void ProgramChannel0(Machine& m, std::uint8_t control, std::uint32_t count) {
    m.Out(0x43, control);
    m.Out(0x40, std::uint8_t(count));
    m.Out(0x40, std::uint8_t(count >> 8));
}

struct RateCase {
    std::uint8_t control;
    std::uint32_t count;  // as written; 0 means 65536
    Tick period;
};
void PrintTo(const RateCase& c, std::ostream* out) { *out << "control " << int(c.control) << ", count " << c.count; }

class PitRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(PitRate, Channel0RaisesIrq0OncePerPeriod) {
    Machine m;
    CountingTimer timer(m);
    const RateCase& c = GetParam();
    ProgramChannel0(m, c.control, c.count);
    Tick start = m.Now();
    m.ElapseUntil(start + c.period * 20 + c.period / 2);
    EXPECT_EQ(timer.calls, 20);
    ASSERT_GE(timer.times.size(), 2u);
    // Handlers start within the port cost of the edge; edges are exact.
    for (std::size_t i = 1; i < timer.times.size(); ++i) {
        EXPECT_NEAR(double(timer.times[i] - timer.times[i - 1]), double(c.period), 2.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, PitRate,
                         ::testing::Values(RateCase{0x34, 97, 97}, RateCase{0x34, 1000, 1000},
                                           RateCase{0x36, 5966, 5966}, RateCase{0x34, 0, 65536}, RateCase{0x3C, 2, 2}));

TEST(Pit, Mode0FiresOnceAtTerminalCount) {
    Machine m;
    CountingTimer timer(m);
    ProgramChannel0(m, 0x30, 500);
    m.Elapse(5000);
    EXPECT_EQ(timer.calls, 1);
}

TEST(Pit, LowByteOnlyAccessLoadsOneByte) {
    Machine m;
    m.Out(0x43, 0x90);  // channel 2, low byte only, mode 0
    m.Out(0x42, 40);
    auto c = m.pit.Channel(2);
    EXPECT_EQ(c.mode, 0);
    EXPECT_EQ(c.count, 40u);
    EXPECT_TRUE(c.counting);
    m.Out(0x43, 0xB6);  // channel 2, low then high, mode 3
    m.Out(0x42, 0x33);
    EXPECT_FALSE(m.pit.Channel(2).counting);  // waits for the high byte
    m.Out(0x42, 0x05);
    EXPECT_EQ(m.pit.Channel(2).count, 1331u);
    EXPECT_EQ(m.pit.Channel(2).mode, 3);
}

TEST(Pit, Channel2Mode0OutputGoesHighAfterCount) {
    pc::SpeakerState s;
    s.mode = 0;
    s.count = 10;
    s.loadTime = 100;
    s.counting = true;
    s.gate = true;
    EXPECT_FALSE(pc::Pit::Channel2OutputAt(s, 105));
    EXPECT_TRUE(pc::Pit::Channel2OutputAt(s, 110));
    s.mode = 3;
    EXPECT_TRUE(pc::Pit::Channel2OutputAt(s, 104));
    EXPECT_FALSE(pc::Pit::Channel2OutputAt(s, 106));
    EXPECT_TRUE(pc::Pit::Channel2OutputAt(s, 111));
}

TEST(Pit, LatchReadsCountDown) {
    Machine m;
    ProgramChannel0(m, 0x34, 1000);
    m.Out(0x43, 0x00);  // latch channel 0
    std::uint16_t first = std::uint16_t(m.In(0x40) | m.In(0x40) << 8);
    m.Elapse(100);
    m.Out(0x43, 0x00);
    std::uint16_t second = std::uint16_t(m.In(0x40) | m.In(0x40) << 8);
    EXPECT_LE(first, 1000);
    EXPECT_LT(second, first);
}

TEST(Pic, MaskedLineKeepsOneRequestUntilUnmasked) {
    Machine m;
    CountingTimer timer(m);
    m.Out(0x21, 0xFF);
    ProgramChannel0(m, 0x34, 100);
    m.Elapse(1000);  // ten edges while masked
    EXPECT_EQ(timer.calls, 0);
    EXPECT_TRUE(m.pic.Requests() & 1);
    m.Out(0x21, 0xFE);
    EXPECT_EQ(timer.calls, 1);  // the one kept request, at once
}

TEST(Pic, InServiceLineBlocksUntilEndOfInterrupt) {
    Machine m;
    CountingTimer timer(m, /*eoi=*/false);
    ProgramChannel0(m, 0x34, 100);
    m.Elapse(1000);
    EXPECT_EQ(timer.calls, 1);
    EXPECT_TRUE(m.pic.InService() & 1);
    m.Out(0x20, 0x20);          // non-specific EOI from the foreground
    EXPECT_EQ(timer.calls, 2);  // the pending request follows at once
}

TEST(Pic, MaskRegisterReadsBackAndEoiClearsHighestInService) {
    Machine m;
    m.DisableInterrupts();  // the test acknowledges by hand
    m.Out(0x21, 0x5A);
    EXPECT_EQ(m.In(0x21), 0x5A);
    m.Out(0x21, 0x00);
    m.pic.Raise(1);
    m.pic.Raise(0);
    EXPECT_EQ(m.pic.Acknowledge(), 0);
    EXPECT_EQ(m.pic.Acknowledge(), -1);  // line 1 waits behind line 0
    m.Out(0x20, 0x20);
    EXPECT_EQ(m.pic.Acknowledge(), 1);
}

TEST(Machine, InterruptFlagHoldsDeliveryBack) {
    Machine m;
    CountingTimer timer(m);
    m.DisableInterrupts();
    ProgramChannel0(m, 0x34, 100);
    m.Elapse(450);
    EXPECT_EQ(timer.calls, 0);
    m.EnableInterrupts();
    EXPECT_EQ(timer.calls, 1);
}

TEST(Machine, HandlersDoNotNestAndSeeInterruptsDisabled) {
    Machine m;
    int depth = 0, maxDepth = 0, calls = 0;
    bool flagSeen = true;
    m.InstallRoutine(kHandler, [&] {
        ++depth;
        ++calls;
        maxDepth = std::max(maxDepth, depth);
        flagSeen = flagSeen && !m.InterruptsEnabled();
        m.Out(0x20, 0x20);
        for (int i = 0; i < 50; ++i) m.In(0x61);  // longer than the period
        if (calls == 20) m.Out(0x43, 0x30);       // stop the timer, or the storm never ends
        --depth;
    });
    m.WriteVector(8, kHandler);
    ProgramChannel0(m, 0x34, 20);
    m.Elapse(2000);
    EXPECT_GE(calls, 20);
    EXPECT_LE(calls, 21);  // one request may already be pending when it stops
    EXPECT_EQ(maxDepth, 1);
    EXPECT_TRUE(flagSeen);
}

TEST(Machine, VectorIntoNowhereIsAFault) {
    Machine m;
    m.WriteVector(8, FarPtr{0x1234, 0x5000});
    ProgramChannel0(m, 0x34, 100);
    EXPECT_THROW(m.Elapse(1000), pc::MachineFault);
}

TEST(Machine, ChainingCallsThePreviousRoutine) {
    Machine m;
    FarPtr bios = m.ReadVector(8);
    ASSERT_TRUE(m.HasRoutine(bios));
    int ours = 0;
    m.InstallRoutine(kHandler, [&] {
        ++ours;
        m.CallRoutine(bios);  // the BIOS counts the tick and sends EOI
    });
    m.WriteVector(8, kHandler);
    std::uint32_t ticksBefore = std::uint32_t(m.memory.Read16(0x40, 0x6C) | m.memory.Read16(0x40, 0x6E) << 16);
    m.Elapse(pc::kPitHz);  // one second at the BIOS rate
    std::uint32_t ticksAfter = std::uint32_t(m.memory.Read16(0x40, 0x6C) | m.memory.Read16(0x40, 0x6E) << 16);
    EXPECT_GE(ours, 18);
    EXPECT_LE(ours, 19);
    EXPECT_EQ(ticksAfter - ticksBefore, std::uint32_t(ours));
}

TEST(Machine, LoopTakesTimeInProportion) {
    Machine m;
    Tick start = m.Now();
    m.Loop(120000);
    EXPECT_EQ(m.Now() - start, 120000 / Machine::kLoopsPerTick);
}

}  // namespace

// An access that lets an interrupt run first acts at the time the handler
// leaves behind: a DSP status read after a handler that wrote the card and
// then took three more accesses finds it ready, not still busy.
TEST(Machine, AccessAfterAnInterruptActsWhenTheHandlerIsDone) {
    Machine m;
    Tick handlerDone = 0;
    m.InstallRoutine(kHandler, [&] {
        m.Out(0x22C, 0xD1);  // busy for two ticks
        m.In(0x21);
        m.In(0x21);
        m.Out(0x20, 0x20);
        handlerDone = m.Now();
    });
    m.WriteVector(8, kHandler);
    m.DisableInterrupts();
    ProgramChannel0(m, 0x34, 100);
    const Tick edge = m.pit.Channel(0).loadTime + 100;
    m.ElapseUntil(edge - 1);
    m.EnableInterrupts();
    ASSERT_EQ(m.InterruptCount(0), 0u);
    // This read's tick is the edge: the handler runs before it.
    const std::uint8_t status = m.In(0x22C);
    ASSERT_EQ(m.InterruptCount(0), 1u);
    EXPECT_EQ(m.Now(), handlerDone);
    EXPECT_EQ(status & 0x80, 0) << "the read saw the card at the edge, before the handler's own time";
}
