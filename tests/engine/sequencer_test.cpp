// Sequencer: row timing, cells, note starts, the order list and its jumps.
#include <functional>

#include "tests/engine/engine_fixture.h"

namespace korvan_test {
namespace {

using Rows = std::vector<std::pair<int, int>>;

// Adds a suite name to EngineFixture and is the base of FlowTest, SampleSwapTest and
// SampleLoopTest. Timing and order-list tests collect the played rows with a RowRecorder or
// TraceRows; the note-start tests run to a row and compare Channel, the sequencer's record, with
// VoiceOf, the state that is mixed.
class SequencerTest : public EngineFixture {};

TEST_F(SequencerTest, AtSpeedSixRowZeroComesOnTheSixthTick) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 100})
        .Cell(0, 0, 0, {.sample = 1, .period = 428})
        .Cell(0, 1, 1, {.sample = 1, .period = 214});
    LoadAndRun(builder);
    RowRecorder recorder;
    // The recorder is a local, while the engine belongs to the fixture and outlives it, so the
    // observer is taken off again before the body ends.
    engine->SetRowObserver(&recorder);
    // The first row needs a full count of six: ticks 1 to 5 report nothing and leave the voice
    // without a segment.
    Ticks(5);
    EXPECT_TRUE(recorder.rows.empty());
    EXPECT_EQ(VoiceOf(0).segment, 0);
    Ticks(1);
    ASSERT_EQ(recorder.rows, (Rows{{0, 0}}));
    EXPECT_EQ(recorder.speeds[0], 6);
    EXPECT_EQ(VoiceOf(0).segment, engine->sampleSegments[0]);
    EXPECT_EQ(VoiceOf(0).step, 174);  // 74496 / 428
    Ticks(5);
    EXPECT_EQ(recorder.rows.size(), 1u);
    Ticks(1);
    EXPECT_EQ(recorder.rows, (Rows{{0, 0}, {0, 1}}));
    EXPECT_EQ(VoiceOf(1).step, 348);
    engine->SetRowObserver(nullptr);
}

