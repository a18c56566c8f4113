#include "host/resampler.h"

#include <soxr.h>

#include <stdexcept>
#include <string>

#include "pc/types.h"

namespace host {

double ExactRateOfPeriod(std::uint32_t period) {
    return double(pc::kPitHz) / double(period == 0 ? 65536u : period);
}

Resampler::Resampler(double inputRate, double outputRate) : inputRate_(inputRate), outputRate_(outputRate) {
    if (!(inputRate > 0) || !(outputRate > 0)) throw std::invalid_argument("sample rates must be positive");
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // Very high quality: the rates are irrational to each other and the
    // streams are short; the cost does not matter, the pass band does.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
    if (error || !soxr_) {
        throw std::runtime_error(std::string("cannot start the resampler: ") + (error ? error : "unknown error"));
    }
}

Resampler::~Resampler() { soxr_delete(soxr_); }

void Resampler::Run(const float* input, std::size_t frames, std::vector<float>& output) {
    // A call with no input (and a null pointer) tells soxr the stream ended.
    const std::size_t room = std::size_t(double(frames) * outputRate_ / inputRate_) + 4096;
    std::size_t used = 0;
    for (;;) {
        const std::size_t start = output.size();
        output.resize(start + room);
        std::size_t done = 0, produced = 0;
        const soxr_error_t error = soxr_process(soxr_, input ? input + used : nullptr, input ? frames - used : 0,
                                                &done, output.data() + start, room, &produced);
        output.resize(start + produced);
        if (error) throw std::runtime_error(std::string("resampler: ") + error);
        used += done;
        // Input left over, or a full buffer (more may be waiting): go on.
        if (input ? used < frames || produced == room : produced == room) continue;
        break;
    }
}

void Resampler::Process(std::span<const float> input, std::vector<float>& output) {
    if (flushed_) throw std::logic_error("resampler: input after the end of the stream");
    if (input.empty()) return;
    Run(input.data(), input.size(), output);
}

void Resampler::Process(std::span<const std::uint8_t> input, std::vector<float>& output) {
    scratch_.resize(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) scratch_[i] = Unsigned8ToFloat(input[i]);
    Process(std::span<const float>(scratch_), output);
}

void Resampler::Flush(std::vector<float>& output) {
    if (flushed_) return;
    flushed_ = true;
    Run(nullptr, 0, output);
}

}  // namespace host
