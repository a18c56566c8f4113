/*
 * Checks the recorder that turns a run's sound into an 8-bit mono WAV, from the rate and header
 * helpers up to whole files read back. A recorder is opened, fed DAC bytes or speaker changes in
 * time order, and finished with the end time, after which the file is compared. DAC bytes must
 * come back unchanged at the timer's rate, while a run with speaker changes alone is rendered at a
 * fixed rate. The last test holds the streamed speaker file against one render of everything, and
 * that render against a slow tick-by-tick calculation.
 */
#include "host/output/wav_writer.h"

#include <gtest/gtest.h>

#include "pc/pit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace host {
namespace {

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id keeps test processes running side by side from writing the same file. A test
// removes its file at its end, so one stopped by a failed assertion leaves it behind.
std::filesystem::path TempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("korvan_host_test_" + std::to_string(::getpid()) + "_" + name);
}

TEST(Wav, RateOfTheTimer) {
    // The timer clock over the period, to the nearest whole number: 1193182 / 97 is 12300.85, so
    // 12301. A period of 0 means 65536 to the timer chip, hence the same 18 for both.
    EXPECT_EQ(RateOfPeriod(97), 12301u);
    EXPECT_EQ(RateOfPeriod(65536), 18u);
    EXPECT_EQ(RateOfPeriod(0), 18u);
    EXPECT_EQ(RateOfPeriod(1), 1193182u);
}

TEST(Wav, HeaderFields) {
    const std::vector<std::uint8_t> h = WavHeader(12301, 3);
    // Numbers are little-endian: 12301 is 300Dh, stored as 0D 30. The RIFF size is 40 for three
    // samples, 36 header bytes plus 3 data bytes and a pad byte, while the data size stays 3
    // without the pad.
    const std::vector<std::uint8_t> expected = {
        'R', 'I', 'F',  'F',  40, 0, 0,    0,    'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0,   0, 0, 1, 0,
        1,   0,   0x0D, 0x30, 0,  0, 0x0D, 0x30, 0,   0,   1,   0,   8,   0,   'd', 'a', 't', 'a', 3, 0, 0, 0};
    EXPECT_EQ(h, expected);
}

TEST(Wav, DacBytesAreRecordedBitExactAtTheTimerRate) {
    const auto file = TempFile("dac.wav");
    std::uint32_t period = 97;
    WavRecorder recorder([&period] { return period; });
    std::string why;
    ASSERT_TRUE(recorder.Open(file, why)) << why;
    const std::vector<std::uint8_t> bytes = {0x80, 0x00, 0xFF, 0x7F, 0x81};
    pc::Tick t = 100;
    for (const std::uint8_t b : bytes) {
        recorder.DacByte(t, b, pc::DacSource::SoundBlaster);
        t += 97;
        // The rate is taken no later than the first byte. Read at the end, it would come out as 18
        // instead of 12301.
        period = 65536;  // a later change of the timer does not change the rate
    }
    // Once DAC bytes have been recorded, a speaker change adds nothing to the file; the expected
    // bytes below hold no trace of it.
    recorder.SpeakerChanged(t, pc::SpeakerState{true, true, 3, 100, t, true, true});
    ASSERT_TRUE(recorder.Finish(t, why)) << why;
    std::vector<std::uint8_t> expected = WavHeader(12301, 5);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    expected.push_back(0);  // pad byte of an odd-sized data chunk
    EXPECT_EQ(ReadAll(file), expected);
    std::filesystem::remove(file);
}

TEST(Wav, UnwritableFileIsReported) {
    WavRecorder recorder([] { return 97u; });
    std::string why;
    EXPECT_FALSE(recorder.Open("/no/such/dir/x.wav", why));
    EXPECT_NE(why.find("/no/such/dir/x.wav"), std::string::npos);
}

TEST(Wav, SpeakerOnlyIsRenderedFromTheTimerWave) {
    // Timer 2 in mode 3 at a count of 970: ten samples high, ten low.
    const pc::SpeakerState on{true, true, 3, 970, 0, true, true};
    const pc::SpeakerState off{true, false, 3, 970, 0, true, true};
    const pc::Tick second = pc::kPitHz;
    const std::vector<WavRecorder::SpeakerChange> changes = {{0, on}, {second / 2, off}};
    const std::vector<std::uint8_t> samples = WavRecorder::RenderSpeaker(changes, second, kSpeakerRate);
    ASSERT_EQ(samples.size(), std::size_t(kSpeakerRate));
    int low = 255, high = 0;
    long sum = 0;
    // The loop stops one sample short of the switch at half a second and the later one starts one
    // past it, so the samples next to the switch, which may mix both states, are not checked.
    const std::size_t half = kSpeakerRate / 2 - 1;
    for (std::size_t i = 0; i < half; ++i) {
        low = std::min<int>(low, samples[i]);
        high = std::max<int>(high, samples[i]);
        sum += samples[i];
    }
    EXPECT_EQ(high, 128 + 96);
    EXPECT_EQ(low, 128 - 96);
    EXPECT_NEAR(double(sum) / double(half), 128.0, 4.0);
    // With the data bit off the level is the midpoint 128, not the low level of 32.
    for (std::size_t i = half + 2; i < samples.size(); ++i) ASSERT_EQ(samples[i], 128) << i;
}

