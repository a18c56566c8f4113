// Row-start effects, decoded from real rows of a module.
#include "tests/engine/engine_fixture.h"

namespace korvan_test {
namespace {

// Tests here build a small module, load it, run whole rows and compare engine state with numbers
// worked out by hand. RunRows stops on a row's tick 0, so the assertions see what the row start
// did before any later tick of that row. PlayRowZero serves the tests that need a single cell; the
// others lay out their own rows.
class RowEffectsTest : public EngineFixture {
protected:
    // Plays row 0 of a one-pattern module whose channel 0 cell is `cell`.
    void PlayRowZero(CellDef cell, std::uint16_t sampleLength = 0x4000) {
        ModuleBuilder builder;
        // Lengths are in words: the default 0x4000 is 0x8000 bytes.
        builder.Sample(1, {.length = sampleLength, .volume = 50}).Cell(0, 0, 0, cell);
        LoadAndRun(builder);
        RunRows(1);
    }
};

struct SpeedCase {
    int parameter, speed;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type. The int prints in decimal: 0x20 appears as 32.
void PrintTo(const SpeedCase& c, std::ostream* out) { *out << "parameter " << c.parameter; }
class SetSpeedTest : public RowEffectsTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SetSpeedTest, OnlyOneTo31SetTheSpeed) {
    PlayRowZero({.effect = 0xF, .parameter = GetParam().parameter});
    EXPECT_EQ(State().speed, GetParam().speed);
    EXPECT_EQ(State().tick, 0);
}

// 6 is the speed before the row, so it marks a parameter that was ignored. 0x00 and 0x20 lie just
// outside the accepted range, 0x01 and 0x1F are its ends.
INSTANTIATE_TEST_SUITE_P(Parameters, SetSpeedTest,
                         ::testing::Values(SpeedCase{0x00, 6}, SpeedCase{0x20, 6}, SpeedCase{0xFF, 6},
                                           SpeedCase{0x01, 1}, SpeedCase{0x1F, 31}, SpeedCase{0x03, 3}));

struct VolumeCase {
    int parameter, volume;
};
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << "parameter " << c.parameter; }
class SetVolumeTest : public RowEffectsTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(SetVolumeTest, LimitedTo64AndFollowedByTheVoice) {
    // The cell also names sample 1, whose volume is 50; the expected values hold only if C acts
    // after the sample's volume is taken.
    PlayRowZero({.sample = 1, .period = 428, .effect = 0xC, .parameter = GetParam().parameter});
    EXPECT_EQ(Channel(0).volume, GetParam().volume);
    // The voice gets a scaled copy: 64 x 255 >> 8 = 63, and 63 gives 62.
    EXPECT_EQ(VoiceOf(0).volume, (GetParam().volume * 255) >> 8);
    EXPECT_EQ(VoiceOf(0).step, 174);  // C leaves the step as the note set it
}

INSTANTIATE_TEST_SUITE_P(Parameters, SetVolumeTest,
                         ::testing::Values(VolumeCase{0x40, 64}, VolumeCase{0x41, 64}, VolumeCase{0xFF, 64},
                                           VolumeCase{0x3F, 63}, VolumeCase{0x00, 0}));

TEST_F(RowEffectsTest, TwoSpeedsInOneRowTheLaterChannelHolds) {
    ModuleBuilder builder;
    builder.Cell(0, 0, 1, {.effect = 0xF, .parameter = 3}).Cell(0, 0, 2, {.effect = 0xF, .parameter = 9});
    LoadAndRun(builder);
    RunRows(1);
    EXPECT_EQ(State().speed, 9);
}

TEST_F(RowEffectsTest, SampleOffsetMemoryAndEnd) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 0x4000})
        .Cell(0, 0, 0, {.sample = 1, .period = 428, .effect = 0x9, .parameter = 0x20})
        .Cell(0, 1, 0, {.sample = 1, .period = 428, .effect = 0x9, .parameter = 0x00})
        .Cell(0, 2, 0, {.sample = 1, .period = 428, .effect = 0x9, .parameter = 0x80});
    LoadAndRun(builder);
    RunRows(1);
    // The parameter counts 256-byte pages: 0x20 x 256 = 0x2000. The end is 0x4000 words x 2.
    EXPECT_EQ(VoiceOf(0).position, 0x2000);
    EXPECT_EQ(VoiceOf(0).end, 0x8000);
    RunRows(1);
    EXPECT_EQ(VoiceOf(0).position, 8192);  // 900 reuses 20
    RunRows(1);
    // 0x8000 is the sample's end: the voice ends at once.
    EXPECT_EQ(VoiceOf(0).end, VoiceOf(0).position);
    EXPECT_EQ(VoiceOf(0).position, 0);
    EXPECT_EQ(Channel(0).sampleOffset, 0x80);
}

