#include "host/run/player_hooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "tests/engine/engine_rig.h"
#include "tests/support/module_builder.h"
#include "tests/support/scratch_directory.h"

namespace host {
namespace {

struct Tick {
    int order, row;
    bool entered = false;                     // a move to `order` is reported before this tick (a jump onto itself)
    std::uint8_t loopRow = 0, loopCount = 0;  // channel 0's pattern loop
    std::uint8_t delay = 0;                   // pattern-delay repeats still to come
};

engine::RowPlace PlaceOf(const Tick& tick) {
    engine::RowPlace place{tick.order, tick.row, 6, tick.delay, {}, {}};
    place.loopRow[0] = tick.loopRow;
    place.loopCount[0] = tick.loopCount;
    return place;
}

// The index of the row tick that ends the first pass, or -1. A change of
// position between two ticks is reported as the sequencer reports it.
int EndOfFirstPass(const std::vector<Tick>& ticks, FirstPass& pass) {
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        if (ticks[i].entered || (i > 0 && ticks[i].order != ticks[i - 1].order)) pass.PositionEntered(ticks[i].order);
        if (pass.RowTick(PlaceOf(ticks[i]))) return int(i);
    }
    return -1;
}

int EndOfFirstPass(const std::vector<Tick>& ticks) {
    FirstPass pass;
    return EndOfFirstPass(ticks, pass);
}

std::vector<Tick> Rows(int order, int first, int last, std::uint8_t loopRow = 0, std::uint8_t loopCount = 0) {
    std::vector<Tick> ticks;
    for (int row = first; row <= last; ++row) ticks.push_back({order, row, false, loopRow, loopCount});
    return ticks;
}

std::vector<Tick> Join(std::initializer_list<std::vector<Tick>> parts) {
    std::vector<Tick> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(FirstPass, EndsWhereTheSongComesBackToARowItPlayed) {
    // Wrap at the song's end.
    EXPECT_EQ(EndOfFirstPass(Join({Rows(0, 0, 63), Rows(1, 0, 63), Rows(2, 0, 63), Rows(0, 0, 3)})), 192);
    // A jump back to an earlier position.
    EXPECT_EQ(EndOfFirstPass(Join({Rows(0, 0, 63), Rows(1, 0, 10), Rows(2, 0, 5), Rows(1, 0, 1)})), 64 + 11 + 6);
    // Forward jumps and pattern breaks never end it.
    EXPECT_EQ(EndOfFirstPass(Join({Rows(0, 0, 10), Rows(3, 5, 63), Rows(4, 0, 63)})), -1);
}

TEST(FirstPass, RowsOfAPositionNotYetPlayedStillBelongToThePass) {
    // D10 enters position 1 at row 10; B01 later comes back to its row 0:
    // rows 0-9 are new, row 10 is where the song repeats.
    FirstPass pass;
    EXPECT_EQ(EndOfFirstPass(Join({Rows(0, 0, 5), Rows(1, 10, 63), Rows(2, 0, 3), Rows(1, 0, 12)}), pass),
              6 + 54 + 4 + 10);
    EXPECT_FALSE(pass.EndlessLoop());
    EXPECT_EQ(pass.Played(), 3);
}

TEST(FirstPass, PatternLoopsThatEndAreNotAnEnd) {
    // E60 at row 8 and E6F at row 15: rows 8-15 sixteen times, each time
    // with another loop count.
    std::vector<Tick> ticks = Rows(0, 0, 7);
    for (int time = 0; time < 16; ++time) {
        const auto again = Rows(0, 8, 15, 8, std::uint8_t(time == 0 ? 0 : 16 - time));
        ticks.insert(ticks.end(), again.begin(), again.end());
    }
    ticks[8].loopRow = 0;  // E60 is read on this very row
    const auto rest = Rows(1, 0, 63, 8);
    ticks.insert(ticks.end(), rest.begin(), rest.end());
    EXPECT_EQ(EndOfFirstPass(ticks), -1);
}

TEST(FirstPass, APatternLoopThatNeverEndsEndsItAtItsRepeat) {
    // E60 at row 2, E61 at rows 3 and 5: 2 3 2 3 4 5, then 2 3 4 5 for ever.
    FirstPass pass;
    const std::vector<Tick> ticks = {{0, 0},
                                     {0, 1},
                                     {0, 2},
                                     {0, 3, false, 2, 0},
                                     {0, 2, false, 2, 1},
                                     {0, 3, false, 2, 1},
                                     {0, 4, false, 2, 0},
                                     {0, 5, false, 2, 0},
                                     {0, 2, false, 2, 1},
                                     {0, 3, false, 2, 1}};
    EXPECT_EQ(EndOfFirstPass(ticks, pass), 8);
    EXPECT_TRUE(pass.EndlessLoop());
}

TEST(FirstPass, AJumpToTheSamePositionEndsItAtOnce) {
    // A one-position song wrapping onto itself, or B00 at position 0.
    FirstPass pass;
    std::vector<Tick> ticks = Rows(0, 0, 3);
    ticks.push_back({0, 0, true});
    ticks.push_back({0, 1});
    EXPECT_EQ(EndOfFirstPass(ticks, pass), 4);
    EXPECT_FALSE(pass.EndlessLoop());
}

TEST(FirstPass, DelayedRowsAreNotAnEnd) {
    // EEF: the row plays 16 times, the repeats counting down.
    std::vector<Tick> ticks = Rows(0, 0, 7);
    ticks.push_back({0, 8});
    for (int left = 15; left >= 1; --left) ticks.push_back({0, 8, false, 0, 0, std::uint8_t(left)});
    const auto rest = Join({Rows(0, 9, 63), Rows(1, 0, 63)});
    ticks.insert(ticks.end(), rest.begin(), rest.end());
    EXPECT_EQ(EndOfFirstPass(ticks), -1);
}

TEST(FirstPass, HaltEndsItOnce) {
    FirstPass pass;
    EXPECT_FALSE(pass.RowTick(PlaceOf({0, 0})));
    EXPECT_TRUE(pass.Halted());
    EXPECT_FALSE(pass.Halted());
    EXPECT_FALSE(pass.RowTick(PlaceOf({0, 0})));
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
    EXPECT_EQ(hooks.PassesPlayed(), 0);
    hooks.RowTick(0, 0, 6);
    EXPECT_EQ(hooks.PassesPlayed(), 1);
    EXPECT_TRUE(hooks.EscPressed());
    EXPECT_EQ(*hooks.EscTime(), machine.Now());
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

// The pass as the player's hooks see it on the engine playing a small
// module: the rows of one pass (order, row), counted from the --trace-rows
// lines, and how it ended.
struct PassCase {
    const char* name;
    std::function<void(korvan_test::ModuleBuilder&)> build;
    int rows;                  // row ticks of one pass
    std::pair<int, int> last;  // the last row of the pass
    bool endless;
};
void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

class EnginePassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(EnginePassTest, OnePassEndsWhereTheSongRepeats) {
    const PassCase& c = GetParam();
    korvan_test::ScratchDirectory scratch("korvan-pass");
    korvan_test::ModuleBuilder builder;
    c.build(builder);
    scratch.Write("song.mod", builder.Build());
    pc::MachineConfig config;
    config.dosDirectory = scratch.Path();
    korvan_test::EngineRig rig(config);
    rig.engine->InitEngine(engine::Engine::kAutoDevice);
    ASSERT_EQ(rig.engine->LoadModule(rig.Name("SONG.MOD"), 0), engine::load_error::kNone);
    std::ostringstream trace;
    PlayerHooks hooks(*rig.machine, &trace, 1);
    rig.engine->SetRowObserver(&hooks);
    rig.engine->playerState.sequencerHalted = 0;
    for (int tick = 0; tick < 100000 && !hooks.EscPressed(); ++tick) rig.engine->SequencerTick();
    rig.engine->SetRowObserver(nullptr);
    ASSERT_TRUE(hooks.EscPressed()) << "the pass never ended";
    EXPECT_EQ(hooks.PassesPlayed(), 1);
    EXPECT_EQ(hooks.EndlessLoop(), c.endless);
    // The trace holds the pass and the row tick that starts its repeat.
    std::vector<std::pair<int, int>> rows;
    std::istringstream lines(trace.str());
    for (int order, row, speed; lines >> order >> row >> speed;) rows.emplace_back(order, row);
    ASSERT_EQ(int(rows.size()), c.rows + 1);
    EXPECT_EQ(rows[std::size_t(c.rows) - 1], c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, EnginePassTest,
    ::testing::Values(
        // 64 rows, then the wrap.
        PassCase{"OnePatternSong", [](korvan_test::ModuleBuilder&) {}, 64, {0, 63}, false},
        // D10 at order 0 row 0 enters order 1 at row 10; B01 at order 2 row 0
        // comes back to order 1 row 0: its rows 0-9 still belong to the pass.
        PassCase{"BreakThenJumpBack",
                 [](korvan_test::ModuleBuilder& b) {
                     b.Orders({0, 1, 2}, 3)
                         .Cell(0, 0, 0, {.effect = 0xD, .parameter = 0x10})
                         .Cell(2, 0, 0, {.effect = 0xB, .parameter = 0x01});
                 },
                 1 + 54 + 1 + 10,
                 {1, 9},
                 false},
        // E60 at row 4, E62 at row 8: rows 4-8 three times.
        PassCase{
            "PatternLoopThatEnds",
            [](korvan_test::ModuleBuilder& b) {
                b.Cell(0, 4, 1, {.effect = 0xE, .parameter = 0x60}).Cell(0, 8, 1, {.effect = 0xE, .parameter = 0x62});
            },
            4 + 3 * 5 + 55,
            {0, 63},
            false},
        // EE2 at row 2: the row three times.
        PassCase{"PatternDelay",
                 [](korvan_test::ModuleBuilder& b) { b.Cell(0, 2, 0, {.effect = 0xE, .parameter = 0xE2}); },
                 64 + 2,
                 {0, 63},
                 false},
        // E60 at row 2, E61 at rows 3 and 5: rows 0 1 2 3 2 3 4 5, then 2 3 4 5
        // for ever: the pass ends where that repeat begins.
        PassCase{"PatternLoopThatNeverEnds",
                 [](korvan_test::ModuleBuilder& b) {
                     b.Cell(0, 2, 0, {.effect = 0xE, .parameter = 0x60})
                         .Cell(0, 3, 0, {.effect = 0xE, .parameter = 0x61})
                         .Cell(0, 5, 0, {.effect = 0xE, .parameter = 0x61});
                 },
                 8,
                 {0, 5},
                 true}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host
