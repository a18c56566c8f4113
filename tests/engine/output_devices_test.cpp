// Device probes on differently equipped machines, the console line, and how
// each device receives its samples.
#include "tests/engine/engine_fixture.h"
#include "tests/support/audio_capture.h"

namespace korvan_test {
namespace {

// Builds machines with different sound hardware and follows the engine from probe to output. The
// parameter's ports go into the machine through Config; InitEngine then fills the device table and
// picks an entry, and StartPlayback turns that entry into the port to write. The delivery tests go
// on to play a square wave into a capturing sink and look at what arrived, as DAC bytes or as
// timer counts for the speaker. StartPlayback refuses to run without a module, so even the probe
// test loads an empty song first.
struct DeviceCase {
    const char* name;
    // The base port, or nullopt for a machine without the card.
    std::optional<std::uint16_t> soundBlaster;
    // One entry per LPT slot in order; 0 leaves a gap, so {0, 0x278} is a machine with LPT2 alone.
    std::vector<std::uint16_t> lpts;
    // Index into the device table: 0 is the speaker, 1 the Sound Blaster, and 2 onwards the LPT
    // slots, so LPT2 is 3.
    engine::OutputDevice device;
    // The card's base plus 0x0C for a Sound Blaster, the LPT base itself for a parallel DAC, and 0
    // for the speaker.
    std::uint16_t outputPort;
    std::string console;  // first line of the text screen
};
void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class DeviceProbeTest : public EngineFixture, public ::testing::WithParamInterface<DeviceCase> {
protected:
    pc::MachineConfig Config() const override {
        pc::MachineConfig config;
        config.soundBlasterBase = GetParam().soundBlaster;
        config.lptBases = GetParam().lpts;
        return config;
    }
};

TEST_P(DeviceProbeTest, ChoosesTheDeviceAndAnnouncesOnlyASoundBlaster) {
    const DeviceCase& c = GetParam();
    engine->InitEngine(engine::Engine::kAutoDevice);
    EXPECT_EQ(engine->outputDevice, c.device);
    EXPECT_EQ(ConsoleLine(0), c.console);
    EXPECT_EQ(ConsoleLine(1), "");
    for (std::size_t slot = 0; slot < 4; ++slot) {
        // Slots past the end of the case's list must read 0, as the gaps do, whichever device was
        // chosen.
        const std::uint16_t expected = slot < c.lpts.size() ? c.lpts[slot] : 0;
        EXPECT_EQ(engine->deviceTable[slot + 2].port, expected) << "slot " << slot;
        EXPECT_EQ(engine->deviceTable[slot + 2].kind, engine::kKindParallelDac);
    }
    EXPECT_EQ(engine->deviceTable[0].port, 0);
    ModuleBuilder builder;
    ASSERT_EQ(Load(builder.Build()), engine::load_error::kNone);
    ASSERT_TRUE(engine->StartPlayback());
    EXPECT_EQ(engine->outputPort, c.outputPort);
    engine->StopPlayback();
}

const std::string kLine220 = "\xFE SoundBlaster Detected on port 220h";

// The Sound Blaster is preferred to a parallel port, and among parallel ports the first slot with
// a port wins. A card at 0x280 goes unnoticed, and the machine falls back to the speaker.
INSTANTIATE_TEST_SUITE_P(
    Machines, DeviceProbeTest,
    ::testing::Values(DeviceCase{"SoundBlaster220AndLpt1", 0x220, {0x378}, 1, 0x22C, kLine220},
                      DeviceCase{"OnlyLpt2", std::nullopt, {0, 0x278}, 3, 0x278, ""},
                      DeviceCase{"Lpt1AndLpt3", std::nullopt, {0x3BC, 0, 0x278}, 2, 0x3BC, ""},
                      DeviceCase{"Nothing", std::nullopt, {}, 0, 0, ""},
                      DeviceCase{"SoundBlaster280IsNotFound", 0x280, {}, 0, 0, ""},
                      DeviceCase{"SoundBlaster210", 0x210, {}, 1, 0x21C, "\xFE SoundBlaster Detected on port 210h"},
                      DeviceCase{
                          "SoundBlaster260", 0x260, {0x378}, 1, 0x26C, "\xFE SoundBlaster Detected on port 260h"}),
    [](const auto& info) { return std::string(info.param.name); });

// The text in the image carries a placeholder digit: the middle 0 of 200h is the one that becomes
// 1, 2 or 6 in the lines above. The dollar sign must stay last, as the DOS print function stops
// there.
TEST(SoundBlasterMessage, IsTheDollarStringOfTheDataImage) {
    const auto image = engine::Engine::EngineDataImage();
    ASSERT_EQ(image.size(), engine::Engine::kDataParagraphs * 16u);
    const std::string text(image.begin(), image.begin() + 39);
    EXPECT_EQ(text, "\xFE SoundBlaster Detected on port 200h\r\n$");
    EXPECT_EQ(image[engine::Engine::kMessageDigitOffset], '0');
}

class SpeakerOnTheProbe : public EngineFixture {};

TEST_F(SpeakerOnTheProbe, SoundBlasterSpeakerIsSwitchedOn) {
    ASSERT_NE(machine->GetSoundBlaster(), nullptr);
    EXPECT_FALSE(machine->GetSoundBlaster()->SpeakerOn());
    engine->InitEngine(engine::Engine::kAutoDevice);
    EXPECT_TRUE(machine->GetSoundBlaster()->SpeakerOn());
}

struct DeliveryCase {
    const char* name;
    std::optional<std::uint16_t> soundBlaster;
    std::vector<std::uint16_t> lpts;
};
void PrintTo(const DeliveryCase& c, std::ostream* out) { *out << c.name; }

class DeliveryTest : public EngineFixture, public ::testing::WithParamInterface<DeliveryCase> {
protected:
    pc::MachineConfig Config() const override {
        pc::MachineConfig config;
        config.soundBlasterBase = GetParam().soundBlaster;
        config.lptBases = GetParam().lpts;
        return config;
    }
    // A loud looping square wave on voice 1.
    void PlaySquare(pc::Tick ticks) {
        machine->SetAudioSink(&sink);
        std::vector<std::uint8_t> data(200);
        // Ten bytes high and ten low. 200 bytes hold ten whole cycles, so the loop joins without a
        // step out of place. At volume 64 the two levels mix to 0x9F and 0x60.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = i % 20 < 10 ? 0x7F : 0x80;
        ModuleBuilder builder;
        builder.Sample(1, {.length = 100, .volume = 64, .loopStart = 0, .loopLength = 100, .data = data})
            .Cell(0, 0, 0, {.sample = 1, .period = 214});
        engine->InitEngine(engine::Engine::kAutoDevice);
        ASSERT_EQ(Load(builder.Build()), engine::load_error::kNone);
        ASSERT_TRUE(engine->StartPlayback());
        machine->Elapse(ticks);
        engine->StopPlayback();
        machine->SetAudioSink(nullptr);
    }
    AudioCapture sink;
};

TEST_P(DeliveryTest, EverySampleReachesTheDevice) {
    PlaySquare(pc::kPitHz / 2);
    // About 6150 in half a virtual second, one for each 97 timer ticks. The tolerance of 2 below
    // covers the edges of the run.
    const std::size_t interrupts = pc::kPitHz / 2 / 97;
    if (GetParam().soundBlaster || !GetParam().lpts.empty()) {
        ASSERT_NEAR(double(sink.dac.size()), double(interrupts), 2.0);
        EXPECT_EQ(sink.dac.front().source,
                  GetParam().soundBlaster ? pc::DacSource::SoundBlaster : pc::DacSource::Parallel);
        // Silence until row 0 comes (six ticks), then the square's two levels.
        EXPECT_EQ(sink.dac.front().value, 0x80);
        const std::vector<std::uint8_t> bytes = sink.DacValues();
        EXPECT_NE(std::count(bytes.begin(), bytes.end(), 0x9F), 0);
        EXPECT_NE(std::count(bytes.begin(), bytes.end(), 0x60), 0);
    } else {
        // Speaker output reaches the sink as state changes in its speaker list, not as DAC bytes.
        EXPECT_TRUE(sink.dac.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, DeliveryTest,
                         ::testing::Values(DeliveryCase{"SoundBlaster", 0x220, {}},
                                           DeliveryCase{"ParallelDac", std::nullopt, {0x378}},
                                           DeliveryCase{"Speaker", std::nullopt, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fixture of its own, so that the count checks can be instantiated for the machine without a DAC
// alone.
class SpeakerTest : public DeliveryTest {};

TEST_P(SpeakerTest, NoDacDrivesTheSpeakerOneCountPerSample) {
    PlaySquare(pc::kPitHz / 2);
    // Each sample loads a count into channel 2: low for `count` ticks of the
    // 97-tick period, so the level is the pulse width.
    std::vector<std::uint32_t> counts;
    for (const auto& [time, state] : sink.speaker) {
        // Keeps the moments when a count is running in mode 0 with the speaker open; the other
        // state changes carry no sample.
        if (state.gate && state.data && state.mode == 0 && state.counting) counts.push_back(state.count);
    }
    // Stops here if little was captured, as the range checks below would pass on an empty list.
    ASSERT_GT(counts.size(), 1000u);
    EXPECT_NE(std::count(counts.begin(), counts.end(), ((0x80 ^ 0xFF) * 97 >> 8) + 1), 0);  // silence: 48 + 1
    // The sample is inverted before scaling, so a higher level gives a shorter count: 0x9F becomes
    // 96 x 97 / 256 = 36, plus 1 is 37, and 0x60 becomes 60 + 1 = 61.
    EXPECT_NE(std::count(counts.begin(), counts.end(), ((0x9F ^ 0xFF) * 97 >> 8) + 1), 0);
    EXPECT_NE(std::count(counts.begin(), counts.end(), ((0x60 ^ 0xFF) * 97 >> 8) + 1), 0);
    for (std::uint32_t count : counts) {
        // The added 1 matters for sample 0xFF, which scales to 0: the timer takes a count of 0 as
        // 65536. At the other end, sample 0x00 gives 96 + 1 = 97, the full period.
        EXPECT_GE(count, 1u);
        EXPECT_LE(count, 97u);
    }
}

INSTANTIATE_TEST_SUITE_P(NoDac, SpeakerTest, ::testing::Values(DeliveryCase{"Speaker", std::nullopt, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan_test
