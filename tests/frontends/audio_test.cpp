// The window's sound: zero-order hold from virtual time stamps at the device
// rate, and the SDL device path through the dummy driver at 44100 and 48000 Hz.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <vector>

#include "host/frontends/sdl_audio.h"
#include "pc/pit.h"

namespace {

using host::ZeroOrderHoldRenderer;

class RendererRates : public ::testing::TestWithParam<int> {};

TEST_P(RendererRates, OneVirtualSecondIsExactlyRateSamplesAndNoDrift) {
    ZeroOrderHoldRenderer renderer(GetParam());
    std::vector<float> out;
    // Rendered in uneven steps, as frames and interrupts would.
    for (pc::Tick t = 0; t <= pc::kPitHz; t += 17045) renderer.RenderUntil(t, out);
    renderer.RenderUntil(pc::kPitHz, out);
    EXPECT_EQ(out.size(), std::size_t(GetParam()));
    renderer.RenderUntil(60 * pc::kPitHz, out);
    EXPECT_EQ(out.size(), std::size_t(GetParam()) * 60);
    EXPECT_EQ(renderer.SampleStart(std::uint64_t(GetParam())), pc::kPitHz);
}

TEST_P(RendererRates, HeldDacValueIsTheAreaMeanOverEachSample) {
    const int rate = GetParam();
    ZeroOrderHoldRenderer renderer(rate);
    // Silence (80h) until the middle of sample 10, then full positive.
    const pc::Tick start10 = renderer.SampleStart(10);
    const pc::Tick end10 = renderer.SampleStart(11);
    const pc::Tick middle = start10 + (end10 - start10) / 2;
    renderer.DacByte(middle, 0xFF, pc::DacSource::SoundBlaster);
    std::vector<float> out;
    renderer.RenderUntil(renderer.SampleStart(20), out);
    ASSERT_EQ(out.size(), 20u);
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(out[i], 0.0f) << i;
    const double full = 127.0 / 128.0;
    const double expected = full * double(end10 - middle) / double(end10 - start10);
    EXPECT_NEAR(out[10], expected, 1e-6);
    for (int i = 11; i < 20; ++i) EXPECT_NEAR(out[i], full, 1e-6) << i;
}

TEST_P(RendererRates, A12219HzDacKeepsItsValuesInOrder) {
    // The player's DAC rate: one byte every 97 ticks, ramp up.
    const int rate = GetParam();
    ZeroOrderHoldRenderer renderer(rate);
    for (int i = 0; i < 256; ++i) renderer.DacByte(pc::Tick(i) * 97, std::uint8_t(i), pc::DacSource::Parallel);
    std::vector<float> out;
    renderer.RenderUntil(256 * 97, out);
    ASSERT_GT(out.size(), 70u);
    EXPECT_NEAR(out.front(), -1.0, 0.05);
    EXPECT_NEAR(out.back(), 127.0 / 128.0, 0.05);
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_GE(out[i], out[i - 1]) << i;
}

TEST_P(RendererRates, SpeakerSquareWaveHasTheTimersFrequency) {
    const int rate = GetParam();
    ZeroOrderHoldRenderer renderer(rate);
    pc::SpeakerState state;
    state.gate = true;
    state.data = true;
    state.mode = 3;
    state.count = 1193;  // about 1000 Hz
    state.loadTime = 0;
    state.counting = true;
    renderer.SpeakerChanged(0, state);
    std::vector<float> out;
    renderer.RenderUntil(pc::kPitHz, out);  // one second
    int rises = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out[i - 1] < 0.0f && out[i] >= 0.0f) ++rises;
    EXPECT_NEAR(rises, 1000, 2);
    // Settled (the high-pass needs a few tenths of a second), the wave swings
    // the full speaker level either side, within the droop of a 10 Hz high-pass.
    const auto settled = out.begin() + std::ptrdiff_t(out.size() / 2);
    EXPECT_NEAR(*std::max_element(settled, out.end()), ZeroOrderHoldRenderer::kSpeakerLevel, 0.02);
    EXPECT_NEAR(*std::min_element(settled, out.end()), -ZeroOrderHoldRenderer::kSpeakerLevel, 0.02);

    // Data bit off: the cone comes to rest and stays silent.
    pc::SpeakerState off = state;
    off.data = false;
    renderer.SpeakerChanged(pc::kPitHz, off);
    out.clear();
    renderer.RenderUntil(2 * pc::kPitHz, out);
    for (std::size_t i = out.size() / 2; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.0f, 1e-4) << i;
}

