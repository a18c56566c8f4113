#include "tools/demo_song/instruments.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace song {
namespace {

constexpr double kTau = 2.0 * std::numbers::pi;
constexpr double kRate = kC428Rate;

// Deterministic white noise in -1..1, the same on every build.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double Next() {
        state_ = state_ * 1103515245u + 12345u;
        return double((state_ >> 8) & 0xFFFF) / 32767.5 - 1.0;
    }

private:
    std::uint32_t state_;
};

// Scales to the full signed 8-bit range, so each voice's quarter of the
// output is used whole.
std::vector<std::int8_t> Normalise(const std::vector<double>& wave) {
    double peak = 0;
    for (double v : wave) peak = std::max(peak, std::abs(v));
    std::vector<std::int8_t> out(wave.size() + (wave.size() & 1), 0);
    if (peak == 0) return out;
    for (std::size_t i = 0; i < wave.size(); ++i) {
        const long level = std::lround(wave[i] / peak * 127.0);
        out[i] = std::int8_t(std::clamp(level, -128L, 127L));
    }
    return out;
}

// One-shot drums end on a short fade, so a sound cut off at its last byte
// does not click.
std::vector<double> FadeTail(std::vector<double> wave) {
    const std::size_t fade = std::min<std::size_t>(wave.size(), std::size_t(0.006 * kRate));
    for (std::size_t i = 0; i < fade; ++i) wave[wave.size() - 1 - i] *= double(i) / double(fade);
    return wave;
}

// A loop of `cycles` whole periods whose length in bytes is even and whose
// average period is as close as possible to the rate's period of `pitch`.
struct LoopFit {
    int length = 0;
    int cycles = 0;
};
LoopFit FitLoop(double pitch, int minLength, int maxLength, double extraCycles = 0) {
    LoopFit best;
    double bestError = 1e9;
    for (int cycles = 1; cycles < 400; ++cycles) {
        const double ideal = (cycles + extraCycles) * kRate / pitch;
        const int length = 2 * int(std::lround(ideal / 2));
        if (length < minLength || length > maxLength) continue;
        const double error = std::abs(length / (cycles + extraCycles) - kRate / pitch) / (kRate / pitch);
        if (error < bestError) {
            bestError = error;
            best = {length, cycles};
        }
    }
    return best;
}

// A band-limited sawtooth or square of `harmonics` partials, phase 0..1;
// `brightness` 0..1 rolls the upper partials off.
double Partials(double phase, int harmonics, bool oddOnly, double brightness) {
    double sum = 0;
    for (int h = 1; h <= harmonics; ++h) {
        if (oddOnly && h % 2 == 0) continue;
        const double roll = std::pow(brightness, h - 1);
        sum += std::sin(kTau * h * phase) / h * roll;
    }
    return sum;
}

// A pitched instrument: `attack` bytes of changing tone, then a loop of
// whole cycles in a steady tone. `tone(n, phase, settled)` gives the
// wave at byte n, `phase` counting cycles (not wrapped); settled runs 0..1
// over the attack and stays 1 in the loop.
Instrument Pitched(const std::string& name, double pitch, int attack, LoopFit fit,
                   const std::function<double(int, double, double)>& tone, double extraCycles = 0) {
    Instrument instrument{name, {}, 0, 0, pitch};
    const int loopStart = attack & ~1;
    const double frequency = (fit.cycles + extraCycles) * kRate / fit.length;
    std::vector<double> wave;
    for (int n = 0; n < loopStart + fit.length; ++n) {
        // Phase restarts at the loop so the loop holds exactly its cycles.
        const int position = n < loopStart ? n : n - loopStart;
        const double phase = frequency * (n < loopStart ? n - loopStart : position) / kRate;
        const double settled = n < loopStart ? double(n) / loopStart : 1.0;
        wave.push_back(tone(n, phase, settled));
    }
    instrument.data = Normalise(wave);
    instrument.loopStart = loopStart;
    instrument.loopLength = fit.length;
    return instrument;
}

Instrument Kick() {
    std::vector<double> wave;
    double phase = 0;
    Noise noise(0x4B1C);
    const int length = int(0.34 * kRate);
    for (int n = 0; n < length; ++n) {
        const double t = n / kRate;
        const double frequency = 48.0 + 130.0 * std::exp(-t * 28.0);
        phase += frequency / kRate;
        const double body = std::sin(kTau * phase) * std::exp(-t * 7.5);
        const double click = noise.Next() * std::exp(-t * 180.0) * 0.5;
        // A touch of drive gives the body some punch on small speakers.
        wave.push_back(std::tanh(1.8 * body) + click);
    }
    return {"KICK", Normalise(FadeTail(wave)), 0, 0, 0};
}

// A one-shot of `seconds` from seeded noise; `voice(t, white)` shapes the
// byte at time t from that byte's white noise.
template <typename Voice>
Instrument NoiseDrum(const std::string& name, double seconds, std::uint32_t seed, Voice voice) {
    std::vector<double> wave;
    Noise noise(seed);
    const int length = int(seconds * kRate);
    for (int n = 0; n < length; ++n) {
        const double t = n / kRate;
        wave.push_back(voice(t, noise.Next()));
    }
    return {name, Normalise(FadeTail(wave)), 0, 0, 0};
}