TEST_F(SequencerTest, SpeedOneMakesEveryTickARowTick) {
    ModuleBuilder builder;
    builder.Cell(0, 0, 0, {.effect = 0xF, .parameter = 0x01})
        .Cell(0, 1, 1, {.effect = 0x1, .parameter = 0x10});  // a slide that must never run
    LoadAndRun(builder);
    // No note sets a period here, so one is planted; a single tick of the slide would lower it by
    // 16 to 384.
    Channel(1).period = 400;
    RowRecorder recorder;
    engine->SetRowObserver(&recorder);
    Ticks(6 + 3);
    EXPECT_EQ(recorder.rows, (Rows{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EQ(Channel(1).period, 400);
    engine->SetRowObserver(nullptr);
}

TEST_F(SequencerTest, PatternDelayRowStartsItsNotesOnce) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 2000}).Cell(0, 0, 0, {.sample = 1, .period = 428, .effect = 0xE, .parameter = 0xE2});
    LoadAndRun(builder);
    RowRecorder recorder;
    engine->SetRowObserver(&recorder);
    Ticks(6);
    VoiceOf(0).position = 777;  // a second note start would put it back to 0
    // EE2 adds two repeats of six ticks each. The observer hears each repeat as the same row, but
    // the note is not started again.
    Ticks(12);
    EXPECT_EQ(recorder.rows, (Rows{{0, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(VoiceOf(0).position, 777);
    Ticks(6);
    EXPECT_EQ(recorder.rows.back(), (std::pair<int, int>{0, 1}));
    engine->SetRowObserver(nullptr);
}

struct FlowCase {
    const char* name;
    std::function<void(ModuleBuilder&)> build;
    // Pairs of order position and row, not pattern and row: in the D10 case both positions hold
    // pattern 0 and the second still counts as 1.
    Rows expected;
};
void PrintTo(const FlowCase& c, std::ostream* out) { *out << c.name; }

class FlowTest : public SequencerTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FlowTest, RowsFollowTheOrderList) {
    ModuleBuilder builder;
    GetParam().build(builder);
    LoadAndRun(builder);
    // As many rows are traced as the case lists, so a case decides by its length how far past the
    // jump it looks.
    EXPECT_EQ(TraceRows(GetParam().expected.size()), GetParam().expected);
}

Rows Repeat(Rows rows, int times) {
    Rows out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// One-row patterns: every row 0 breaks to the next position.
void OneRowPatterns(ModuleBuilder& builder, int patterns) {
    for (int p = 0; p < patterns; ++p) builder.Cell(p, 0, 3, {.effect = 0xD});
}

// Rows 0 to 3 once, 4 to 8 three times, then 9: 4 + 15 + 1 = 20 entries. Row 9 shows that the loop
// is left after the last pass.
Rows LoopRows() {
    Rows rows;
    for (int r = 0; r < 4; ++r) rows.emplace_back(0, r);
    for (int pass = 0; pass < 3; ++pass) {
        for (int r = 4; r <= 8; ++r) rows.emplace_back(0, r);
    }
    rows.emplace_back(0, 9);
    return rows;
}

// Position 1 jumps with `parameter` in a song of length 3: at or past its
// end, the song starts again at position 0 and position 2 is never played.
FlowCase JumpPastTheEnd(const char* name, int parameter) {
    // The parameter is captured by value because the builder function runs after this call has
    // returned.
    return FlowCase{name,
                    [parameter](ModuleBuilder& b) {
                        // Position 2 holds pattern 0 again, so a wrong landing there would appear
                        // in the trace as {2, 0} rather than {0, 0}. Pattern 1 carries the jump
                        // itself and needs no break, so OneRowPatterns covers pattern 0 alone.
                        b.Orders({0, 1, 0}, 3).Cell(1, 0, 0, {.effect = 0xB, .parameter = parameter});
                        OneRowPatterns(b, 1);
                    },
                    Repeat({{0, 0}, {1, 0}}, 3)};
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, FlowTest,
    ::testing::Values(FlowCase{"SongOfLengthThreeRepeats",
                               [](ModuleBuilder& b) {
                                   b.Orders({0, 1, 2}, 3);
                                   OneRowPatterns(b, 3);
                               },
                               Repeat({{0, 0}, {1, 0}, {2, 0}}, 3)},
                      FlowCase{"D10StartsTheNextPatternAtRow10",
                               [](ModuleBuilder& b) {
                                   // The two nibbles of a D parameter are decimal digits: 0x10 is
                                   // row 10, not 16. The third entry shows that play goes on from
                                   // there.
                                   b.Orders({0, 0}, 2).Cell(0, 0, 0, {.effect = 0xD, .parameter = 0x10});
                               },
                               {{0, 0}, {1, 10}, {1, 11}}},
                      FlowCase{"D1FIsRow25",
                               [](ModuleBuilder& b) {
                                   b.Orders({0, 0}, 2).Cell(0, 0, 0, {.effect = 0xD, .parameter = 0x1F});
                               },
                               {{0, 0}, {1, 25}}},
                      FlowCase{"D63IsRow63",
                               [](ModuleBuilder& b) {
                                   b.Orders({0, 0}, 2).Cell(0, 0, 0, {.effect = 0xD, .parameter = 0x63});
                               },
                               {{0, 0}, {1, 63}, {0, 0}}},
                      FlowCase{"D64IsRow0",
                               [](ModuleBuilder& b) {
                                   // 6 x 10 + 4 = 64 lies one past the last row, and the break
                                   // falls back to row 0.
                                   b.Orders({0, 0}, 2).Cell(0, 0, 0, {.effect = 0xD, .parameter = 0x64});
                               },
                               {{0, 0}, {1, 0}}},
                      FlowCase{"D70IsRow0",
                               [](ModuleBuilder& b) {
                                   b.Orders({0, 0}, 2).Cell(0, 0, 0, {.effect = 0xD, .parameter = 0x70});
                               },
                               {{0, 0}, {1, 0}}},
                      FlowCase{"DFFIsRow0",
                               [](ModuleBuilder& b) {
                                   // The largest parameter, 15 x 10 + 15 = 165, also falls back to
                                   // row 0. The break sits on row 5, so the rows before it must
                                   // play normally.
                                   b.Orders({0, 0}, 2).Cell(0, 5, 0, {.effect = 0xD, .parameter = 0xFF});
                               },
                               {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 0}}},
                      FlowCase{"B00ContinuesAtPosition0",
                               [](ModuleBuilder& b) {
                                   b.Orders({0, 1}, 2).Cell(0, 0, 0, {.effect = 0xB, .parameter = 0x00});
                               },
                               {{0, 0}, {0, 0}, {0, 0}}},
                      FlowCase{"JumpThenBreakOnALaterChannel",
                               [](ModuleBuilder& b) {
                                   // The jump chooses position 2 and row 0; the break on the later
                                   // channel then changes the row to 5 and keeps the position.
                                   b.Orders({0, 1, 1}, 3)
                                       .Cell(0, 0, 0, {.effect = 0xB, .parameter = 0x02})
                                       .Cell(0, 0, 2, {.effect = 0xD, .parameter = 0x05});
                               },
                               {{0, 0}, {2, 5}, {2, 6}}},
                      FlowCase{"BreakThenJumpOnALaterChannel",
                               [](ModuleBuilder& b) {
                                   // With the order reversed the jump comes last and resets the
                                   // row to 0, so the break's row 5 is lost.
                                   b.Orders({0, 1, 1}, 3)
                                       .Cell(0, 0, 0, {.effect = 0xD, .parameter = 0x05})
                                       .Cell(0, 0, 2, {.effect = 0xB, .parameter = 0x02});
                               },
                               {{0, 0}, {2, 0}, {2, 1}}},
                      JumpPastTheEnd("B03AtTheSongLengthRestartsTheSong", 0x03),
                      JumpPastTheEnd("B05PastTheSongEndRestartsTheSong", 0x05),
                      JumpPastTheEnd("B7FRestartsTheSong", 0x7F), JumpPastTheEnd("BFERestartsTheSong", 0xFE),
                      FlowCase{"PatternLoopPlaysRows4To8ThreeTimes",
                               [](ModuleBuilder& b) {
                                   // E60 marks the start and E62 asks for two repeats, which makes
                                   // three passes. Both have to be on the same channel, since mark
                                   // and count are kept per channel.
                                   b.Cell(0, 4, 1, {.effect = 0xE, .parameter = 0x60})
                                       .Cell(0, 8, 1, {.effect = 0xE, .parameter = 0x62});
                               },
                               LoopRows()},
                      FlowCase{"PatternDelayRepeatsTheRowTick",
                               [](ModuleBuilder& b) { b.Cell(0, 2, 0, {.effect = 0xE, .parameter = 0xE2}); },
                               {{0, 0}, {0, 1}, {0, 2}, {0, 2}, {0, 2}, {0, 3}}},
                      FlowCase{"RowsRunOnToTheNextPatternAfterRow63",
                               [](ModuleBuilder& b) {
                                   b.Orders({0, 1}, 2);
                               },
                               [] {
                                   Rows rows;
                                   for (int r = 0; r < 64; ++r) rows.emplace_back(0, r);
                                   rows.emplace_back(1, 0);
                                   return rows;
                               }()}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

TEST_F(SequencerTest, SongEndHaltsWhenRepeatIsOff) {
    ModuleBuilder builder;
    builder.Orders({0}, 1).Cell(0, 0, 0, {.effect = 0xD});
    LoadAndRun(builder);
    engine->repeatSong = 0;
    RowRecorder recorder;
    engine->SetRowObserver(&recorder);
    Ticks(6);
    EXPECT_EQ(recorder.halts, 1);
    EXPECT_EQ(State().sequencerHalted, 1);
    EXPECT_EQ(State().orderPosition, 0);
    // At speed 6, 60 ticks would bring ten more rows; after the halt none is reported.
    Ticks(60);
    EXPECT_EQ(recorder.rows.size(), 1u);
    engine->SetRowObserver(nullptr);
}

// Every move to an order position is reported: the next position, a jump to
// the position playing (B00 at position 0), the wrap at the song's end; the
// halt of a song that does not repeat is reported instead of a move.
TEST_F(SequencerTest, MovesToAnOrderPositionAreReported) {
    struct Case {
        const char* name;
        std::function<void(ModuleBuilder&)> build;
        std::uint8_t repeat;
        // The moves in the order they are reported. The starting position is not among them, as no
        // move leads to it.
        std::vector<int> positions;
        int halts;
    };
    const std::vector<Case> cases = {
        {"next and wrap",
         [](ModuleBuilder& b) {
             // Three rows are recorded: leaving position 0 reports 1, leaving position 1 wraps and
             // reports 0, leaving 0 again reports 1. The third move is already there when the loop
             // below stops on the third row, so a move is reported on the row's own tick.
             b.Orders({0, 1}, 2).Cell(0, 0, 0, {.effect = 0xD}).Cell(1, 0, 0, {.effect = 0xD});
         },
         1,
         {1, 0, 1},
         0},
        {"jump onto itself",
         [](ModuleBuilder& b) {
             b.Orders({0, 1}, 2).Cell(0, 1, 0, {.effect = 0xB, .parameter = 0x00});
         },
         1,
         {0},
         0},
        {"halt", [](ModuleBuilder& b) { b.Orders({0}, 1).Cell(0, 0, 0, {.effect = 0xD}); }, 0, {}, 1},
        {"jump past the end halts",
         [](ModuleBuilder& b) {
             b.Orders({0, 1}, 2).Cell(0, 0, 0, {.effect = 0xB, .parameter = 0x7F});
         },
         0,
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleBuilder builder;
        c.build(builder);
        LoadAndRun(builder);
        engine->repeatSong = c.repeat;
        RowRecorder recorder;
        engine->SetRowObserver(&recorder);
        // Three rows need 18 ticks at speed 6; the limit of 200 ends the loop if rows stop coming
        // without a halt.
        for (int tick = 0; tick < 200 && recorder.rows.size() < 3 && recorder.halts == 0; ++tick)
            engine->SequencerTick();
        engine->SetRowObserver(nullptr);
        EXPECT_EQ(recorder.positions, c.positions);
        EXPECT_EQ(recorder.halts, c.halts);
    }
}

TEST_F(SequencerTest, SampleWithoutNoteTakesTheVolumeAtOnceAndWaitsWithTheData) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 400, .volume = 64})
        .Sample(2, {.length = 300, .finetune = 3, .volume = 20, .loopStart = 10, .loopLength = 40})
        .Cell(0, 0, 0, {.sample = 1, .period = 428})
        .Cell(0, 1, 0, {.sample = 2});
    LoadAndRun(builder);
    RunRows(1);
    const engine::Voice before = VoiceOf(0);
    RunRows(1);
    EXPECT_EQ(VoiceOf(0).segment, before.segment);
    // The channel has finetune 3 by now, but without a note the step is not worked out again.
    EXPECT_EQ(VoiceOf(0).step, before.step);
    EXPECT_EQ(VoiceOf(0).end, before.end);
    EXPECT_EQ(VoiceOf(0).loopEnd, 0);  // still the playing sample's
    EXPECT_EQ(VoiceOf(0).volume, (20 * 255) >> 8);
    EXPECT_EQ(VoiceOf(0).sampleWaiting, 1);
    EXPECT_EQ(VoiceOf(0).nextSegment, engine->sampleSegments[1]);
    EXPECT_EQ(VoiceOf(0).nextLoopStart, 20);
    EXPECT_EQ(VoiceOf(0).nextLoopEnd, 20 + 80);
    EXPECT_EQ(Channel(0).finetune, 3);
    // The channel points at sample 2 at once while the voice still plays sample 1; a later note
    // without a sample number starts from the channel's sample.
    EXPECT_EQ(Channel(0).sampleSegment, engine->sampleSegments[1]);
}

// A sample number without a note: the playing sample goes on, at the new
// volume, until its pass ends (its loop's end, or its end), and the new
// sample follows from there: into its loop, or silence if it has none.
// Every sample here is 16 words of one byte value; the row's period 428
// steps 174/256 bytes, so the 32-byte pass ends on the 48th output sample.
struct SwapCase {
    const char* name;
    int playing, next;           // sample numbers
    std::uint8_t before, after;  // output bytes
};
void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.name; }

class SampleSwapTest : public SequencerTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SampleSwapTest, NewSampleStartsWhereThePlayingOneEnds) {
    const SwapCase& c = GetParam();
    auto filled = [](std::uint8_t byte, std::uint8_t volume, bool loops) {
        // A loop length of one word stands for no loop, as in the SampleLoopTest cases. All 32
        // bytes are equal, so an output byte tells which sample it came from but not the position
        // within it.
        SampleDef sample{.length = 16, .volume = volume, .loopStart = 0, .loopLength = std::uint16_t(loops ? 16 : 1)};
        sample.data.assign(32, byte);
        return sample;
    };
    ModuleBuilder builder;
    builder
        .Sample(1, filled(0x20, 64, true))   // looped
        .Sample(2, filled(0x60, 32, true))   // looped, half volume
        .Sample(3, filled(0x40, 64, false))  // one-shot
        .Sample(4, filled(0x60, 32, false))  // one-shot, half volume
        .Cell(0, 0, 0, {.sample = c.playing, .period = 428})
        .Cell(0, 1, 0, {.sample = c.next});
    LoadAndRun(builder);
    // Rows advance without mixing, so the pass begins with the first MixSample below. The voice
    // already has the new sample's volume, which is why the bytes expected before a swap to a
    // half-volume sample use 31 and not 63.
    RunRows(2);
    // Rounded up: 32 x 256 = 8192, and 8192 / 174 = 47.08, so 47 advances stay inside the pass and
    // the 48th leaves it.
    const int swap = (32 * 256 + 173) / 174;  // the first advance that passes byte 32
    ASSERT_EQ(swap, 48);
    std::vector<std::uint8_t> out;
    for (int i = 0; i < swap + 100; ++i) out.push_back(engine->MixSample());
    for (int i = 0; i < swap - 1; ++i) ASSERT_EQ(out[std::size_t(i)], c.before) << "output sample " << i + 1;
    // The 48th output byte already belongs to the new sample. In LoopToLoop it changes from 83h
    // (20h x 31 / 256 = 3) to 8Bh (60h x 31 / 256 = 11), and the 100 samples after it run through
    // the 32-byte loop twice more.
    for (int i = swap - 1; i < swap + 100; ++i) ASSERT_EQ(out[std::size_t(i)], c.after) << "output sample " << i + 1;
}

// Output bytes: 80h + byte x voice volume / 256 (volume 64: 63, 32: 31).
INSTANTIATE_TEST_SUITE_P(
    Swaps, SampleSwapTest,
    ::testing::Values(SwapCase{"LoopToLoop", 1, 2, 0x80 + 0x20 * 31 / 256, 0x80 + 0x60 * 31 / 256},
                      SwapCase{"OneShotToLoop", 3, 2, 0x80 + 0x40 * 31 / 256, 0x80 + 0x60 * 31 / 256},
                      SwapCase{"LoopToOneShotFallsSilent", 1, 4, 0x80 + 0x20 * 31 / 256, 0x80},
                      SwapCase{"SameLoopGoesOn", 1, 1, 0x80 + 0x20 * 63 / 256, 0x80 + 0x20 * 63 / 256}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

TEST_F(SequencerTest, NoteAfterASampleNumberStartsTheNewSampleAtOnce) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 400, .volume = 64})
        .Sample(2, {.length = 300, .volume = 20, .loopStart = 10, .loopLength = 40})
        .Cell(0, 0, 0, {.sample = 1, .period = 428})
        .Cell(0, 1, 0, {.sample = 2})
        .Cell(0, 2, 0, {.period = 214});
    LoadAndRun(builder);
    // Row 1 leaves sample 2 waiting; the note on row 2 has no sample number and still starts it,
    // which ends the wait.
    RunRows(3);
    EXPECT_EQ(VoiceOf(0).segment, engine->sampleSegments[1]);
    EXPECT_EQ(VoiceOf(0).sampleWaiting, 0);
    EXPECT_EQ(VoiceOf(0).loopStart, 20);
    EXPECT_EQ(VoiceOf(0).loopEnd, 100);
    EXPECT_EQ(VoiceOf(0).end, 600);
}