TEST(Wav, SpeakerOnlyRecordingHasTheSpeakerRate) {
    const auto file = TempFile("speaker.wav");
    WavRecorder recorder([] { return 65536u; });
    std::string why;
    ASSERT_TRUE(recorder.Open(file, why));
    // The data bit is off, so this run is silent, yet it must still give a file of full length.
    recorder.SpeakerChanged(0, pc::SpeakerState{true, false, 3, 970, 0, true, true});
    ASSERT_TRUE(recorder.Finish(pc::kPitHz / 10, why)) << why;
    const auto bytes = ReadAll(file);
    ASSERT_GE(bytes.size(), 44u);
    // The data size sits in the last four header bytes, lowest first. With one byte a sample it is
    // also the sample count, and the header rebuilt from it must match in all its other fields.
    const std::uint32_t samples = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | std::uint32_t(bytes[43]) << 24;
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 44), WavHeader(kSpeakerRate, samples));
    EXPECT_NEAR(samples, kSpeakerRate / 10, 1);
    std::filesystem::remove(file);
}

// A long speaker-only run is written as it goes: the file equals one render
// of all the changes at the end. Pulses of the engine's kind (mode 0, one
// count per sample period) and square waves (mode 3) mixed, the data bit
// switching now and then.
TEST(Wav, SpeakerRenderedAsItGoesEqualsOneRenderOfEverything) {
    std::vector<WavRecorder::SpeakerChange> changes;
    pc::Tick t = 1000;
    for (int i = 0; i < 20000; ++i) {
        pc::SpeakerState s{true,
                           (i / 700) % 5 != 0,
                           std::uint8_t(i % 3000 < 2000 ? 0 : 3),
                           std::uint32_t(1 + (i * 37) % 96),
                           t,
                           true,
                           i % 3000 < 2000 ? false : true};
        changes.push_back({t, s});
        t += 97 + (i % 7 == 0 ? 3 : 0);
    }
    const pc::Tick end = t + 5000;
    const auto file = TempFile("speaker_stream.wav");
    WavRecorder recorder([] { return 65536u; });
    std::string why;
    ASSERT_TRUE(recorder.Open(file, why));
    for (const auto& c : changes) recorder.SpeakerChanged(c.time, c.state);
    ASSERT_TRUE(recorder.Finish(end, why)) << why;
    const auto bytes = ReadAll(file);
    const std::vector<std::uint8_t> expected = WavRecorder::RenderSpeaker(changes, end, kSpeakerRate);
    ASSERT_GT(expected.size(), 10000u);
    // The render itself against the plain definition: the mean of the wave
    // over each sample's own ticks, tick by tick.
    std::size_t current = 0;
    for (std::size_t n = 0; n < 3000; ++n) {
        // Both edges are worked out from n, not added up step by step, so the fraction lost in the
        // division does not build up. Sample lengths may then differ by a tick.
        const pc::Tick from = changes.front().time + n * pc::kPitHz / kSpeakerRate;
        const pc::Tick to = changes.front().time + (n + 1) * pc::kPitHz / kSpeakerRate;
        std::int64_t high = 0;
        bool sounding = false;
        for (pc::Tick tick = from; tick < to; ++tick) {
            while (current + 1 < changes.size() && changes[current + 1].time <= tick) ++current;
            // A tick with the data bit off adds no high time but still counts in the span, so it
            // weighs as low. Only a sample without a single sounding tick gets 128.
            if (!changes[current].state.data) continue;
            sounding = true;
            high += pc::Pit::Channel2OutputAt(changes[current].state, tick) ? 1 : 0;
        }
        const std::int64_t span = std::int64_t(to - from);
        const std::int64_t level = (high * 2 - span) * 96;
        // Division cuts towards zero, so half the span is added with the level's sign to round to
        // nearest. With 24 high ticks of 49 the level is -96, and (-96 - 24) / 49 gives -2, where
        // plain division would give -1.
        const std::int64_t rounded = (level >= 0 ? level + span / 2 : level - span / 2) / span;
        ASSERT_EQ(expected[n], sounding ? std::uint8_t(128 + rounded) : 128) << "sample " << n;
    }
    // At least, not exactly: an odd number of samples is followed by a pad byte.
    ASSERT_GE(bytes.size(), 44 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 44));
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace host
