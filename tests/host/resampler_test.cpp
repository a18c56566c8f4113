/*
 * Checks the sample rate converter by sending tones through it and measuring what comes out. Sine
 * makes the input, ResampleAll feeds it through Process and ends the stream with Flush, and
 * ToneAmplitude measures one frequency in the result. The tests cover the timer's exact rates,
 * tones that must be kept or removed, input cut into uneven blocks, 8-bit input, and calls that
 * must throw. Output is appended to the caller's vector, and nothing may be fed after Flush.
 */
#include "host/output/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace host {
namespace {

std::vector<float> Sine(double rate, double hz, std::size_t frames, double amplitude = 0.5) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    }
    return samples;
}

// Amplitude of the `hz` component over the middle half of `samples`
// (away from the filter's start and end).
double ToneAmplitude(const std::vector<float>& samples, double rate, double hz) {
    const std::size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
    double re = 0, im = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double phase = 2 * std::numbers::pi * hz * double(i) / rate;
        re += samples[i] * std::cos(phase);
        im += samples[i] * std::sin(phase);
    }
    // A tone of amplitude A sums to about A * n / 2 over n samples, hence the factor 2. With 24000
    // samples and A = 0.5 the length is 6000, and 2 * 6000 / 24000 gives 0.5 again. Using both
    // sine and cosine makes the result independent of the phase the filter leaves.
    return 2 * std::hypot(re, im) / double(to - from);
}

std::vector<float> ResampleAll(const std::vector<float>& input, double inRate, double outRate) {
    Resampler resampler(inRate, outRate);
    std::vector<float> out;
    resampler.Process(std::span<const float>(input), out);
    resampler.Flush(out);
    return out;
}

TEST(Resampler, ExactRateOfTheTimer) {
    EXPECT_NEAR(ExactRateOfPeriod(97), 12300.845, 0.001);
    // The timer's 16-bit counter takes a period of 0 as 65536.
    EXPECT_DOUBLE_EQ(ExactRateOfPeriod(0), ExactRateOfPeriod(65536));
}

struct ToneCase {
    const char* name;
    double inRate, outRate, hz;
    bool passes;  // inside the output's band: kept; else removed
};
void PrintTo(const ToneCase& c, std::ostream* out) { *out << c.name; }

class ResamplerTone : public testing::TestWithParam<ToneCase> {};

TEST_P(ResamplerTone, KeepsTheBandAndRemovesWhatWouldAlias) {
    const ToneCase& c = GetParam();
    // The cast drops the fraction: 12300.845 becomes 12300 frames, so the length check works from
    // `frames` and not from one exact second.
    const std::size_t frames = std::size_t(c.inRate);  // one second
    const std::vector<float> out = ResampleAll(Sine(c.inRate, c.hz, frames), c.inRate, c.outRate);
    // The stream keeps its length, to the sample.
    EXPECT_NEAR(double(out.size()), double(frames) * c.outRate / c.inRate, 1.0);
    const double amplitude = ToneAmplitude(out, c.outRate, c.hz);
    if (c.passes) {
        EXPECT_NEAR(amplitude, 0.5, 0.005);
    } else {
        // A tone above the new Nyquist frequency must not fold back into the band.
        const double folded = c.outRate - c.hz;
        // 6000 Hz at an output rate of 8000 would fold to 2000 Hz. The limit is a ten-thousandth
        // of the input's amplitude of 0.5, that is 80 dB down.
        EXPECT_LT(ToneAmplitude(out, c.outRate, folded), 0.5e-4);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ResamplerTone,
                         testing::Values(ToneCase{"TimerRateUpTo48k", ExactRateOfPeriod(97), 48000, 1000, true},
                                         ToneCase{"TimerRateUpTo44k1", ExactRateOfPeriod(97), 44100, 5000, true},
                                         ToneCase{"DownTo8kKeepsLow", 48000, 8000, 1000, true},
                                         ToneCase{"DownTo8kDropsHigh", 48000, 8000, 6000, false}),
                         [](const testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

TEST(Resampler, StreamingInUnevenBlocksEqualsOneBlock) {
    const double inRate = ExactRateOfPeriod(97);
    const std::vector<float> input = Sine(inRate, 440, 20000);
    const std::vector<float> whole = ResampleAll(input, inRate, 48000);

    Resampler resampler(inRate, 48000);
    std::vector<float> pieces;
    std::size_t at = 0, step = 1;
    while (at < input.size()) {
        const std::size_t n = std::min(step, input.size() - at);
        resampler.Process(std::span<const float>(input).subspan(at, n), pieces);
        at += n;
        // Gives block sizes 1, 4, 13, 40, 121, 364, 72 and so on. The + 1 keeps a size from being
        // 0, which would stop the loop from advancing.
        step = step * 3 % 1021 + 1;
    }
    resampler.Flush(pieces);
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(pieces[i], whole[i], 1e-5) << "sample " << i;
}

TEST(Resampler, DacBytesAreCenteredOnSilence) {
    // 8-bit bytes: 128 is silence, 0 full negative; a constant level stays put.
    const std::vector<std::uint8_t> bytes(12000, 192);
    // 192 lies 64 above silence, and 64 / 128 is the 0.5 expected below. The middle sample is read
    // because the ends carry the filter's start and end.
    Resampler resampler(12000, 24000);
    std::vector<float> out;
    resampler.Process(std::span<const std::uint8_t>(bytes), out);
    resampler.Flush(out);
    ASSERT_GT(out.size(), 20000u);
    EXPECT_NEAR(out[out.size() / 2], 0.5f, 1e-3);
    EXPECT_EQ(Unsigned8ToFloat(128), 0.0f);
    EXPECT_EQ(Unsigned8ToFloat(0), -1.0f);
}

TEST(Resampler, RefusesBadRatesAndInputAfterTheEnd) {
    EXPECT_THROW(Resampler(0, 48000), std::invalid_argument);
    EXPECT_THROW(Resampler(48000, -1), std::invalid_argument);
    Resampler resampler(12000, 48000);
    std::vector<float> out;
    // Flush ends the stream even when nothing was fed, so the Process call below must throw.
    resampler.Flush(out);
    const std::vector<float> more(10, 0.0f);
    EXPECT_THROW(resampler.Process(std::span<const float>(more), out), std::logic_error);
}

}  // namespace
}  // namespace host
