// Per-tick effects, driven on one channel's record tick by tick.
#include "engine/tables.h"
#include "tests/engine/engine_fixture.h"

namespace korvan_test {
namespace {

// The step numerator the engine has to arrive at in SetUp: a voice's step is this divided by its
// period.
constexpr std::uint32_t kNumerator = 74496;

// Period 0 gives step 0, as in the engine. The cast does not clamp, so use it from period 2 up:
// 74496 / 1 would lose its top bit and give 8960.
std::uint16_t StepOf(std::uint16_t period) { return period ? std::uint16_t(kNumerator / period) : 0; }

class TickEffectsTest : public EngineFixture {
protected:
    // The base part has to run first, since the calls below go through the engine it provides. No
    // module is loaded: the engine is initialised just far enough that steps and voice volumes can
    // be computed, and the speed is set by hand.
    void SetUp() override {
        EngineFixture::SetUp();
        engine->InitEngine(engine::Engine::kAutoDevice);
        engine->ComputeTiming();
        engine->ApplyMasterVolume();
        State().speed = 6;
    }
    // Sets channel 0's effect as a decoded cell would.
    void Effect(int effect, int parameter) {
        Channel(0).command = std::uint8_t(effect);
        Channel(0).parameter = std::uint8_t(parameter);
    }
    // Calls the tick handler for channel 0 directly, past the sequencer. Nothing else advances, so
    // a test may give the same tick many times or go back to tick 0.
    void TickEffectsAt(int tick) {
        State().tick = std::uint8_t(tick);
        engine->TickEffects(0);
    }
};

TEST_F(TickEffectsTest, ArpeggioCyclesThroughThreeNotes) {
    Channel(0).period = 428;
    Effect(0x0, 0x37);
    TickEffectsAt(1);
    // The tick modulo 3 selects the note: 1 adds the high nibble, 2 the low one, 0 none. Three
    // entries after 428 in the table comes 360, seven after it 285.
    EXPECT_EQ(VoiceOf(0).step, StepOf(360));
    TickEffectsAt(2);
    EXPECT_EQ(VoiceOf(0).step, StepOf(285));
    TickEffectsAt(3);
    EXPECT_EQ(VoiceOf(0).step, StepOf(428));
    EXPECT_EQ(Channel(0).period, 428);
}

struct ArpeggioEdge {
    std::uint16_t period;
    std::uint8_t finetune;
    int expectedStep;  // -1: unchanged
};
void PrintTo(const ArpeggioEdge& c, std::ostream* out) {
    *out << "period " << c.period << ", finetune " << int(c.finetune);
}
class ArpeggioEdgeTest : public TickEffectsTest, public ::testing::WithParamInterface<ArpeggioEdge> {};

// The arpeggio finds the channel's period in its finetune row and counts on from there into
// whatever follows the row. From 113, the last entry of row 0, one note up is 850 in row 1. With
// finetune 15 the last entry is 114: the next is a zero, which gives step 0, while 113 finds no
// entry and the step stays.
TEST_P(ArpeggioEdgeTest, CountsOnPastTheRowsEnd) {
    Channel(0).period = GetParam().period;
    Channel(0).finetune = GetParam().finetune;
    VoiceOf(0).step = 4321;
    Effect(0x0, 0x10);
    TickEffectsAt(1);
    EXPECT_EQ(VoiceOf(0).step, GetParam().expectedStep < 0 ? 4321 : GetParam().expectedStep);
}

INSTANTIATE_TEST_SUITE_P(Table, ArpeggioEdgeTest,
                         ::testing::Values(ArpeggioEdge{113, 0, StepOf(850)},  // first entry of row 1
                                           ArpeggioEdge{114, 15, 0},           // the zero padding
                                           ArpeggioEdge{113, 15, -1}));        // nothing that small

struct SlideCase {
    const char* name;
    int effect, parameter;
    std::uint16_t from, to;
};
void PrintTo(const SlideCase& c, std::ostream* out) { *out << c.name; }
class SlideTest : public TickEffectsTest, public ::testing::WithParamInterface<SlideCase> {};

// Limits are tested on the low 12 bits of the period, and the step is computed from those bits,
// while the stored period keeps its upper four. The slide itself is a plain 16-bit addition or
// subtraction.
TEST_P(SlideTest, PortamentoLimitsAndWrap) {
    Channel(0).period = GetParam().from;
    Effect(GetParam().effect, GetParam().parameter);
    TickEffectsAt(1);
    EXPECT_EQ(Channel(0).period, GetParam().to);
    EXPECT_EQ(VoiceOf(0).step, StepOf(GetParam().to & 0x0FFF));
}

// Two cases to follow: 200 - 255 wraps to 0xFFC9, whose low 12 bits (4041) are above 113, so the
// limit does not apply. 0x1080 - 0x10 = 0x1070 has low bits 112, which become 113 (0x071) under
// the same upper nibble: 0x1071.
INSTANTIATE_TEST_SUITE_P(Limits, SlideTest,
                         ::testing::Values(SlideCase{"UpStopsAt113", 0x1, 110, 120, 113},
                                           SlideCase{"DownStopsAt856", 0x2, 210, 850, 856},
                                           SlideCase{"UpPlain", 0x1, 0x10, 400, 384},
                                           SlideCase{"DownPlain", 0x2, 0x10, 400, 416},
                                           SlideCase{"UpWrapsBelowZero", 0x1, 0xFF, 200, 0xFFC9},
                                           SlideCase{"LimitKeepsTheUpperBits", 0x1, 0x10, 0x1080, 0x1071}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TickEffectsTest, FinePortamentoAtTickZeroOnly) {
    Channel(0).period = 300;
    Effect(0xE, 0x12);
    TickEffectsAt(1);
    EXPECT_EQ(Channel(0).period, 300);
    TickEffectsAt(0);
    EXPECT_EQ(Channel(0).period, 298);
    EXPECT_EQ(State().fineSlideMask, 0xFF);
}

TEST_F(TickEffectsTest, TonePortamentoLandsOnTheTargetAndStops) {
    Channel(0).period = 428;
    Channel(0).note = 214;
    Channel(0).finetune = 0;
    engine->SetPortamentoTarget(0);
    EXPECT_EQ(Channel(0).wantedPeriod, 214);
    // 1 means the period has to fall to reach the target, 0 that it has to rise.
    EXPECT_EQ(Channel(0).portaDirection, 1);
    Effect(0x3, 0x20);
    std::vector<std::uint16_t> periods;
    for (int tick = 1; tick <= 5; ++tick) {
        TickEffectsAt(tick);
        periods.push_back(Channel(0).period);
    }
    EXPECT_EQ(periods, (std::vector<std::uint16_t>{396, 364, 332, 300, 268}));
    // The parameter is cleared once its speed is remembered; the later ticks, and the 300 set
    // below, go on with the remembered 32.
    EXPECT_EQ(Channel(0).parameter, 0);  // the rest of the row sees 300
    // The second row carries 300: ticks 1 and 2.
    Effect(0x3, 0x00);
    TickEffectsAt(1);
    EXPECT_EQ(Channel(0).period, 236);
    TickEffectsAt(2);
    // 236 - 32 = 204 would pass the target, so the period is set to 214 exactly and wantedPeriod 0
    // marks the slide as finished.
    EXPECT_EQ(Channel(0).period, 214);
    EXPECT_EQ(Channel(0).wantedPeriod, 0);
    EXPECT_EQ(VoiceOf(0).step, StepOf(214));
    VoiceOf(0).step = 1;
    TickEffectsAt(3);
    EXPECT_EQ(Channel(0).period, 214);
    EXPECT_EQ(VoiceOf(0).step, 1);  // nothing pending: the step is not touched
}

TEST_F(TickEffectsTest, TonePortamentoUpwardInPeriod) {
    Channel(0).period = 214;
    Channel(0).note = 428;
    engine->SetPortamentoTarget(0);
    EXPECT_EQ(Channel(0).portaDirection, 0);
    Effect(0x3, 0xFF);
    TickEffectsAt(1);
    EXPECT_EQ(Channel(0).period, 428);
    EXPECT_EQ(Channel(0).wantedPeriod, 0);
}

TEST_F(TickEffectsTest, PortamentoTargetOnANegativeFinetuneRow) {
    Channel(0).finetune = 15;
    Channel(0).period = 500;
    Channel(0).note = 856;
    engine->SetPortamentoTarget(0);
    EXPECT_EQ(Channel(0).wantedPeriod, 862);
    EXPECT_EQ(Channel(0).portaDirection, 0);
    Channel(0).period = 862;
    engine->SetPortamentoTarget(0);
    EXPECT_EQ(Channel(0).wantedPeriod, 0);
}

TEST_F(TickEffectsTest, GlissandoRoundsTheStepButNotThePeriod) {
    Channel(0).period = 428;
    Channel(0).wantedPeriod = 214;
    Channel(0).portaDirection = 1;
    // The low nibble of glissFunk switches glissando on. 428 - 5 = 423 lies between the notes 428
    // and 404, so the voice sounds 404 while the channel keeps 423 for the next tick.
    Channel(0).glissFunk = 0x01;
    Effect(0x3, 0x05);
    TickEffectsAt(1);
    EXPECT_EQ(Channel(0).period, 423);
    EXPECT_EQ(VoiceOf(0).step, StepOf(404));  // first table period at or below 423
}

TEST_F(TickEffectsTest, SineVibratoMovesBothWaysByAtMost15) {
    Channel(0).period = 428;
    // Speed 15 moves the position 60 a tick, and depth 8 gives at most 8 x 255 >> 7 = 15. In 64
    // ticks the position passes through all 64 multiples of 4, so both peaks are met well within
    // the 199 ticks.
    Effect(0x4, 0xF8);
    std::uint16_t lowest = 0xFFFF, highest = 0;
    for (int tick = 1; tick < 200; ++tick) {
        TickEffectsAt(1 + tick % 5);
        lowest = std::min(lowest, VoiceOf(0).step);
        highest = std::max(highest, VoiceOf(0).step);
    }
    EXPECT_EQ(Channel(0).period, 428);
    EXPECT_EQ(highest, StepOf(428 - 15));
    EXPECT_EQ(lowest, StepOf(428 + 15));
    EXPECT_EQ(Channel(0).vibratoCommand, 0xF8);
}

TEST_F(TickEffectsTest, SquareVibratoHoldsTheDepthEachHalf) {
    Channel(0).period = 428;
    Channel(0).waveControl = 0x02;
    Effect(0x4, 0x48);  // speed 4: 16 positions per tick, 16 ticks per cycle
    std::vector<std::uint16_t> steps;
    for (int i = 0; i < 16; ++i) {
        TickEffectsAt(1);
        steps.push_back(VoiceOf(0).step);
    }
    const std::uint16_t delta = (8 * 255) >> 7;
    // Eight ticks of 16 cover positions 0 to 0x7F, where the wave is added to the period; from
    // 0x80 on it is subtracted.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(steps[std::size_t(i)], StepOf(428 + delta)) << i;
    for (int i = 8; i < 16; ++i) EXPECT_EQ(steps[std::size_t(i)], StepOf(428 - delta)) << i;
}

TEST_F(TickEffectsTest, RampVibratoRisesThenFalls) {
    Channel(0).period = 428;
    Channel(0).waveControl = 0x01;
    // The wave index is the position within its half divided by 4. Index 8 gives 64, and 15 x 64
    // >> 7 adds 7 to the period; in the other half 191 takes 22 away.
    Channel(0).vibratoPosition = 0x20;  // index 8: 64
    Effect(0x4, 0x0F);
    TickEffectsAt(1);
    EXPECT_EQ(VoiceOf(0).step, StepOf(428 + ((15 * 64) >> 7)));
    Channel(0).vibratoPosition = 0xA0;  // negative half, index 8: 255 - 64
    TickEffectsAt(1);
    EXPECT_EQ(VoiceOf(0).step, StepOf(428 - ((15 * 191) >> 7)));
}

TEST_F(TickEffectsTest, VibratoParameterMemoryKeepsNibblesOfZero) {
    Effect(0x4, 0x35);
    TickEffectsAt(1);
    // A zero nibble keeps the remembered one: 0x07 after 0x35 changes the depth alone, and 0x90
    // then the speed alone.
    Effect(0x4, 0x07);
    TickEffectsAt(1);
    EXPECT_EQ(Channel(0).vibratoCommand, 0x37);
    Effect(0x4, 0x90);
    TickEffectsAt(1);
    EXPECT_EQ(Channel(0).vibratoCommand, 0x97);
}

TEST_F(TickEffectsTest, TremoloStaysWithin5And64) {
    Channel(0).volume = 64;
    // Depth 15 swings by 15 x 255 >> 6 = 59: 64 - 59 = 5 at the bottom, while the upper half is
    // cut at 64. In the voice these are 4 and 63.
    Effect(0x7, 0x8F);
    int lowest = 255, highest = 0;
    for (int i = 0; i < 100; ++i) {
        TickEffectsAt(1);
        lowest = std::min<int>(lowest, VoiceOf(0).volume);
        highest = std::max<int>(highest, VoiceOf(0).volume);
    }
    EXPECT_EQ(highest, (64 * 255) >> 8);
    EXPECT_EQ(lowest, (5 * 255) >> 8);
    EXPECT_EQ(Channel(0).volume, 64);
}

TEST_F(TickEffectsTest, TremoloValueStaysUntilTheVolumeIsWrittenAgain) {
    Channel(0).volume = 40;
    Channel(0).waveControl = 0x20;      // square tremolo
    Channel(0).tremoloPosition = 0x80;  // negative half
    Effect(0x7, 0x14);
    TickEffectsAt(1);
    // 4 x 255 >> 6 = 15, so 40 falls to 25. The channel's own volume stays 40, which is what A00
    // writes back below.
    EXPECT_EQ(VoiceOf(0).volume, ((40 - ((4 * 255) >> 6)) * 255) >> 8);
    Effect(0x8, 0x00);
    TickEffectsAt(2);
    EXPECT_EQ(VoiceOf(0).volume, ((40 - 15) * 255) >> 8);
    Effect(0xA, 0x00);  // A00 writes it back
    TickEffectsAt(3);
    EXPECT_EQ(VoiceOf(0).volume, (40 * 255) >> 8);
}

// Tremolo modulates what is heard for its row; the row after it sounds at
// the channel's volume as set (32 here: voice volume 31), whatever the last
// tremolo tick left. Only a row that goes on with tremolo keeps modulating.
struct AfterTremoloCase {
    const char* name;
    CellDef next;
    int voiceVolume;  // at the next row's row tick; -1: the last tremolo value
};
void PrintTo(const AfterTremoloCase& c, std::ostream* out) { *out << c.name; }

class AfterTremoloTest : public EngineFixture, public ::testing::WithParamInterface<AfterTremoloCase> {};

TEST_P(AfterTremoloTest, NextRowSoundsAtTheChannelsVolume) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 1000, .volume = 32})
        .Cell(0, 0, 0, {.sample = 1, .period = 428, .effect = 0x7, .parameter = 0x4F})
        .Cell(0, 1, 0, GetParam().next);
    LoadAndRun(builder);
    RunRows(1);
    Ticks(5);
    const int tremolo = VoiceOf(0).volume;
    // If the tremolo had ended on 31, the cases expecting 31 would prove nothing.
    ASSERT_NE(tremolo, 31) << "the tremolo should have moved the volume";
    RunRows(1);
    EXPECT_EQ(VoiceOf(0).volume, GetParam().voiceVolume < 0 ? tremolo : GetParam().voiceVolume);
    EXPECT_EQ(Channel(0).volume, GetParam().next.effect == 0xC ? GetParam().next.parameter : 32);
}

