#include "host/output/record/sound_track.h"

#include <algorithm>

namespace host {
namespace {

// A pause shorter than this is the timer's jitter, not a pause.
constexpr double kGapSeconds = 0.02;
constexpr std::size_t kResampleBlock = 4096;

}  // namespace

SoundTrack::SoundTrack(pc::Tick start, int outputRate, std::function<std::uint32_t()> channel0Period)
    : start_(start), outputRate_(outputRate), channel0Period_(std::move(channel0Period)) {}

SoundTrack::~SoundTrack() = default;

std::uint64_t SoundTrack::SamplesUntil(pc::Tick time) const {
    if (time <= start_) return 0;
    return (time - start_) * std::uint64_t(outputRate_) / pc::kPitHz;
}

std::uint64_t SoundTrack::InputDue(pc::Tick time) const {
    if (time <= inputStart_) return 0;
    return std::uint64_t(double(time - inputStart_) * inputRate_ / double(pc::kPitHz));
}

bool SoundTrack::Paused(pc::Tick time) const {
    return time > lastByte_ && double(time - lastByte_) > kGapSeconds * double(pc::kPitHz);
}

void SoundTrack::FillTo(std::uint64_t inputIndex) {
    // A DAC holds its last value while nothing is written.
    while (inputSamples_ < inputIndex) {
        pending_.push_back(held_);
        ++inputSamples_;
        if (pending_.size() >= kResampleBlock) Resample();
    }
}

void SoundTrack::Resample() {
    if (pending_.empty()) return;
    resampler_->Process(std::span<const std::uint8_t>(pending_), resampled_);
    pending_.clear();
}

void SoundTrack::Emit(std::vector<float>& from, std::vector<float>& out, std::uint64_t limit) {
    if (handedOut_ >= limit) return;
    const std::size_t count = std::size_t(std::min<std::uint64_t>(from.size(), limit - handedOut_));
    out.insert(out.end(), from.begin(), from.begin() + std::ptrdiff_t(count));
    from.erase(from.begin(), from.begin() + std::ptrdiff_t(count));
    handedOut_ += count;
}

void SoundTrack::DacByte(pc::Tick time, std::uint8_t value, pc::DacSource) {
    if (!resampler_) {
        // The DAC's stream takes over from its first byte on: its input
        // sample 0 is this byte, so the track holds exactly the resampled
        // bytes after silence (or the speaker) up to here.
        speaker_.reset();
        speakerSamples_.clear();
        inputRate_ = ExactRateOfPeriod(channel0Period_ ? channel0Period_() : 0);
        resampler_ = std::make_unique<Resampler>(inputRate_, double(outputRate_));
        inputStart_ = time;
        const std::uint64_t lead = SamplesUntil(time);
        if (lead > handedOut_) resampled_.assign(std::size_t(lead - handedOut_), 0.0f);
    }
    // After a pause the stream takes up again at its time; bytes in a
    // steady stream follow each other exactly, as the WAV has them.
    if (Paused(time)) FillTo(InputDue(time));
    lastByte_ = time;
    pending_.push_back(value);
    held_ = value;
    ++inputSamples_;
    if (pending_.size() >= kResampleBlock) Resample();
}

void SoundTrack::SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) {
    if (resampler_) return;
    if (!speaker_) {
        speaker_ = std::make_unique<ZeroOrderHoldRenderer>(outputRate_);
        // Its samples count from tick 0; ours from the start of the track.
        speakerSkipped_ = start_ * std::uint64_t(outputRate_) / pc::kPitHz + handedOut_;
    }
    speaker_->SpeakerChanged(time, state);
}

void SoundTrack::Take(pc::Tick now, std::vector<float>& out) {
    const std::uint64_t limit = SamplesUntil(now);
    if (resampler_) {
        if (Paused(now)) FillTo(InputDue(now));
        Resample();
        Emit(resampled_, out, limit);
    } else if (speaker_) {
        const std::uint64_t before = speaker_->SamplesRendered();
        speaker_->RenderUntil(now, speakerSamples_);
        if (before < speakerSkipped_) {
            const std::uint64_t drop = std::min<std::uint64_t>(speakerSkipped_ - before, speakerSamples_.size());
            speakerSamples_.erase(speakerSamples_.begin(), speakerSamples_.begin() + std::ptrdiff_t(drop));
        }
        Emit(speakerSamples_, out, limit);
    } else if (handedOut_ < limit) {
        out.insert(out.end(), std::size_t(limit - handedOut_), 0.0f);
        handedOut_ = limit;
    }
}

void SoundTrack::Finish(pc::Tick end, std::vector<float>& out) {
    const std::uint64_t total = SamplesUntil(end);
    if (resampler_) {
        FillTo(InputDue(end));
        Resample();
        resampler_->Flush(resampled_);
        Emit(resampled_, out, total);
    } else {
        Take(end, out);
    }
    if (handedOut_ < total) {
        out.insert(out.end(), std::size_t(total - handedOut_), 0.0f);
        handedOut_ = total;
    }
}

}  // namespace host
