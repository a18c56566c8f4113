// --start: the sound files hear the run from a moment of the song on, on a
// clock that starts there.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/run/start_gate.h"

namespace {

// Stands in for the sound file and keeps what reaches it in order of arrival, each entry with the
// time it was given, so a test can check both what passed the gate and when.
struct Heard : pc::AudioSink {
    std::vector<std::pair<pc::Tick, std::uint8_t>> bytes;
    std::vector<std::pair<pc::Tick, pc::SpeakerState>> speaker;
    void DacByte(pc::Tick time, std::uint8_t value, pc::DacSource) override { bytes.emplace_back(time, value); }
    void SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) override { speaker.emplace_back(time, state); }
};

// The moment is the song's start plus 1000 ticks and is known only once the song has begun, so the
// gate must go on asking for it. With the start at 500 it is 1500: the byte at 1499 is dropped,
// 1500 is heard at 0 and 1600 at 100.
TEST(StartGate, DropsTheSoundBeforeTheMomentAndShiftsTheRest) {
    Heard heard;
    std::optional<pc::Tick> songStart;
    host::StartGate gate(&heard, [&]() -> std::optional<pc::Tick> {
        if (!songStart) return std::nullopt;
        return *songStart + 1000;
    });
    gate.DacByte(10, 1, pc::DacSource::SoundBlaster);  // before the song: the moment is not known yet
    songStart = 500;
    gate.DacByte(1499, 2, pc::DacSource::SoundBlaster);
    gate.DacByte(1500, 3, pc::DacSource::SoundBlaster);
    gate.DacByte(1600, 4, pc::DacSource::SoundBlaster);
    ASSERT_EQ(heard.bytes.size(), 2u);
    EXPECT_EQ(heard.bytes[0], (std::pair<pc::Tick, std::uint8_t>{0, 3}));
    EXPECT_EQ(heard.bytes[1], (std::pair<pc::Tick, std::uint8_t>{100, 4}));
    EXPECT_EQ(gate.Shifted(2500), 1000u);
    // A time before the moment gives 0: 1200 lies 300 ticks short of 1500.
    EXPECT_EQ(gate.Shifted(1200), 0u);
}

TEST(StartGate, TheSpeakerAsItStoodAtTheMomentIsHeardFromZero) {
    Heard heard;
    host::StartGate gate(&heard, [] { return std::optional<pc::Tick>(1000); });
    pc::SpeakerState on;
    on.gate = on.data = true;
    on.count = 100;
    on.loadTime = 400;
    on.counting = true;
    gate.SpeakerChanged(400, on);
    EXPECT_TRUE(heard.speaker.empty());
    // The held state comes out with the first sound past the moment, but at time 0, not 200. Its
    // load time of 400 lies before the moment, so it becomes 0 too.
    gate.DacByte(1200, 9, pc::DacSource::Parallel);
    ASSERT_EQ(heard.speaker.size(), 1u);
    EXPECT_EQ(heard.speaker[0].first, 0u);
    EXPECT_TRUE(heard.speaker[0].second.gate);
    EXPECT_EQ(heard.speaker[0].second.loadTime, 0u);
    ASSERT_EQ(heard.bytes.size(), 1u);
    EXPECT_EQ(heard.bytes[0].first, 200u);
}

}  // namespace