Instrument Snare() {
    double low = 0, previous = 0;
    return NoiseDrum("SNARE", 0.26, 0x5A1E, [&](double t, double white) {
        low += (white - low) * 0.45;         // soften the very top
        const double band = low - previous;  // and thin the bottom
        previous = low;
        const double rattle = (band * 1.6 + low * 0.6) * std::exp(-t * 16.0);
        const double body = std::sin(kTau * (185.0 * t - 40.0 * t * t)) * std::exp(-t * 30.0);
        return rattle + 0.8 * body;
    });
}

Instrument HiHat(const std::string& name, double seconds, double decay, std::uint32_t seed) {
    double previous = 0;
    return NoiseDrum(name, seconds, seed, [&](double t, double white) {
        const double high = white - previous;  // first difference: only the hiss
        previous = white;
        return high * std::exp(-t * decay);
    });
}

// A crash for the downbeats of the big sections: bright noise with a long
// shimmering tail, its body a little darker than the hi-hats.
Instrument Crash() {
    double previous = 0, low = 0;
    return NoiseDrum("CRASH", 1.1, 0xC4A5, [&](double t, double white) {
        const double high = white - previous;
        previous = white;
        low += (high - low) * 0.6;
        const double attack = std::min(1.0, t * 400.0);
        return (0.7 * high + 0.5 * low) * attack * std::exp(-t * 3.2);
    });
}

// Round bass: a C an octave under middle C at period 428, so the bass line
// sits in octave 1 of the tracker. Bright at the pluck, mellow in the loop.
Instrument Bass() {
    const double pitch = 130.8128;
    return Pitched("BASS", pitch, 1200, FitLoop(pitch, 900, 3000), [](int, double phase, double settled) {
        const double brightness = 0.75 - 0.3 * settled;
        return Partials(phase, 12, false, brightness) + 0.6 * std::sin(kTau * phase);
    });
}

// The singing lead: two saw-and-square voices a hair apart, so the tone
// beats gently like a chorus. Middle C at period 428.
Instrument Lead() {
    const double pitch = 261.6256;
    // Over the loop the second voice makes one more cycle than the first; the
    // heard pitch is the mean of the two.
    const LoopFit fit = FitLoop(pitch, 2000, 6000, 0.5);
    const double first = fit.cycles, second = fit.cycles + 1.0;
    return Pitched(
        "LEAD", pitch, 600, fit,
        [first, second](int, double phase, double settled) {
            // `phase` runs over the mean frequency; each voice keeps its own.
            const double mean = first + 0.5;
            const double breath = 0.55 + 0.15 * (1.0 - settled);
            return Partials(phase * first / mean, 10, false, breath) +
                   Partials(phase * second / mean, 10, true, breath);
        },
        0.5);
}

// Chords: a hollow pulse, bright and short-looped, for fast arpeggios.
Instrument Chord() {
    const double pitch = 261.6256;
    return Pitched("CHORD", pitch, 400, FitLoop(pitch, 600, 1600), [](int, double phase, double settled) {
        const double width = 0.3 + 0.1 * settled;
        double pulse = 0;
        // A pulse as the difference of two band-limited saws.
        for (int h = 1; h <= 14; ++h)
            pulse += (std::sin(kTau * h * phase) - std::sin(kTau * h * (phase - width))) / h * std::pow(0.82, h - 1);
        return pulse;
    });
}

// A soft bell for the intro: a sine with a quiet inharmonic shimmer that
// dies out before the loop, where only the pure partials remain.
Instrument Bell() {
    const double pitch = 523.2511;  // an octave above middle C
    return Pitched("BELL", pitch, 3000, FitLoop(pitch, 800, 2400), [](int n, double phase, double settled) {
        const double shimmer = (1.0 - settled) * (1.0 - settled);
        return std::sin(kTau * phase) + 0.35 * std::sin(kTau * 2 * phase) +
               0.4 * shimmer * std::sin(kTau * 2.76 * 523.2511 * n / kRate);
    });
}

struct Maker {
    const char* name;
    Instrument (*make)();
};
const Maker kMakers[] = {
    {"kick", Kick},
    {"snare", Snare},
    {"hat", [] { return HiHat("HI-HAT", 0.07, 60.0, 0x4A7); }},
    {"openhat", [] { return HiHat("OPEN HI-HAT", 0.30, 11.0, 0x0BE7); }},
    {"crash", Crash},
    {"bass", Bass},
    {"lead", Lead},
    {"chord", Chord},
    {"bell", Bell},
};

}  // namespace

bool SynthesiseInstrument(const std::string& name, Instrument& instrument) {
    for (const Maker& maker : kMakers) {
        if (name == maker.name) {
            instrument = maker.make();
            return true;
        }
    }
    return false;
}

std::string InstrumentNames() {
    std::string names;
    for (const Maker& maker : kMakers) names += std::string(names.empty() ? "" : ", ") + maker.name;
    return names;
}

}  // namespace song