// 700 has no speed or depth of its own and goes on with the remembered ones; its row tick leaves
// the voice's volume as it is.
INSTANTIATE_TEST_SUITE_P(
    Rows, AfterTremoloTest,
    ::testing::Values(AfterTremoloCase{"EmptyRow", {}, 31},
                      AfterTremoloCase{"Vibrato", {.effect = 0x4, .parameter = 0x44}, 31},
                      AfterTremoloCase{"NoteWithoutSample", {.period = 428}, 31},
                      AfterTremoloCase{"SetVolume", {.effect = 0xC, .parameter = 0x10}, (16 * 255) >> 8},
                      AfterTremoloCase{"TremoloGoesOn", {.effect = 0x7, .parameter = 0x00}, -1}),
    [](const ::testing::TestParamInfo<AfterTremoloCase>& info) { return std::string(info.param.name); });

struct VolumeSlideCase {
    int parameter, from, to;
};
void PrintTo(const VolumeSlideCase& c, std::ostream* out) {
    *out << "parameter " << c.parameter << ", from " << c.from;
}
class VolumeSlideTest : public TickEffectsTest, public ::testing::WithParamInterface<VolumeSlideCase> {};

// A nonzero high nibble is used and the low one ignored: 0x4F takes 30 to 34, not to 15 or 19. The
// result is held within 0 to 64, so 60 + 15 gives 64 and 3 - 5 gives 0.
TEST_P(VolumeSlideTest, UpWinsOverDownAndBothAreLimited) {
    Channel(0).volume = std::uint8_t(GetParam().from);
    Effect(0xA, GetParam().parameter);
    TickEffectsAt(1);
    EXPECT_EQ(Channel(0).volume, GetParam().to);
    EXPECT_EQ(VoiceOf(0).volume, (GetParam().to * 255) >> 8);
}

