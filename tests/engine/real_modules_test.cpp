// Every module that Debian's tecnoballz-data installs loads and plays for a
// minute of virtual time; the one that is not a module at all is read by
// the signature rule and must not make the engine read outside any block.
#include <algorithm>
#include <fstream>
#include <set>

#include "tests/engine/engine_fixture.h"

namespace korvan_test {
namespace {

bool HasModuleSignature(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() > 1081 && ((bytes[1080] == 'M' && bytes[1081] == '.') || (bytes[1080] == 'F' && bytes[1081] == 'L'));
}

class CaptureBytes : public pc::AudioSink {
public:
    void DacByte(pc::Tick, std::uint8_t value, pc::DacSource) override {
        ++count;
        values.insert(value);
    }
    void SpeakerChanged(pc::Tick, const pc::SpeakerState&) override {}
    std::uint64_t count = 0;
    std::set<std::uint8_t> values;
};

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
    CaptureBytes sink;
    machine->SetAudioSink(&sink);
    RowRecorder recorder;
    engine->SetRowObserver(&recorder);
    ASSERT_TRUE(engine->StartPlayback());
    machine->Elapse(60 * pc::kPitHz);
    EXPECT_TRUE(engine->StopPlayback());
    machine->SetAudioSink(nullptr);
    engine->SetRowObserver(nullptr);
    EXPECT_NEAR(double(sink.count), 60.0 * 1193182 / 97, 10.0);
    // A minute at 50 ticks a second covers hundreds of rows and real sound.
    EXPECT_GT(recorder.rows.size(), 100u);
    if (HasModuleSignature(bytes)) {
        EXPECT_GT(sink.values.size(), 50u);
    }
    EXPECT_EQ(machine->dos.GetVector(8), machine->bios.TimerHandlerAddress());
}

INSTANTIATE_TEST_SUITE_P(Tecnoballz, RealModuleTest, ::testing::ValuesIn(InstalledModules()),
                         [](const auto& info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealModuleTest);

}  // namespace
}  // namespace korvan_test
