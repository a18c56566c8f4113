/*
 * Copies the values out of the captured DAC bytes, dropping their times and sources.
 */
#include "tests/support/audio_capture.h"

namespace korvan_test {

std::vector<std::uint8_t> AudioCapture::DacValues() const {
    std::vector<std::uint8_t> values;
    values.reserve(dac.size());
    for (const DacSample& sample : dac) values.push_back(sample.value);
    return values;
}

}  // namespace korvan_test