// The format applies a sample offset only with a note: without one the
// playing voice goes on where it is (also past the offset's reach), and the
// parameter is kept for a later 900.
TEST_F(RowEffectsTest, SampleOffsetWithoutNoteLeavesThePlayingVoice) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 0x1000})
        .Cell(0, 0, 0, {.sample = 1, .period = 428})
        .Cell(0, 1, 0, {.effect = 0x9, .parameter = 0x10})
        .Cell(0, 2, 0, {.effect = 0x9, .parameter = 0x40})
        .Cell(0, 3, 0, {.sample = 1, .effect = 0x9, .parameter = 0x18})
        .Cell(0, 4, 0, {.period = 428, .effect = 0x9});
    LoadAndRun(builder);
    RunRows(1);
    for (int row = 1; row <= 3; ++row) {
        // Running rows does not move the position, so a value planted here survives unless the row
        // restarts or shifts the voice. Row 2 asks for 0x4000, past the end at 0x2000, and row 3
        // adds a sample number, still without a note.
        VoiceOf(0).position = std::uint16_t(5 * row);
        RunRows(1);
        EXPECT_EQ(VoiceOf(0).position, 5 * row) << "row " << row;
        EXPECT_EQ(VoiceOf(0).end, 0x2000) << "row " << row;
    }
    RunRows(1);
    EXPECT_EQ(VoiceOf(0).position, 0x1800);  // 900 with a note takes the 18 kept
}

TEST_F(RowEffectsTest, FineVolumeSlidesActOncePerRow) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 100, .volume = 60})
        .Cell(0, 0, 0, {.sample = 1, .period = 428, .effect = 0xE, .parameter = 0xA3})
        .Cell(0, 1, 0, {.effect = 0xE, .parameter = 0xA3})
        .Cell(0, 2, 0, {.effect = 0xC, .parameter = 5})
        .Cell(0, 3, 0, {.effect = 0xE, .parameter = 0xB7});
    LoadAndRun(builder);
    RunRows(1);
    // The sample's volume is loaded before the slide acts: 60 + 3.
    EXPECT_EQ(Channel(0).volume, 63);
    RunRows(1);
    EXPECT_EQ(Channel(0).volume, 64);  // 66 is limited
    RunRows(2);
    EXPECT_EQ(Channel(0).volume, 0);  // 5 - 7 stops at 0
    EXPECT_EQ(VoiceOf(0).volume, 0);
}

TEST_F(RowEffectsTest, FinePortamentoOncePerRow) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 100})
        .Cell(0, 0, 0, {.sample = 1, .period = 302, .effect = 0xE, .parameter = 0x12})
        .Cell(0, 1, 0, {.effect = 0xE, .parameter = 0x23});
    LoadAndRun(builder);
    RunRows(1);
    EXPECT_EQ(Channel(0).period, 300);
    Ticks(5);
    EXPECT_EQ(Channel(0).period, 300);
    EXPECT_EQ(State().fineSlideMask, 0xFF);
    RunRows(1);
    EXPECT_EQ(Channel(0).period, 303);
    EXPECT_EQ(VoiceOf(0).step, 74496 / 303);
}

TEST_F(RowEffectsTest, PatternDelayRepeatsFineSlidesOnEveryRepeat) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 100})
        .Cell(0, 0, 1, {.sample = 1, .period = 302})
        .Cell(0, 1, 0, {.effect = 0xE, .parameter = 0xE3})
        .Cell(0, 1, 1, {.effect = 0xE, .parameter = 0x12});
    LoadAndRun(builder);
    RunRows(2);
    EXPECT_EQ(Channel(1).period, 300);
    // RunRows counts each repeat as a row. EE3 adds three repeats to the first pass, so the period
    // goes 300, 298, 296, 294.
    RunRows(3);
    EXPECT_EQ(Channel(1).period, 294);  // four slides in all
    EXPECT_EQ(State().rowOffset, 32);   // the delay is used up: row 2 is next
    RunRows(1);
    // A row is 16 bytes (4 channels x 4 bytes) and rowOffset points at the next one: 48 is row 3.
    EXPECT_EQ(State().rowOffset, 48);
    EXPECT_EQ(Channel(1).period, 294);
}

