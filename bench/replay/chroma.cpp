/*
 * Turns a mono signal into one vector of 12 pitch-class energies per whole second and scores two
 * such vectors against each other. ChromaPerSecond cuts the samples into one-second windows,
 * weights and zero-pads each, runs Fft on it in place and sums the energy of the bins by semitone.
 * Agreement compares two vectors by direction, so a difference in loudness alone does not lower
 * the score.
 */
#include "bench/replay/chroma.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace replay_bench {
namespace {

using Complex = std::complex<double>;

// In-place radix-2 FFT; `data.size()` is a power of two.
void Fft(std::vector<Complex>& data) {
    const std::size_t n = data.size();
    // j follows i with its bits reversed, by a carry that runs from the top bit down. Swapping
    // only when i < j exchanges each pair once: with n = 8, i = 1 swaps with 4, and i = 4 leaves
    // it alone.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * std::numbers::pi / double(length);
        const Complex unit(std::cos(angle), std::sin(angle));
        for (std::size_t start = 0; start < n; start += length) {
            Complex w(1.0);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const Complex even = data[start + k];
                const Complex odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                w *= unit;
            }
        }
    }
}

constexpr double kLowest = 40.0, kHighest = 5000.0;
// Below this energy a second counts as silent.
constexpr double kSilence = 1e-6;

}  // namespace

std::vector<Chroma> ChromaPerSecond(const std::vector<float>& samples, double rate) {
    const auto window = std::size_t(rate);
    // Fft needs a power of two, so a window of 12301 samples sits in a frame of 16384 with zeros
    // behind it.
    std::size_t size = 1;
    while (size < window) size <<= 1;
    std::vector<Chroma> out;
    std::vector<Complex> frame(size);
    // A last stretch shorter than a second gets no vector.
    for (std::size_t begin = 0; begin + window <= samples.size(); begin += window) {
        std::fill(frame.begin(), frame.end(), Complex(0.0));
        for (std::size_t i = 0; i < window; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(window - 1));
            frame[i] = samples[begin + i] * hann;
        }
        Fft(frame);
        Chroma chroma{};
        for (std::size_t bin = 1; bin < size / 2; ++bin) {
            const double frequency = double(bin) * rate / double(size);
            if (frequency < kLowest || frequency > kHighest) continue;
            // Semitones from C (A = 440 Hz is 9 above C).
            const long semitone = std::lround(12.0 * std::log2(frequency / 440.0)) + 9;
            // The remainder of a negative number is negative in C++, hence the second fold: 40 Hz
            // gives semitone -33, remainder -9, class 3.
            chroma[std::size_t(((semitone % 12) + 12) % 12)] += std::norm(frame[bin]) / double(size);
        }
        out.push_back(chroma);
    }
    return out;
}

double Agreement(const Chroma& a, const Chroma& b) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    // Silence is settled before the division, which would be 0 / 0 for a zero vector.
    const bool silentA = std::sqrt(aa) < kSilence, silentB = std::sqrt(bb) < kSilence;
    if (silentA && silentB) return 1.0;
    if (silentA || silentB) return 0.0;
    return ab / std::sqrt(aa * bb);
}

}  // namespace replay_bench