TEST_F(SequencerTest, NoteWithoutSampleUsesTheChannelsSampleAndVolume) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 400, .volume = 48})
        .Cell(0, 0, 0, {.sample = 1, .period = 428, .effect = 0xC, .parameter = 0x10})
        .Cell(0, 1, 0, {.period = 214});
    LoadAndRun(builder);
    RunRows(1);
    VoiceOf(0).position = 99;
    RunRows(1);
    EXPECT_EQ(VoiceOf(0).segment, engine->sampleSegments[0]);
    EXPECT_EQ(VoiceOf(0).position, 0);
    EXPECT_EQ(VoiceOf(0).step, 74496 / 214);
    EXPECT_EQ(Channel(0).volume, 16);
}

// The header fields are in words. In the voice both bounds are bytes; in the channel the start is
// bytes but the length stays words: start 100, length 50 becomes bytes 200 to 300 in the voice,
// and 200 with 50 in the channel.
struct LoopCase {
    std::uint16_t length, loopStart, loopLength;
    std::uint16_t voiceLoopStart, voiceLoopEnd;
    std::uint16_t channelLoopStart, channelLoopLength;
};
void PrintTo(const LoopCase& c, std::ostream* out) {
    *out << "length " << c.length << ", loop " << c.loopStart << " + " << c.loopLength;
}

