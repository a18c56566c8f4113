// The recorder's parts on a bare machine: picture and sound on one clock,
// the sound track against the resampler, sharp scaling, the live queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "decoded_video.h"
#include "host/output/record/recorder.h"
#include "host/output/record/sharp_scale.h"
#include "host/output/record/sound_track.h"
#include "host/output/resampler.h"
#include "tests/support/scratch_directory.h"

namespace record_test {
namespace {

namespace fs = std::filesystem;

constexpr pc::Tick kSecond = pc::kPitHz;
constexpr std::uint32_t kPeriod = 97;

// A machine whose timer runs at the player's mixing rate, in text mode.
struct Bench {
    pc::Machine machine{pc::MachineConfig{}};
    Bench() {
        machine.Out(0x43, 0x36);
        machine.Out(0x40, kPeriod);
        machine.Out(0x40, 0);
    }
    // Fills the text screen with one attribute.
    void Paint(std::uint8_t attribute) {
        for (std::uint16_t cell = 0; cell < 80 * 25; ++cell) {
            machine.Poke8(0xB800, std::uint16_t(cell * 2), 0xDB);
            machine.Poke8(0xB800, std::uint16_t(cell * 2 + 1), attribute);
        }
    }
    // DAC bytes of `value` at the timer's rate over [from, to), the machine
    // running along (its frames reach the recorder).
    void Play(pc::AudioSink& sink, pc::Tick from, pc::Tick to, std::uint8_t value) {
        for (pc::Tick t = from; t < to; t += kPeriod) {
            machine.ElapseUntil(t);
            sink.DacByte(t, value, pc::DacSource::SoundBlaster);
        }
        machine.ElapseUntil(to);
    }
};

// The first frame whose middle pixel is bright, and the first loud sample.
std::size_t FirstBrightFrame(const DecodedVideo& video, std::size_t from) {
    for (std::size_t i = from; i < video.frames.size(); ++i) {
        const host::RgbImage& f = video.frames[i];
        if (f.Pixel(f.width / 2, f.height / 2)[0] > 128) return i;
    }
    return video.frames.size();
}
std::size_t FirstSampleBeyond(const std::vector<float>& sound, std::size_t from, float level) {
    for (std::size_t i = from; i < sound.size(); ++i)
        if (level > 0 ? sound[i] > level : sound[i] < level) return i;
    return sound.size();
}

// The machine's picture and sound on one clock, the sound put `delay` later.
struct SyncCase {
    const char* name;
    int delayMilliseconds;
};
void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

class RecorderSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(RecorderSync, PictureAndSoundChangeTogetherAlsoAfterAPauseInTheSound) {
    const korvan_test::ScratchDirectory scratch("korvan-recorder");
    const fs::path& dir = scratch.Path();
    Bench bench;
    host::RecordSettings settings;
    settings.file = dir / "sync.mkv";
    settings.width = 320;
    settings.height = 240;
    settings.soundDelayMilliseconds = GetParam().delayMilliseconds;
    const double delay = GetParam().delayMilliseconds / 1000.0;
    std::string why;
    auto recorder = host::Recorder::Open(settings, bench.machine, why);
    ASSERT_TRUE(recorder) << why;
    bench.machine.vga.AddFrameObserver([&](pc::Tick) { recorder->Frame(bench.machine); });
    pc::AudioSink& sound = recorder->Sound();

    bench.Paint(0x00);
    bench.Play(sound, kSecond / 10, kSecond, 0x80);
    // At 1 s the screen turns bright and the DAC loud, together.
    bench.Paint(0x0F);
    bench.Play(sound, kSecond, kSecond * 12 / 10, 0xF0);
    // 0.3 s without a byte (the DAC holds), then dark and low together.
    bench.machine.ElapseUntil(kSecond * 15 / 10);
    bench.Paint(0x00);
    bench.Play(sound, kSecond * 15 / 10, kSecond * 2, 0x10);
    recorder->End(bench.machine);
    ASSERT_TRUE(recorder->Finish(why)) << why;