INSTANTIATE_TEST_SUITE_P(Table, VolumeSlideTest,
                         ::testing::Values(VolumeSlideCase{0x40, 30, 34}, VolumeSlideCase{0x4F, 30, 34},
                                           VolumeSlideCase{0x0F, 30, 15}, VolumeSlideCase{0xF0, 60, 64},
                                           VolumeSlideCase{0x05, 3, 0}, VolumeSlideCase{0x00, 20, 20}));

TEST_F(TickEffectsTest, CombinedEffectsSlideVolumeToo) {
    Channel(0).period = 428;
    Channel(0).wantedPeriod = 400;
    Channel(0).portaDirection = 1;
    Channel(0).portaSpeed = 4;
    Channel(0).volume = 20;
    // In effect 5 the parameter belongs to the volume slide (+2); the portamento runs on with the
    // remembered speed 4, which must not be overwritten by 0x20.
    Effect(0x5, 0x20);
    TickEffectsAt(1);
    EXPECT_EQ(Channel(0).period, 424);
    EXPECT_EQ(Channel(0).volume, 22);
    EXPECT_EQ(Channel(0).portaSpeed, 4);
    Channel(0).vibratoCommand = 0x48;
    Effect(0x6, 0x03);
    TickEffectsAt(1);
    EXPECT_EQ(Channel(0).volume, 19);
    EXPECT_EQ(Channel(0).vibratoCommand, 0x48);
}

