/*
 * Streams mono sound through a rate conversion obtained from the media library. Both Process
 * overloads and Flush end in Run, which appends to the caller's vector; the 8-bit one converts to
 * floats first. After Flush the object accepts no more input.
 */
#include "host/output/resampler.h"

#include <stdexcept>
#include <string>

#include "host/output/media.h"
#include "pc/types.h"

namespace host {

double ExactRateOfPeriod(std::uint32_t period) { return double(pc::kPitHz) / double(period == 0 ? 65536u : period); }

Resampler::Resampler(double inputRate, double outputRate) : inputRate_(inputRate), outputRate_(outputRate) {
    if (!(inputRate > 0) || !(outputRate > 0)) throw std::invalid_argument("sample rates must be positive");
    std::string why;
    const MediaLibrary* media = Media(why);
    if (media) conversion_.reset(media->startRateConversion(inputRate, outputRate, why));
    if (!conversion_) throw std::runtime_error("cannot start the resampler: " + why);
}

Resampler::~Resampler() = default;

// Each pass offers room for the expected output plus 4096 samples: 1000 frames from 12000 to 48000
// Hz get 8096, a flush just 4096.
void Resampler::Run(const float* input, std::size_t frames, std::vector<float>& output) {
    // A call with no input (and a null pointer) tells soxr the stream ended.
    const std::size_t room = std::size_t(double(frames) * outputRate_ / inputRate_) + 4096;
    std::size_t used = 0;
    for (;;) {
        const std::size_t start = output.size();
        output.resize(start + room);
        std::size_t done = 0, produced = 0;
        std::string error;
        const bool converted = conversion_->Convert(input ? input + used : nullptr, input ? frames - used : 0, done,
                                                    output.data() + start, room, produced, error);
        // Cuts the unused room off before a failure can throw, so the caller never sees filler
        // samples.
        output.resize(start + produced);
        if (!converted) throw std::runtime_error("resampler: " + error);
        used += done;
        // Input left over, or a full buffer (more may be waiting): go on.
        if (input ? used < frames || produced == room : produced == room) continue;
        break;
    }
}

void Resampler::Process(std::span<const float> input, std::vector<float>& output) {
    if (flushed_) throw std::logic_error("resampler: input after the end of the stream");
    // An empty span may carry a null pointer, which Run would take for the end of the stream.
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
    // Set before Run, so the stream counts as ended even if Run throws.
    flushed_ = true;
    Run(nullptr, 0, output);
}

}  // namespace host
