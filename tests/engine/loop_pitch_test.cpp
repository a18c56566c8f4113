// A looping sample sounds at the pitch its period gives: a loop of n bytes
// played at period p repeats 3579540 / p / n times a second (the clock of
// the format), however short the loop. Measured on the mixed output of a
// one-cycle square wave, in cents from that figure.
#include <cmath>
#include <ostream>

#include "tests/engine/engine_fixture.h"

namespace korvan_test {
namespace {

constexpr double kClock = 3579540.0;              // sample bytes per second at period 1
constexpr double kOutputRate = 1193180.0 / 97.0;  // one output sample per timer interrupt
constexpr int kSeconds = 10;

struct PitchCase {
    const char* name;
    std::uint16_t loopWords;
    int period;
};
void PrintTo(const PitchCase& c, std::ostream* out) { *out << c.loopWords << "-word loop at period " << c.period; }

class LoopPitchTest : public EngineFixture, public ::testing::WithParamInterface<PitchCase> {
protected:
    // One cycle of a square wave, high then low, as the whole looped sample.
    static SampleDef OneCycle(std::uint16_t words) {
        SampleDef sample{.length = words, .volume = 64, .loopStart = 0, .loopLength = words};
        sample.data.assign(2u * words, 0xC0);
        std::fill(sample.data.begin(), sample.data.begin() + words, std::uint8_t(0x40));
        return sample;
    }

    // Cycles per second of the mixed output: rising edges over the samples
    // between the first and the last.
    double MeasuredFrequency() {
        const int samples = int(kSeconds * kOutputRate);
        int first = -1, last = -1, edges = 0;
        bool high = false;
        for (int i = 0; i < samples; ++i) {
            const bool now = engine->MixSample() > 0x80;
            if (now && !high) {
                if (first < 0) first = i;
                last = i;
                ++edges;
            }
            high = now;
        }
        if (edges < 2) return 0.0;
        return double(edges - 1) / (double(last - first) / kOutputRate);
    }
};

TEST_P(LoopPitchTest, SoundsAtTheClocksPitch) {
    const PitchCase& c = GetParam();
    ModuleBuilder builder;
    builder.Sample(1, OneCycle(c.loopWords)).Cell(0, 0, 0, {.sample = 1, .period = c.period});
    LoadAndRun(builder);
    RunRows(1);
    const double expected = kClock / c.period / (2.0 * c.loopWords);
    const double measured = MeasuredFrequency();
    ASSERT_GT(measured, 0.0) << "the loop fell silent";
    const double cents = 1200.0 * std::log2(measured / expected);
    // The 8.8 step drops a fraction of the period's quotient: under 1.5 cents.
    EXPECT_LT(std::abs(cents), 2.0) << measured << " Hz where the clock gives " << expected << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopPitchTest,
                         ::testing::Values(PitchCase{"Words4C2", 4, 428}, PitchCase{"Words16C2", 16, 428},
                                           PitchCase{"Words128C2", 128, 428}, PitchCase{"Words16B3", 16, 113},
                                           PitchCase{"Words6C1", 6, 856}, PitchCase{"Words56A2", 56, 254},
                                           PitchCase{"Words2C1", 2, 856}, PitchCase{"Words3C1", 3, 856}),
                         [](const ::testing::TestParamInfo<PitchCase>& info) { return std::string(info.param.name); });

// A loop of one word is no loop: the sample plays once and the voice falls
// silent at its end.
TEST_F(LoopPitchTest, OneWordLoopEndsTheSample) {
    ModuleBuilder builder;
    SampleDef sample = OneCycle(4);
    sample.loopLength = 1;
    builder.Sample(1, sample).Cell(0, 0, 0, {.sample = 1, .period = 428});
    LoadAndRun(builder);
    RunRows(1);
    for (int i = 0; i < 20; ++i) engine->MixSample();  // 20 x 174/256 bytes: past the 8 bytes
    for (int i = 0; i < 100; ++i) ASSERT_EQ(engine->MixSample(), 0x80) << "sample " << i;
    EXPECT_EQ(VoiceOf(0).loopEnd, 0);
}

}  // namespace
}  // namespace korvan_test