TEST_F(TickEffectsTest, OtherEffectsRefreshTheStep) {
    Channel(0).period = 428;
    VoiceOf(0).step = 1;
    Effect(0x8, 0x12);
    TickEffectsAt(1);
    EXPECT_EQ(VoiceOf(0).step, 174);
    VoiceOf(0).step = 1;
    Effect(0x0, 0x00);
    TickEffectsAt(1);
    EXPECT_EQ(VoiceOf(0).step, 174);
    VoiceOf(0).step = 1;
    Effect(0xE, 0x31);  // E leaves the step alone
    TickEffectsAt(1);
    EXPECT_EQ(VoiceOf(0).step, 1);
}

class NoteEffectsTest : public EngineFixture {
protected:
    // Puts the cell under test on row 1, behind a note of sample 1 on row 0, so there is a voice
    // playing that the effect can cut, keep or restart. It returns on tick 0 of row 1, and
    // Ticks(n) then leads exactly to tick n for n up to 5.
    void Play(CellDef cell) {
        ModuleBuilder builder;
        builder.Sample(1, {.length = 1000, .volume = 64})
            .Sample(2, {.length = 500, .volume = 32})
            .Cell(0, 0, 0, {.sample = 1, .period = 428})
            .Cell(0, 1, 0, cell);
        LoadAndRun(builder);
        RunRows(2);
    }
};