class SampleLoopTest : public SequencerTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(SampleLoopTest, LoopBoundsFromTheHeader) {
    const LoopCase& c = GetParam();
    ModuleBuilder builder;
    builder.Sample(1, {.length = c.length, .loopStart = c.loopStart, .loopLength = c.loopLength})
        .Cell(0, 0, 0, {.sample = 1, .period = 428});
    LoadAndRun(builder);
    RunRows(1);
    EXPECT_EQ(VoiceOf(0).loopStart, c.voiceLoopStart);
    EXPECT_EQ(VoiceOf(0).loopEnd, c.voiceLoopEnd);
    // Without a loop the voice's bounds are both 0, while the channel records the whole sample:
    // start 0 and its full length in words, here 200.
    EXPECT_EQ(Channel(0).loopStart, c.channelLoopStart);
    EXPECT_EQ(Channel(0).loopLength, c.channelLoopLength);
    EXPECT_EQ(VoiceOf(0).end, 2 * c.length);
}

// In the cut case, start 150 plus length 100 would end at word 250, but the data ends at 200, so
// the voice's loop ends at byte 400 and the channel's length shrinks to 50.
INSTANTIATE_TEST_SUITE_P(Headers, SampleLoopTest,
                         ::testing::Values(
                             // loop start 100 words, 50 words: bytes 200 up to 300
                             LoopCase{200, 100, 50, 200, 300, 200, 50},
                             // one word or none: no loop; two words and more loop
                             LoopCase{200, 10, 1, 0, 0, 0, 200}, LoopCase{200, 0, 0, 0, 0, 0, 200},
                             LoopCase{200, 10, 2, 20, 24, 20, 2}, LoopCase{200, 0, 3, 0, 6, 0, 3},
                             LoopCase{200, 0, 4, 0, 8, 0, 4},
                             // reaching past the data: cut at the sample's end
                             LoopCase{200, 150, 100, 300, 400, 300, 50},
                             // starting past the data: no loop
                             LoopCase{200, 250, 20, 0, 0, 0, 200}));

