/*
 * Filters the signal through two biquads in series, squares it and averages it over sliding
 * windows. The 0.4 s windows pass two gates to give the integrated figure; the 3 s windows are
 * reported ungated. Powers are averaged first and turned into LUFS last.
 */
#include "tests/content/loudness.h"

#include <cmath>
#include <numbers>

namespace content_test {
namespace {

struct Biquad {
    double b0, b1, b2, a1, a2;
    // Filter memory, carried from sample to sample: each signal needs a fresh Biquad, fed in
    // order.
    double z1 = 0, z2 = 0;
    double Run(double x) {
        const double y = b0 * x + z1;
        // z1 takes the old z2, so it must be updated first.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K-weighting, by the bilinear transform of their
// analogue prototypes at any sample rate.
Biquad Shelf(double rate) {
    // The gain is in dB: a constant signal passes unchanged, the highest frequencies are raised by
    // about 1.585.
    const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double vh = std::pow(10.0, gain / 20.0), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad HighPass(double rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    // The numerator sums to zero, which removes a constant offset.
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// Silence has no logarithm, so -200 stands for it.
double Lufs(double meanSquare) { return meanSquare > 0 ? -0.691 + 10.0 * std::log10(meanSquare) : -200.0; }

// Mean squares of windows `length` samples long, one every `hop` samples.
std::vector<double> WindowPowers(const std::vector<double>& weighted, std::size_t length, std::size_t hop) {
    std::vector<double> prefix(weighted.size() + 1, 0.0);
    for (std::size_t i = 0; i < weighted.size(); ++i) prefix[i + 1] = prefix[i] + weighted[i] * weighted[i];
    std::vector<double> powers;
    // Running sums make each window one subtraction. An incomplete last window is dropped; `hop`
    // must not be 0, or the loop never ends.
    for (std::size_t start = 0; start + length <= weighted.size(); start += hop)
        powers.push_back((prefix[start + length] - prefix[start]) / double(length));
    return powers;
}

}  // namespace

Loudness MeasureLoudness(const std::vector<double>& samples, double rate) {
    Biquad shelf = Shelf(rate), highPass = HighPass(rate);
    std::vector<double> weighted;
    weighted.reserve(samples.size());
    for (double x : samples) weighted.push_back(highPass.Run(shelf.Run(x)));

    Loudness result;
    const auto blocks = WindowPowers(weighted, std::size_t(0.4 * rate), std::size_t(0.1 * rate));
    double sum = 0;
    int count = 0;
    for (double p : blocks)
        if (Lufs(p) > -70.0) sum += p, ++count;
    // Equal numbers of blocks at -20 and -50 average about -23, so the gate lies at -33 and only
    // the -20 blocks count.
    const double relativeGate = count ? Lufs(sum / count) - 10.0 : -70.0;
    sum = 0;
    count = 0;
    for (double p : blocks)
        if (Lufs(p) > -70.0 && Lufs(p) > relativeGate) sum += p, ++count;
    result.integrated = count ? Lufs(sum / count) : -200.0;
    for (double p : WindowPowers(weighted, std::size_t(3.0 * rate), std::size_t(rate)))
        result.shortTerm.push_back(Lufs(p));
    return result;
}

}  // namespace content_test