TEST_F(NoteEffectsTest, NoteCutAtItsTick) {
    Play({.effect = 0xE, .parameter = 0xC3});
    Ticks(2);
    EXPECT_EQ(VoiceOf(0).volume, 63);
    Ticks(1);
    EXPECT_EQ(VoiceOf(0).volume, 0);
    EXPECT_EQ(Channel(0).volume, 0);
}

TEST_F(NoteEffectsTest, NoteCutBeyondTheSpeedNeverArrives) {
    Play({.effect = 0xE, .parameter = 0xC7});
    Ticks(5);
    EXPECT_EQ(VoiceOf(0).volume, 63);
}

TEST_F(NoteEffectsTest, NoteCutZeroAtTheRowTick) {
    Play({.effect = 0xE, .parameter = 0xC0});
    EXPECT_EQ(VoiceOf(0).volume, 0);
}

TEST_F(NoteEffectsTest, NoteDelayStartsTheNewSampleAtItsTick) {
    Play({.sample = 2, .period = 214, .effect = 0xE, .parameter = 0xD2});
    const std::uint16_t first = engine->sampleSegments[0];
    // On the row tick neither the new sample nor the new period may reach the voice: it plays on
    // at 428.
    EXPECT_EQ(VoiceOf(0).segment, first);
    EXPECT_EQ(VoiceOf(0).step, 174);
    VoiceOf(0).position = 50;
    Ticks(1);
    EXPECT_EQ(VoiceOf(0).segment, first);
    Ticks(1);
    EXPECT_EQ(VoiceOf(0).segment, engine->sampleSegments[1]);
    EXPECT_EQ(VoiceOf(0).position, 0);
    EXPECT_EQ(VoiceOf(0).end, 1000);
    EXPECT_EQ(VoiceOf(0).step, StepOf(214));
}

