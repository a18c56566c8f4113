// Band-limited sample-rate conversion for the machine's sound, on libsoxr
// (in the media module, host/output/media.h).
//
// The programs play at the rate of PIT channel 0 (1193182 / divisor Hz:
// 12300.8 Hz at divisor 97), which no sound file or encoder takes as it is.
// A Resampler converts one mono stream from that exact rate (not the rounded
// rate a WAV header holds) to any output rate, streaming: feed it blocks as
// they come, take the output as it comes, Flush once at the end for the
// filter's tail. Output length is input length * out / in, to the sample.
//
//     Resampler resampler(ExactRateOfPeriod(period), 48000);
//     std::vector<float> out;
//     resampler.Process(block, out);   // any number of times
//     resampler.Flush(out);            // once, at the end
//
// Samples are floats in [-1, 1]; Unsigned8ToFloat maps the machine's 8-bit
// DAC bytes (128 = silence) there. Output may overshoot +-1 slightly near
// full-scale steps (that is the band limit at work); writers clip.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace host {

class RateConversion;

// The exact sample rate of a periodic timer with reload `period` (0 = 65536).
double ExactRateOfPeriod(std::uint32_t period);

// An 8-bit unsigned sample as a float in [-1, 1).
inline float Unsigned8ToFloat(std::uint8_t sample) { return (float(sample) - 128.0f) / 128.0f; }

class Resampler {
public:
    // Throws std::invalid_argument for a rate that is not positive and
    // std::runtime_error when libsoxr refuses.
    Resampler(double inputRate, double outputRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts `input`, appending whatever output is ready to `output`.
    void Process(std::span<const float> input, std::vector<float>& output);
    void Process(std::span<const std::uint8_t> input, std::vector<float>& output);
    // Ends the stream: appends the rest. Process after Flush is an error.
    void Flush(std::vector<float>& output);

    double InputRate() const { return inputRate_; }
    double OutputRate() const { return outputRate_; }

private:
    void Run(const float* input, std::size_t frames, std::vector<float>& output);

    std::unique_ptr<RateConversion> conversion_;
    double inputRate_;
    double outputRate_;
    bool flushed_ = false;
    std::vector<float> scratch_;
};

}  // namespace host