TEST_F(RowEffectsTest, SettingsTakeEffectWithoutANote) {
    ModuleBuilder builder;
    builder.Cell(0, 0, 0, {.effect = 0xE, .parameter = 0x31})
        .Cell(0, 0, 1, {.effect = 0xE, .parameter = 0x42})
        .Cell(0, 0, 2, {.effect = 0xE, .parameter = 0x73})
        .Cell(0, 0, 3, {.effect = 0xE, .parameter = 0x5B});
    LoadAndRun(builder);
    // One nibble is filled beforehand: vibrato's waveform is the low nibble and tremolo's the high
    // one, and setting either must leave the other in place.
    Channel(1).waveControl = 0x50;
    Channel(2).waveControl = 0x05;
    RunRows(1);
    EXPECT_EQ(Channel(0).glissFunk & 0x0F, 1);
    EXPECT_EQ(Channel(1).waveControl, 0x52);
    EXPECT_EQ(Channel(2).waveControl, 0x35);
    EXPECT_EQ(Channel(3).finetune, 11);
}

TEST_F(RowEffectsTest, SetFinetuneWithANoteChoosesTheRowBeforeTheLookup) {
    PlayRowZero({.sample = 1, .period = 428, .effect = 0xE, .parameter = 0x58});
    EXPECT_EQ(Channel(0).finetune, 8);
    // With finetune 0 a cell of 428 stays 428; finetune 8 gives 453. The effect therefore has to
    // act after the sample's own finetune is taken and before the period is looked up.
    EXPECT_EQ(Channel(0).period, 453);
}

TEST_F(RowEffectsTest, InvertLoopChangesNothingAudible) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 100})
        .Cell(0, 0, 0, {.sample = 1, .period = 428})
        .Cell(0, 1, 0, {.effect = 0xE, .parameter = 0xF5});
    LoadAndRun(builder);
    RunRows(1);
    const auto before = VoiceOf(0);
    // Bytes gives a view of machine memory, so the 200 sample bytes are copied to have something
    // to compare with later.
    const auto data = std::vector<std::uint8_t>(machine->memory.Bytes(engine->sampleSegments[0], 0, 200).begin(),
                                                machine->memory.Bytes(engine->sampleSegments[0], 0, 200).end());
    RunRows(1);
    EXPECT_EQ(Channel(0).glissFunk >> 4, 5);
    // EF5 sets the speed, then advances once: 10 per advance.
    EXPECT_EQ(Channel(0).funkCounter, 10);
    Ticks(5);
    EXPECT_EQ(Channel(0).funkCounter, 60);
    // Six ticks take in row 2's tick 0, where the cell is empty: the counter advances there too,
    // 60 + 6 x 10.
    Ticks(6);
    EXPECT_EQ(Channel(0).funkCounter, 120);
    Ticks(1);
    EXPECT_EQ(Channel(0).funkCounter, 0);  // 130 has bit 7 set
    EXPECT_EQ(VoiceOf(0).step, before.step);
    EXPECT_EQ(VoiceOf(0).volume, before.volume);
    auto after = machine->memory.Bytes(engine->sampleSegments[0], 0, 200);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), after.begin()));
}

TEST_F(RowEffectsTest, PatternLoopCountsItsOwnRepeats) {
    ModuleBuilder builder;
    builder.Cell(0, 0, 2, {.effect = 0xE, .parameter = 0x60}).Cell(0, 1, 2, {.effect = 0xE, .parameter = 0x61});
    LoadAndRun(builder);
    RunRows(2);
    // E61 asks for one repeat. The first visit to row 1 sets the count to 1 and goes back to row
    // 0; the second brings it to 0 and lets the song go on to row 2 (offset 32).
    EXPECT_EQ(Channel(2).loopCount, 1);
    EXPECT_EQ(State().rowOffset, 0);
    RunRows(2);
    EXPECT_EQ(Channel(2).loopCount, 0);
    EXPECT_EQ(State().rowOffset, 32);
    EXPECT_EQ(Channel(2).loopRow, 0);
}

}  // namespace
}  // namespace korvan_test