TEST_F(NoteEffectsTest, NoteDelayBeyondTheSpeedNeverSounds) {
    // The smallest delay that is too late: the speed is 6 and the row's last tick is 5.
    Play({.sample = 2, .period = 214, .effect = 0xE, .parameter = 0xD6});
    Ticks(5);
    EXPECT_EQ(VoiceOf(0).segment, engine->sampleSegments[0]);
    EXPECT_EQ(VoiceOf(0).step, 174);
}

TEST_F(NoteEffectsTest, RetriggerAtTicksZeroAndThree) {
    Play({.effect = 0xE, .parameter = 0x93});
    EXPECT_EQ(VoiceOf(0).position, 0);
    for (int tick = 1; tick < 6; ++tick) {
        // Planted before every tick, as running ticks does not move it; a 0 afterwards can only
        // come from a restart.
        VoiceOf(0).position = 123;
        Ticks(1);
        EXPECT_EQ(VoiceOf(0).position, tick == 3 ? 0 : 123) << "tick " << tick;
    }
}

// A restart plays the channel's sample, also one given without a note that
// was still waiting for the playing one to end.
TEST_F(NoteEffectsTest, RetriggerStartsASampleThatWaits) {
    // The sample number without a note would leave sample 2 waiting; E93 restarts at tick 0 of the
    // same row and takes it up at once.
    Play({.sample = 2, .effect = 0xE, .parameter = 0x93});
    EXPECT_EQ(VoiceOf(0).segment, engine->sampleSegments[1]);
    EXPECT_EQ(VoiceOf(0).sampleWaiting, 0);
    EXPECT_EQ(VoiceOf(0).position, 0);
    EXPECT_EQ(VoiceOf(0).end, 1000);
}