TEST_F(SequencerTest, NotePeriodIsTheFirstTablePeriodAtOrBelowIt) {
    struct Case {
        int cellPeriod, finetune, expected;
    };
    // The search runs in the finetune 0 row and the same column is then read from the finetune's
    // row: 430 finds 428, which is 425 for finetune 1 and 431 for finetune 15, larger than the
    // cell's own value. 900 takes the first entry, 856.
    for (Case c : {Case{430, 0, 428}, Case{428, 0, 428}, Case{900, 0, 856}, Case{430, 1, 425}, Case{430, 15, 431},
                   Case{113, 0, 113}}) {
        ModuleBuilder builder;
        builder.Sample(1, {.length = 50, .finetune = std::uint8_t(c.finetune)})
            .Cell(0, 0, 0, {.sample = 1, .period = c.cellPeriod});
        LoadAndRun(builder);
        RunRows(1);
        EXPECT_EQ(Channel(0).period, c.expected) << "cell " << c.cellPeriod << " finetune " << c.finetune;
        ASSERT_TRUE(engine->StopPlayback());
    }
}

TEST_F(SequencerTest, PeriodAboveTheTablesHighestNotePlaysAsGiven) {
    // Below 113 the cell's own period, whatever the finetune; the step keeps
    // its clamp (period 1 gives FFFFh). Above 856 the table rule still holds.
    struct Case {
        int cellPeriod, finetune, period, step;
    };
    // Finetune 7 and 15 have no effect below 113. Period 1 would need step 74496, more than 16
    // bits hold. 1000 is found at 856, whose column in finetune 15 is 862.
    for (Case c : {Case{112, 0, 112, 74496 / 112}, Case{107, 0, 107, 74496 / 107}, Case{71, 7, 71, 74496 / 71},
                   Case{100, 15, 100, 74496 / 100}, Case{1, 0, 1, 0xFFFF}, Case{1000, 15, 862, 74496 / 862}}) {
        ModuleBuilder builder;
        builder.Sample(1, {.length = 50, .finetune = std::uint8_t(c.finetune)})
            .Cell(0, 0, 0, {.sample = 1, .period = c.cellPeriod});
        LoadAndRun(builder);
        RunRows(1);
        EXPECT_EQ(Channel(0).period, c.period) << "cell " << c.cellPeriod << " finetune " << c.finetune;
        EXPECT_EQ(VoiceOf(0).step, c.step) << "cell " << c.cellPeriod << " finetune " << c.finetune;
        ASSERT_TRUE(engine->StopPlayback());
    }
}