    const DecodedVideo video = DecodeVideo(settings.file, true);
    ASSERT_EQ(video.error, "");
    ASSERT_EQ(video.frames.size(), 140u);
    // As long as the pictures, whatever the delay.
    ASSERT_EQ(video.sound.size(), 96000u);
    const std::size_t brightFrame = FirstBrightFrame(video, 0);
    const std::size_t loudSample = FirstSampleBeyond(video.sound, 0, 0.5f);
    EXPECT_EQ(brightFrame, 70u);
    EXPECT_NEAR(double(loudSample) / 48000.0, double(brightFrame) / 70.0 + delay, 1.0 / 70.0);
    // After the pause: the dark frame and the low sound both at 1.5 s.
    std::size_t darkFrame = brightFrame;
    while (darkFrame < video.frames.size() && video.frames[darkFrame].Pixel(160, 120)[0] > 128) ++darkFrame;
    const std::size_t lowSample = FirstSampleBeyond(video.sound, loudSample, -0.5f);
    EXPECT_EQ(darkFrame, 105u);
    EXPECT_NEAR(double(lowSample) / 48000.0, double(darkFrame) / 70.0 + delay, 1.0 / 70.0);
}

INSTANTIATE_TEST_SUITE_P(Delays, RecorderSync,
                         ::testing::Values(SyncCase{"OnTheMachinesClock", 0},
                                           SyncCase{"ThePlayersDelay", host::kShowSoundDelayMilliseconds}),
                         [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

// The end: the last picture held, the sound as long as the pictures and
// faded from the DAC's held level to silence, never a step.
TEST(RecorderEnd, HoldsTheLastPictureAndFadesTheHeldSound) {
    const korvan_test::ScratchDirectory scratch("korvan-recorder");
    Bench bench;
    host::RecordSettings settings;
    settings.file = scratch.Path() / "end.mkv";
    settings.width = 320;
    settings.height = 240;
    std::string why;
    auto recorder = host::Recorder::Open(settings, bench.machine, why);
    ASSERT_TRUE(recorder) << why;
    bench.machine.vga.AddFrameObserver([&](pc::Tick) { recorder->Frame(bench.machine); });
    bench.Paint(0x00);
    bench.Play(recorder->Sound(), kSecond / 10, kSecond / 2, 0x80);
    // The last picture is bright, the DAC left at a high level.
    bench.Paint(0x0F);
    bench.Play(recorder->Sound(), kSecond / 2, kSecond, 0xC0);
    recorder->End(bench.machine, 35);
    ASSERT_TRUE(recorder->Finish(why)) << why;
    EXPECT_NE(recorder->Summary().find(": 0:01.5, 105 frames"), std::string::npos) << recorder->Summary();

    const DecodedVideo video = DecodeVideo(settings.file, true);
    ASSERT_EQ(video.error, "");
    ASSERT_EQ(video.frames.size(), 105u);
    for (std::size_t i = 0; i < video.pts.size(); ++i) ASSERT_EQ(video.pts[i], std::int64_t(i));
    for (std::size_t i = 69; i < 105; ++i) EXPECT_TRUE(video.frames[i] == video.frames[69]) << "frame " << i;
    ASSERT_EQ(video.sound.size(), 105u * 48000 / 70);
    // The held level goes on through the hold, then falls to silence over
    // the last 50 ms in steps far smaller than a click.
    const std::size_t fade = 48000 * host::kEndFadeMilliseconds / 1000;
    const std::size_t fadeStart = video.sound.size() - fade;
    EXPECT_GT(video.sound[fadeStart - 1], 0.4f);
    EXPECT_NEAR(video.sound.back(), 0.0f, 1.0f / 32768);
    float steepest = 0;
    for (std::size_t i = fadeStart; i < video.sound.size(); ++i)
        steepest = std::max(steepest, std::abs(video.sound[i] - video.sound[i - 1]));
    EXPECT_LT(steepest, 0.001f);
}

// Live, the machine never waits for the encoder: pictures it cannot take
// in time are dropped, the sound is whole.
TEST(RecorderLive, DropsPicturesNeverSoundWhenTheEncoderFallsBehind) {
    const korvan_test::ScratchDirectory scratch("korvan-recorder");
    const fs::path& dir = scratch.Path();
    Bench bench;
    host::RecordSettings settings;
    settings.file = dir / "live.mp4";
    settings.live = true;
    settings.programName = "recorder_test";
    std::string why;
    auto recorder = host::Recorder::Open(settings, bench.machine, why);
    ASSERT_TRUE(recorder) << why;
    bench.machine.vga.AddFrameObserver([&](pc::Tick) { recorder->Frame(bench.machine); });
    // Three seconds of machine time in far less than three of ours.
    for (int second = 0; second < 3; ++second) {
        bench.Paint(std::uint8_t(second % 2 ? 0x0F : 0x1E));
        bench.Play(recorder->Sound(), kSecond * second, kSecond * (second + 1), std::uint8_t(0x40 + 0x40 * second));
    }
    recorder->End(bench.machine);
    ASSERT_TRUE(recorder->Finish(why)) << why;
    EXPECT_GT(recorder->FramesDropped(), 0u);
    EXPECT_EQ(recorder->FramesEncoded() + recorder->FramesDropped(), 210u);

    const DecodedVideo video = DecodeVideo(settings.file, false);
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.frameCount, recorder->FramesEncoded());
    EXPECT_GE(video.sound.size(), 3u * 48000 - 1024);
}

// The track is the resampler's output of the bytes, after exact silence for
// the time before the first byte, and it always ends at the run's end.
TEST(SoundTrack, IsTheResampledBytesAfterTheSilenceBeforeThem) {
    const pc::Tick start = 1000;
    const pc::Tick first = start + kSecond / 4;
    host::SoundTrack track(start, 48000, [] { return kPeriod; });
    std::vector<std::uint8_t> bytes;
    std::vector<float> got;
    for (int i = 0; i < 12000; ++i) {
        const auto value = std::uint8_t(128 + 100 * std::sin(i * 0.05));
        bytes.push_back(value);
        track.DacByte(first + pc::Tick(i) * kPeriod, value, pc::DacSource::SoundBlaster);
        if (i % 500 == 0) track.Take(first + pc::Tick(i) * kPeriod, got);
    }
    const pc::Tick end = first + 12000 * kPeriod;
    track.Finish(end, got);

    host::Resampler resampler(host::ExactRateOfPeriod(kPeriod), 48000);
    std::vector<float> expected(std::size_t(track.SamplesUntil(first)), 0.0f);
    resampler.Process(std::span<const std::uint8_t>(bytes), expected);
    resampler.Flush(expected);
    ASSERT_EQ(got.size(), track.SamplesUntil(end));
    // Streaming and one pass give the same samples (to the last few, where
    // the one-pass flush and the track's end differ by a sample at most).
    ASSERT_GE(expected.size() + 1, got.size());
    for (std::size_t i = 0; i + 1 < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "sample " << i;
}

struct EndCase {
    const char* name;
    pc::Tick firstByte;  // kNever: no byte at all
    pc::Tick lastByte;
    pc::Tick end;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class SoundTrackEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(SoundTrackEnd, HoldsExactlyTheSamplesOfTheRun) {
    const EndCase& c = GetParam();
    host::SoundTrack track(0, 48000, [] { return kPeriod; });
    std::vector<float> out;
    if (c.firstByte != pc::kNever) {
        for (pc::Tick t = c.firstByte; t < c.lastByte; t += kPeriod) track.DacByte(t, 200, pc::DacSource::Parallel);
    }
    track.Take(c.end / 2, out);
    track.Finish(c.end, out);
    EXPECT_EQ(out.size(), c.end * 48000 / pc::kPitHz);
}

INSTANTIATE_TEST_SUITE_P(Runs, SoundTrackEnd,
                         ::testing::Values(EndCase{"SilentRun", pc::kNever, 0, 3 * kSecond},
                                           EndCase{"SoundToTheEnd", kSecond / 10, 2 * kSecond, 2 * kSecond},
                                           EndCase{"SoundStopsEarly", kSecond / 10, kSecond / 2, 3 * kSecond},
                                           EndCase{"EndsInTheMiddleOfASample", kSecond / 10, kSecond, kSecond + 7}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// Before any DAC byte the speaker is the sound.
TEST(SoundTrack, RendersTheSpeakerWhileNoDacSpeaks) {
    host::SoundTrack track(0, 48000, [] { return kPeriod; });
    pc::SpeakerState on;
    on.gate = on.data = true;
    on.mode = 3;
    on.count = 1193;  // 1 kHz
    on.counting = true;
    track.SpeakerChanged(kSecond / 10, on);
    std::vector<float> out;
    track.Finish(kSecond / 2, out);
    ASSERT_EQ(out.size(), 24000u);
    float loudest = 0;
    for (std::size_t i = 0; i < 4800; ++i) loudest = std::max(loudest, std::abs(out[i]));
    EXPECT_EQ(loudest, 0.0f);
    loudest = 0;
    for (std::size_t i = 12000; i < 24000; ++i) loudest = std::max(loudest, std::abs(out[i]));
    EXPECT_GT(loudest, 0.2f);
}

struct ScaleCase {
    const char* name;
    int pictureWidth, pictureHeight, width, height;
    int left, top, areaWidth, areaHeight;  // where the picture goes
};
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class SharpScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(SharpScale, ShowsEveryPixelWholeInsideBlackBars) {
    const ScaleCase& c = GetParam();
    std::vector<std::uint8_t> picture(std::size_t(c.pictureWidth) * c.pictureHeight);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = std::uint8_t(i * 7919 % 251 + 1);
    host::SharpScaler scaler;
    scaler.Prepare(c.pictureWidth, c.pictureHeight, c.width, c.height);
    const auto area = host::SharpScaler::PictureArea(c.width, c.height);
    EXPECT_EQ(area.left, c.left);
    EXPECT_EQ(area.top, c.top);
    EXPECT_EQ(area.width, c.areaWidth);
    EXPECT_EQ(area.height, c.areaHeight);
    // The full plane read back at its pixels' centres: outside the area the
    // bars' value, inside the picture's pixel under that centre.
    std::vector<std::uint8_t> plane(std::size_t(c.width) * c.height, 0xEE);
    scaler.ScalePlane(picture.data(), plane.data(), c.width, std::uint8_t{0});
    auto expected = [&](int x, int y) -> unsigned {
        const bool in = x >= area.left && x < area.left + area.width && y >= area.top && y < area.top + area.height;
        if (!in) return 0;
        return picture[std::size_t(host::SharpSource(y - area.top, area.height, c.pictureHeight)) * c.pictureWidth +
                       std::size_t(host::SharpSource(x - area.left, area.width, c.pictureWidth))];
    };
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(plane[std::size_t(y) * c.width + x], expected(x, y)) << x << "," << y;
    // A 4:2:0 half plane: the rounded mean of each 2 x 2 block.
    const int halfWidth = c.width / 2, halfHeight = c.height / 2;
    std::vector<std::uint8_t> half(std::size_t(halfWidth) * halfHeight, 0xEE);
    scaler.ScaleHalfPlane(picture.data(), half.data(), halfWidth, 0);
    for (int y = 0; y < halfHeight; ++y)
        for (int x = 0; x < halfWidth; ++x) {
            const unsigned sum = expected(2 * x, 2 * y) + expected(2 * x + 1, 2 * y) + expected(2 * x, 2 * y + 1) +
                                 expected(2 * x + 1, 2 * y + 1);
            ASSERT_EQ(half[std::size_t(y) * halfWidth + x], (sum + 2) / 4) << x << "," << y;
        }
    // Every picture pixel shows in the full plane.
    std::vector<bool> seen(picture.size(), false);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            seen[std::size_t(host::SharpSource(y, area.height, c.pictureHeight)) * c.pictureWidth +
                 std::size_t(host::SharpSource(x, area.width, c.pictureWidth))] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
    // Each picture pixel covers a whole number of output pixels, all alike.
    int widest = 0, narrowest = c.width;
    for (int x = 0, run = 1; x + 1 < area.width; ++x, ++run) {
        if (host::SharpSource(x + 1, area.width, c.pictureWidth) != host::SharpSource(x, area.width, c.pictureWidth)) {
            widest = std::max(widest, run);
            narrowest = std::min(narrowest, run);
            run = 0;
        }
    }
    EXPECT_LE(widest - narrowest, 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SharpScale,
                         ::testing::Values(ScaleCase{"GraphicsAtDefault", 320, 200, 1440, 1080, 0, 0, 1440, 1080},
                                           ScaleCase{"TextAtDefault", 720, 400, 1440, 1080, 0, 0, 1440, 1080},
                                           ScaleCase{"GraphicsWide", 320, 200, 1920, 1080, 240, 0, 1440, 1080},
                                           ScaleCase{"TextTall", 720, 400, 800, 800, 0, 100, 800, 600}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace record_test
