// Engine settings, timing values and the constant tables.
#include <cmath>

#include "engine/tables.h"
#include "tests/engine/engine_fixture.h"

namespace korvan_test {
namespace {

using engine::kPeriodTable;

// Checks what engine start-up leaves behind and what the engine's constant tables hold. The
// TimingTest cases each get a fixture of their own, so each one calls InitEngine or LoadAndRun
// before it reads the resulting settings, timing values, device ports or channel volumes. The
// table cases need no engine and compare the arrays directly with literal values or a formula.
class TimingTest : public EngineFixture {};

TEST_F(TimingTest, InitEngineSetsTheFixedSettings) {
    EXPECT_EQ(engine->engineReady, 0);
    engine->InitEngine(engine::Engine::kAutoDevice);
    EXPECT_EQ(engine->engineReady, 1);
    EXPECT_EQ(engine->masterVolume, 255);
    EXPECT_EQ(engine->repeatSong, 1);
    EXPECT_EQ(engine->sampleRate, 12219);
    // The first call applies the master volume as it stood: 0.
    for (const auto& channel : engine->channels) EXPECT_EQ(channel.volumeScale, 0);
}

TEST_F(TimingTest, ComputeTimingAtTheEngineRate) {
    engine->InitEngine(engine::Engine::kAutoDevice);
    engine->ComputeTiming();
    EXPECT_EQ(engine->pitDivisor, 97);
    // 12219 / 50 is 244.38, which truncates to 244 samples.
    EXPECT_EQ(engine->samplesPerTick, 244);
    EXPECT_EQ(engine->tickCountdown, 244);
    EXPECT_EQ(engine->stepScale, 768);
    // The step scale times the divisor, 768 * 97, is 74496. That is above 65535, so the value
    // needs more than 16 bits.
    EXPECT_EQ(engine->stepNumerator, 74496u);
}

TEST_F(TimingTest, RequestedDeviceOverridesTheProbesAfterTheyRan) {
    engine->InitEngine(4);
    EXPECT_EQ(engine->outputDevice, 4);
    // The probes still ran: the Sound Blaster of the default machine was found.
    EXPECT_EQ(engine->deviceTable[1].port, 0x22C);
    EXPECT_EQ(engine->deviceTable[2].port, 0x378);
}

TEST_F(TimingTest, ModuleResetAppliesMasterVolumeSoFullVolumeGives63) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 8, .volume = 64}).Cell(0, 0, 0, {.sample = 1, .period = 428});
    LoadAndRun(builder);
    for (const auto& channel : engine->channels) EXPECT_EQ(channel.volumeScale, 255);
    RunRows(1);
    // 64 * 255 / 256 is 63.75, which truncates to 63 rather than 64.
    EXPECT_EQ(VoiceOf(0).volume, 63);
}

TEST(PeriodTable, RowsDecreaseStrictlyAndMatchTheKnownEnds) {
    struct End {
        int row;
        std::uint16_t first, last;
    };
    for (End end : {End{0, 856, 113}, End{1, 850, 113}, End{7, 814, 108}, End{8, 907, 120}, End{15, 862, 114}}) {
        EXPECT_EQ(kPeriodTable[std::size_t(end.row) * 36], end.first) << "row " << end.row;
        EXPECT_EQ(kPeriodTable[std::size_t(end.row) * 36 + 35], end.last) << "row " << end.row;
    }
    for (int row = 0; row < 16; ++row) {
        for (int i = 1; i < 36; ++i) {
            // Entries are compared only within a row, hence the start at 1: row 7 ends at 108 and
            // row 8 starts again at 907.
            EXPECT_LT(kPeriodTable[std::size_t(row * 36 + i)], kPeriodTable[std::size_t(row * 36 + i - 1)])
                << "row " << row << " entry " << i;
        }
    }
    // The 16 rows fill indices 0 to 575; whatever follows them must be zero.
    for (std::size_t i = 16 * 36; i < kPeriodTable.size(); ++i) EXPECT_EQ(kPeriodTable[i], 0);
    EXPECT_GE(kPeriodTable.size() - 16 * 36, 15u);
}

TEST(PeriodTable, RowZeroIsTheFullThreeOctaves) {
    const std::uint16_t expected[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                        428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                        214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    for (int i = 0; i < 36; ++i) EXPECT_EQ(kPeriodTable[std::size_t(i)], expected[i]);
}

TEST(VibratoTable, IsTheTruncatedHalfSine) {
    for (int i = 0; i < 32; ++i) {
        // Truncation matters: entry 1 is about 24.99 and must give 24, not 25. The tiny addend
        // keeps entry 16, exactly 255 at the peak, from falling to 254 through rounding error.
        const int expected = int(std::floor(255.0 * std::sin(M_PI * i / 32.0) + 1e-9));
        EXPECT_EQ(engine::kVibratoTable[std::size_t(i)], expected) << "entry " << i;
    }
}

TEST(InvertLoopTable, HoldsTheSixteenSpeeds) {
    const std::uint8_t expected[16] = {0, 5, 6, 7, 8, 10, 11, 13, 16, 19, 22, 26, 32, 43, 64, 128};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(engine::kInvertLoopTable[std::size_t(i)], expected[i]);
}

}  // namespace
}  // namespace korvan_test