TEST_F(SequencerTest, FinetuneAbove15UsesItsLowNibble) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 50, .finetune = 0xF1}).Cell(0, 0, 0, {.sample = 1, .period = 428});
    LoadAndRun(builder);
    RunRows(1);
    EXPECT_EQ(Channel(0).finetune, 1);
    EXPECT_EQ(Channel(0).period, 425);
}

TEST_F(SequencerTest, SampleNumberAbove31TakesNoSample) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 50, .volume = 30}).Cell(0, 0, 0, {.sample = 1, .period = 428});
    LoadAndRun(builder);
    RunRows(1);
    // Sample number 0x21 (33) through the raw cell bytes, with a note.
    auto cell = machine->memory.Bytes(engine->patternSegments[0], 16, 4);
    // The sample number is split: the high nibble of byte 0 is 2 and the high nibble of byte 2 is
    // 1, together 0x21. The period is 0x1AC = 428, and the effect is 0 with parameter 0.
    cell[0] = 0x21;
    cell[1] = 0xAC;
    cell[2] = 0x10;
    cell[3] = 0x00;
    RunRows(1);
    EXPECT_EQ(Channel(0).sampleSegment, engine->sampleSegments[0]);
    EXPECT_EQ(Channel(0).volume, 30);
    EXPECT_EQ(Channel(0).period, 428);
}

