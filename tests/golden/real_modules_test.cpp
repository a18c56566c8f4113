// Every module that Debian's tecnoballz-data installs loads and plays for a
// minute of virtual time through the timer interrupt, exactly as its golden
// files say: the same DAC bytes, and the rows of its golden trace in the
// same order. The one that is not a module at all is read by the signature
// rule and must not make the engine read outside any block.
#include <algorithm>
#include <fstream>

#include "tests/engine/engine_fixture.h"
#include "tests/golden/golden_files.h"
#include "tests/golden/golden_trace.h"

namespace korvan_test {
namespace {

bool HasModuleSignature(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() > 1081 &&
           ((bytes[1080] == 'M' && bytes[1081] == '.') || (bytes[1080] == 'F' && bytes[1081] == 'L'));
}

class RealModuleTest : public EngineFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(RealModuleTest, PlaysAMinuteWithoutFault) {
    std::ifstream in(kModuleDirectory / GetParam(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    engine->InitEngine(engine::Engine::kAutoDevice);
    const engine::LoadError result = Load(bytes);
    if (!HasModuleSignature(bytes)) {
        // Not a 4-channel module (area1-game2.mod is a FastTracker II file):
        // the signature test makes it a 15-sample module, whose "order list"
        // (bytes 472 to 599 of the XM header) names pattern 70. The table
        // holds 64 patterns, so the load is refused with code 3 before any
        // block is allocated.
        EXPECT_EQ(engine->moduleLayout.sampleCount, 15);
        EXPECT_EQ(result, engine::load_error::kPatternMemory);
        EXPECT_EQ(engine->memoryError, 0);
        if (result != engine::load_error::kNone) {
            EXPECT_EQ(engine->moduleLoaded, 0);
            for (auto segment : engine->sampleSegments) EXPECT_EQ(segment, 0);
            for (auto segment : engine->patternSegments) EXPECT_EQ(segment, 0);
            EXPECT_FALSE(engine->StartPlayback());
            return;
        }
    } else {
        ASSERT_EQ(result, engine::load_error::kNone);
        EXPECT_EQ(engine->moduleLayout.sampleCount, 31);
    }
    const std::string goldenSound = ReadGolden(GetParam(), ".sound");
    const std::string goldenTrace = ReadGolden(GetParam(), ".trace");
    ASSERT_FALSE(goldenSound.empty()) << MissingGolden(GetParam(), ".sound");
    ASSERT_FALSE(goldenTrace.empty()) << MissingGolden(GetParam(), ".trace");

    const SoundOfAMinute sound = PlayAMinute(*machine, *engine);
    EXPECT_TRUE(sound.started);
    EXPECT_TRUE(sound.stopped);
    // One DAC byte for every sample interrupt, and the very bytes of the
    // golden minute.
    EXPECT_EQ(sound.dacBytes, sound.sampleInterrupts);
    EXPECT_EQ(SoundLine(sound), goldenSound) << kRegenerate;
    // The interrupt drives the sequencer through the rows the tick-by-tick
    // trace shows, as far as both go (the trace ends with the first pass).
    const std::vector<std::pair<int, int>> traced = RowTicksOfTrace(goldenTrace);
    const std::size_t common = std::min(traced.size(), sound.rows.size());
    ASSERT_GT(common, 0u);
    EXPECT_TRUE(std::equal(traced.begin(), traced.begin() + std::ptrdiff_t(common), sound.rows.begin()))
        << "the rows played through the interrupt leave the golden trace";
    EXPECT_EQ(machine->dos.GetVector(8), machine->bios.TimerHandlerAddress());
}

INSTANTIATE_TEST_SUITE_P(Tecnoballz, RealModuleTest, ::testing::ValuesIn(InstalledModules()), ModuleCaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealModuleTest);

}  // namespace
}  // namespace korvan_test
