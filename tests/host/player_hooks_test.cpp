#include "host/run/player_hooks.h"

#include <gtest/gtest.h>

#include <sstream>

namespace host {
namespace {

struct Tick {
    int order, row;
    bool jumpToSelf = false;  // this tick follows a jump to its own position
};

// The index of the row tick that ends the first pass, or -1. A change of
// position between two ticks is reported as the sequencer reports it, and
// so is a row going back to 0 at the same position (a jump onto itself);
// `entered` marks further reports (as before the first tick of a wrap).
int EndOfFirstPass(const std::vector<Tick>& ticks) {
    FirstPass pass;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const bool moved = i > 0 && (ticks[i].order != ticks[i - 1].order ||
                                     (ticks[i].row == 0 && ticks[i - 1].row != 0 && ticks[i].jumpToSelf));
        if (moved && pass.PositionEntered(ticks[i].order)) return int(i);
        if (pass.RowTick(ticks[i].order)) return int(i);
    }
    return -1;
}

std::vector<Tick> Rows(int order, int first, int last) {
    std::vector<Tick> ticks;
    for (int row = first; row <= last; ++row) ticks.push_back({order, row});
    return ticks;
}

std::vector<Tick> Join(std::initializer_list<std::vector<Tick>> parts) {
    std::vector<Tick> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(FirstPass, EndsWhenAnOrderPositionComesBack) {
    // Wrap at the song's end.
    EXPECT_EQ(EndOfFirstPass(Join({Rows(0, 0, 63), Rows(1, 0, 63), Rows(2, 0, 63), Rows(0, 0, 3)})), 192);
    // A jump back to an earlier position.
    EXPECT_EQ(EndOfFirstPass(Join({Rows(0, 0, 63), Rows(1, 0, 10), Rows(2, 0, 5), Rows(1, 0, 1)})), 64 + 11 + 6);
    // Forward jumps and pattern breaks never end it.
    EXPECT_EQ(EndOfFirstPass(Join({Rows(0, 0, 10), Rows(3, 5, 63), Rows(4, 0, 63)})), -1);
}

TEST(FirstPass, PatternLoopsAreNotAnEnd) {
    std::vector<Tick> ticks = Rows(0, 0, 15);
    for (int loop = 0; loop < 15; ++loop) {
        const auto again = Rows(0, 8, 15);
        ticks.insert(ticks.end(), again.begin(), again.end());
    }
    const auto rest = Rows(1, 0, 63);
    ticks.insert(ticks.end(), rest.begin(), rest.end());
    EXPECT_EQ(EndOfFirstPass(ticks), -1);
}

TEST(FirstPass, AJumpToTheSamePositionEndsItAtOnce) {
    // A one-position song wrapping onto itself, or B00 at position 0.
    std::vector<Tick> ticks = Rows(0, 0, 3);
    ticks.push_back({0, 0, true});
    ticks.push_back({0, 1});
    EXPECT_EQ(EndOfFirstPass(ticks), 4);
}

TEST(FirstPass, DelayedRowsInsideLoopsAreNotAnEnd) {
    // E6F around a row held by EEF: the same row plays 256 times in one visit.
    std::vector<Tick> ticks = Rows(0, 0, 7);
    for (int i = 0; i < 256; ++i) ticks.push_back({0, 8});
    const auto rest = Rows(1, 0, 63);
    ticks.insert(ticks.end(), rest.begin(), rest.end());
    EXPECT_EQ(EndOfFirstPass(ticks), -1);
}

TEST(FirstPass, HaltEndsItOnce) {
    FirstPass pass;
    EXPECT_FALSE(pass.RowTick(0));
    EXPECT_TRUE(pass.Halted());
    EXPECT_FALSE(pass.Halted());
    EXPECT_FALSE(pass.RowTick(0));
    EXPECT_TRUE(pass.Over());
}

TEST(PlayerHooks, TraceWritesOrderRowSpeed) {
    pc::Machine machine;
    std::ostringstream trace;
    PlayerHooks hooks(machine, &trace, false);
    hooks.RowTick(0, 0, 6);
    hooks.RowTick(0, 1, 6);
    hooks.RowTick(12, 63, 31);
    hooks.RowTick(0, 0, 3);
    EXPECT_EQ(trace.str(), "0 0 6\n0 1 6\n12 63 31\n0 0 3\n");
    EXPECT_FALSE(hooks.EscPressed());  // --once not asked for
    EXPECT_FALSE(machine.keyboard.Busy());
}

TEST(PlayerHooks, OncePressesEscAtTheWrap) {
    pc::Machine machine;
    PlayerHooks hooks(machine, nullptr, true);
    hooks.RowTick(0, 0, 6);
    hooks.RowTick(1, 0, 6);
    EXPECT_FALSE(hooks.EscPressed());
    EXPECT_FALSE(machine.keyboard.Busy());
    hooks.RowTick(0, 0, 6);
    EXPECT_TRUE(hooks.EscPressed());
    EXPECT_TRUE(machine.keyboard.Busy());
    // The BIOS takes the Esc press into its buffer.
    machine.Elapse(pc::kPitHz / 10);
    const auto key = machine.bios.CheckKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, 0x011B);
}

TEST(PlayerHooks, TheLastRowIsPlayedBeforeEsc) {
    pc::Machine machine;
    PlayerHooks hooks(machine, nullptr, 1);
    hooks.RowTick(0, 0, 6);
    hooks.RowTick(0, 63, 6);
    // The wrap is reported as the last row is read: it has yet to sound.
    hooks.PositionEntered(0);
    EXPECT_FALSE(hooks.EscPressed());
    EXPECT_EQ(hooks.PassesPlayed(), 1);
    hooks.RowTick(0, 0, 6);
    EXPECT_TRUE(hooks.EscPressed());
}

TEST(PlayerHooks, LoopCountsPassesBeforeEsc) {
    pc::Machine machine;
    PlayerHooks hooks(machine, nullptr, 3);
    hooks.RowTick(0, 0, 6);
    for (int pass = 1; pass <= 3; ++pass) {
        EXPECT_FALSE(hooks.EscPressed()) << pass;
        hooks.RowTick(1, 0, 6);
        hooks.PositionEntered(0);
        hooks.RowTick(0, 0, 6);
        EXPECT_EQ(hooks.PassesPlayed(), pass);
    }
    EXPECT_TRUE(hooks.EscPressed());
}

TEST(PlayerHooks, OncePressesEscWhenTheSequencerHalts) {
    pc::Machine machine;
    PlayerHooks hooks(machine, nullptr, true);
    hooks.RowTick(0, 0, 6);
    hooks.SequencerHalted();
    EXPECT_TRUE(hooks.EscPressed());
    // Not at once: the last row gets its ticks.
    ASSERT_TRUE(hooks.EscTime());
    EXPECT_GT(*hooks.EscTime(), machine.Now());
}

}  // namespace
}  // namespace host