TEST_F(SequencerTest, VolumeAbove64IsLimited) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 50, .volume = 200}).Cell(0, 0, 0, {.sample = 1, .period = 428});
    LoadAndRun(builder);
    RunRows(1);
    EXPECT_EQ(Channel(0).volume, 64);
    EXPECT_EQ(VoiceOf(0).volume, 63);
}

TEST_F(SequencerTest, EmptyCellAfterAnArpeggioRestoresTheStep) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 500}).Cell(0, 0, 0, {.sample = 1, .period = 428, .effect = 0x0, .parameter = 0x37});
    LoadAndRun(builder);
    RunRows(1);
    Ticks(4);  // tick 4: 4 mod 3 = 1, three notes up
    EXPECT_EQ(VoiceOf(0).step, 74496 / 360);
    // Tick 5, then tick 0 of row 1. The channel's period stayed 428 through the arpeggio, so the
    // row tick can work the step out again from it: 174 instead of 206.
    Ticks(2);  // row 1: an empty cell
    EXPECT_EQ(State().tick, 0);
    EXPECT_EQ(VoiceOf(0).step, 174);
}

TEST(SetVoiceStep, DividesTheNumeratorAndClampsTinyPeriods) {
    pc::Machine machine;
    engine::Engine engine(machine, 0x2000);
    // No module is loaded here, so the numerator is set by hand to the value behind the other
    // tests' steps.
    engine.stepNumerator = 74496;
    struct Case {
        std::uint16_t period, step;
    };
    for (Case c : {Case{428, 174}, Case{113, 659}, Case{856, 87}, Case{0, 0}, Case{2, 37248}, Case{1, 0xFFFF}}) {
        engine::Voice voice;
        // A planted step shows that period 0 writes 0 instead of skipping the voice.
        voice.step = 1234;
        engine.SetVoiceStep(voice, c.period);
        EXPECT_EQ(voice.step, c.step) << "period " << c.period;
    }
}

}  // namespace
}  // namespace korvan_test
