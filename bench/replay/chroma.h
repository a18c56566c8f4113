// Chroma of a mono signal, one vector of 12 pitch-class energies per second,
// and how far two such sequences agree.
#pragma once

#include <array>
#include <vector>

namespace replay_bench {

using Chroma = std::array<double, 12>;  // C, C#, ..., B

// One chroma per whole second of `samples` at `rate` Hz: the energy of a
// Hann-windowed spectrum from 40 Hz to 5 kHz, folded into pitch classes
// (A = 440 Hz).
std::vector<Chroma> ChromaPerSecond(const std::vector<float>& samples, double rate);

// The cosine of two chromas; 1 when both are silent, 0 when one is.
double Agreement(const Chroma& a, const Chroma& b);

}  // namespace replay_bench
