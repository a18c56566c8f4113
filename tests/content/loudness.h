// Loudness of a mono signal as broadcast meters measure it (ITU-R BS.1770:
// K-weighting, 400 ms blocks overlapping by 75 %, the absolute gate at -70
// LUFS and the relative gate 10 LU below), and the short-term loudness of
// consecutive 3 s windows.
#pragma once

#include <vector>

namespace content_test {

struct Loudness {
    double integrated = 0;          // LUFS, gated
    std::vector<double> shortTerm;  // LUFS of each 3 s window, one a second
};

// `samples` in -1..1 at `rate` Hz.
Loudness MeasureLoudness(const std::vector<double>& samples, double rate);

}  // namespace content_test