TEST_F(NoteEffectsTest, RetriggeredSampleWithoutLoopStillEnds) {
    Play({.sample = 2, .period = 428, .effect = 0xE, .parameter = 0x93});
    EXPECT_EQ(VoiceOf(0).loopEnd, 0);
    EXPECT_EQ(VoiceOf(0).end, 1000);
}

// E4x and E7x: with bit 2 of x clear (as after loading) a new note starts
// the wave again at position 0; with it set the wave runs on from note to note.
struct WaveCase {
    const char* name;
    int effect;    // 4 vibrato, 7 tremolo
    int waveform;  // E4x or E7x parameter
    std::uint8_t engine::ChannelState::*position;
};
void PrintTo(const WaveCase& c, std::ostream* out) { *out << c.name; }

class WaveRestartTest : public EngineFixture, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(WaveRestartTest, NewNoteRestartsTheWaveUnlessBit2IsSet) {
    const WaveCase& c = GetParam();
    ModuleBuilder builder;
    // Row 0 starts with bit 2 clear, row 2 sets it and row 5 clears it again; rows 1, 4 and 6
    // carry the new notes whose effect on the wave is checked. OR with 4 adds the bit without
    // changing the waveform: 0x42 becomes 0x46.
    builder.Sample(1, {.length = 100})
        .Cell(0, 0, 0, {.sample = 1, .period = 428, .effect = c.effect, .parameter = 0x88})
        .Cell(0, 1, 0, {.sample = 1, .period = 428})
        .Cell(0, 2, 0, {.effect = 0xE, .parameter = c.waveform | 0x04})
        .Cell(0, 3, 0, {.sample = 1, .period = 428, .effect = c.effect, .parameter = 0x88})
        .Cell(0, 4, 0, {.sample = 1, .period = 428})
        .Cell(0, 5, 0, {.effect = 0xE, .parameter = c.waveform})
        .Cell(0, 6, 0, {.sample = 1, .period = 428});
    LoadAndRun(builder);
    RunRows(1);
    Ticks(5);  // speed 8: 8 x 4 a tick
    // The row tick does not move the wave, so the five ticks after it give 160, which still fits
    // the byte.
    EXPECT_EQ(Channel(0).*c.position, 5 * 32);
    RunRows(1);
    EXPECT_EQ(Channel(0).*c.position, 0) << "bit 2 clear: the new note restarts the wave";
    RunRows(2);
    Ticks(5);
    EXPECT_EQ(Channel(0).*c.position, 5 * 32);
    RunRows(1);
    EXPECT_EQ(Channel(0).*c.position, 5 * 32) << "bit 2 set: the wave runs on";
    RunRows(2);
    EXPECT_EQ(Channel(0).*c.position, 0) << "bit 2 clear again";
}

INSTANTIATE_TEST_SUITE_P(Waves, WaveRestartTest,
                         ::testing::Values(WaveCase{"VibratoSine", 0x4, 0x40, &engine::ChannelState::vibratoPosition},
                                           WaveCase{"VibratoSquare", 0x4, 0x42, &engine::ChannelState::vibratoPosition},
                                           WaveCase{"TremoloSine", 0x7, 0x70, &engine::ChannelState::tremoloPosition},
                                           WaveCase{"TremoloRamp", 0x7, 0x71, &engine::ChannelState::tremoloPosition}),
                         [](const ::testing::TestParamInfo<WaveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan_test