// The player leaves the speaker switched on but idle (gate and data set,
// timer 2 in mode 0 with no count) while the Sound Blaster plays: a held
// cone makes no sound, so once settled the output is the DAC alone and its
// quiet end is never clipped.
TEST_P(RendererRates, AHeldSpeakerAddsNothingToTheDac) {
    const int rate = GetParam();
    ZeroOrderHoldRenderer renderer(rate);
    pc::SpeakerState held;
    held.gate = true;
    held.data = true;
    held.mode = 0;
    held.counting = false;
    held.outputWhenIdle = false;  // mode 0 before a count: output low
    renderer.SpeakerChanged(0, held);
    std::vector<float> out;
    renderer.RenderUntil(pc::kPitHz / 2, out);
    renderer.DacByte(pc::kPitHz / 2, 0x40, pc::DacSource::SoundBlaster);  // a quarter of the way up
    out.clear();
    renderer.RenderUntil(pc::kPitHz, out);
    ASSERT_GT(out.size(), 10u);
    for (std::size_t i = 2; i < out.size(); ++i) ASSERT_NEAR(out[i], -0.5f, 1e-3) << i;
}

INSTANTIATE_TEST_SUITE_P(DeviceRates, RendererRates, ::testing::Values(44100, 48000, 22050, 12219));

TEST(Renderer, StampsFromBeforeTheRenderedSoundApplyFromNow) {
    ZeroOrderHoldRenderer renderer(48000);
    std::vector<float> out;
    renderer.RenderUntil(10000, out);
    const std::size_t rendered = out.size();
    renderer.DacByte(5, 0x00, pc::DacSource::SoundBlaster);  // late
    renderer.RenderUntil(20000, out);
    ASSERT_GT(out.size(), rendered);
    EXPECT_NEAR(out[rendered], -1.0, 1e-6);
    for (std::size_t i = 0; i < rendered; ++i) EXPECT_EQ(out[i], 0.0f);
}

TEST(Renderer, TwoDacsAddAndClip) {
    ZeroOrderHoldRenderer renderer(44100);
    renderer.DacByte(0, 0xFF, pc::DacSource::SoundBlaster);
    renderer.DacByte(0, 0xFF, pc::DacSource::Parallel);
    std::vector<float> out;
    renderer.RenderUntil(1000, out);
    ASSERT_FALSE(out.empty());
    for (float sample : out) EXPECT_EQ(sample, 1.0f);
}

// --- through SDL's dummy driver -------------------------------------------

class DeviceRates : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_P(DeviceRates, QueuesConvertedSoundAndKeepsTheQueueAtTheLatency) {
    host::HostOptions options;
    // A latency well above a scheduler's hiccup on a loaded machine: the
    // queue must never run dry, and the test must not fail because the host
    // was busy elsewhere for a few tens of milliseconds.
    options.latencyMs = 200;
    host::AudioRequest request;
    request.rate = GetParam();
    host::SdlAudio audio(options, "frontends_test", request);
    ASSERT_TRUE(audio.HasDevice());
    const SDL_AudioSpec& obtained = audio.Obtained();
    EXPECT_EQ(obtained.freq, GetParam());
    const std::uint32_t frameBytes = std::uint32_t(SDL_AUDIO_BITSIZE(obtained.format) / 8) * obtained.channels;
    const std::uint32_t target =
        std::uint32_t(std::uint64_t(frameBytes) * std::uint64_t(obtained.freq) * options.latencyMs / 1000);

    // Half a virtual second of a 12219 Hz DAC, paced frame by frame.
    constexpr std::uint64_t kFrames = 36;
    pc::Tick now = 0;
    std::uint8_t value = 0;
    for (std::uint64_t frame = 1; frame <= kFrames; ++frame) {
        const pc::Tick end = frame * pc::kPitHz / 70;
        for (; now < end; now += 97) audio.DacByte(now, value += 7, pc::DacSource::SoundBlaster);
        audio.Pace(end);
        if (frame <= 2) {
            EXPECT_FALSE(audio.Playing()) << "started before the queue held the latency";
        }
        if (audio.Playing()) {
            // Never more than the latency ahead, never dry.
            const std::uint32_t queued = audio.QueuedAtLastPace();
            EXPECT_LE(queued, target) << "frame " << frame;
            EXPECT_GT(queued, 0u) << "frame " << frame;
        }
    }
    EXPECT_TRUE(audio.Playing());
    const std::uint64_t expectedSamples = kFrames * pc::kPitHz / 70 * std::uint64_t(GetParam()) / pc::kPitHz;
    EXPECT_NEAR(double(audio.SamplesRendered()), double(expectedSamples), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Dummy, DeviceRates, ::testing::Values(44100, 48000));

TEST(SdlAudioWithoutDevice, SaysSoOnceAndRunsOnTheWallClock) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    host::HostOptions options;
    options.audioDevice = "no such device here";
    ::testing::internal::CaptureStderr();
    host::SdlAudio audio(options, "frontends_test");
    audio.Pace(0);
    audio.DacByte(10, 0x20, pc::DacSource::Parallel);
    audio.Pace(pc::kPitHz / 70);
    audio.Pace(2 * pc::kPitHz / 70);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(audio.HasDevice());
    EXPECT_NE(said.find("no sound"), std::string::npos) << said;
    EXPECT_NE(said.find("no such device here"), std::string::npos) << said;
    EXPECT_EQ(said.find("no sound"), said.rfind("no sound"));
    EXPECT_EQ(audio.SamplesRendered(), 0u);
}

}  // namespace
