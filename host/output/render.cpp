#include "host/output/render.h"

#include <cstdio>
#include <limits>
#include <span>

#include "host/run/exit_codes.h"

namespace host {
namespace {

constexpr std::size_t kDacBatch = 8192;
// The speaker's sound is held back this long: a click before a DAC starts
// (a device probe) is not part of a DAC recording, as in --wav.
constexpr std::size_t kSpeakerHoldSeconds = 10;

// h:mm:ss of `frames` at `rate`.
std::string Duration(std::uint64_t frames, int rate) {
    const std::uint64_t seconds = frames / std::uint64_t(rate);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    return text;
}

}  // namespace

RenderRecorder::RenderRecorder(std::filesystem::path file, SoundFormat format, int rate,
                               std::function<std::uint32_t()> channel0Period)
    : file_(std::move(file)),
      format_(format),
      rate_(rate),
      channel0Period_(std::move(channel0Period)),
      frameLimit_(format == SoundFormat::Wav ? kWavFrameLimit : std::numeric_limits<std::uint64_t>::max()),
      speaker_(rate) {}

bool RenderRecorder::EnsureOpen() {
    if (opened_ || failed_) return opened_;
    if (!writer_.Open(file_, format_, rate_, why_)) {
        failed_ = true;
        return false;
    }
    opened_ = true;
    return true;
}

void RenderRecorder::Write(const std::vector<float>& samples) {
    if (samples.empty() || full_ || !EnsureOpen()) return;
    const std::uint64_t room = frameLimit_ - writer_.Frames();
    if (samples.size() < room) {
        writer_.Write(samples);
        return;
    }
    writer_.Write(std::span<const float>(samples).first(std::size_t(room)));
    full_ = true;
}

void RenderRecorder::StopWhenFull() {
    if (!full_ || stopped_) return;
    stopped_ = true;
    const std::string name = IsStandardOutput(file_) ? std::string("standard output") : file_.string();
    throw pc::PowerOff{kExitOutput, "--render: " + name + ": a WAV holds at most 4 GiB, " +
                                        Duration(writer_.Frames(), rate_) + " of sound at " + std::to_string(rate_) +
                                        " Hz: the run stops there with the file whole (.flac or .ogg hold more)"};
}

void RenderRecorder::FlushDac() {
    if (!resampler_ || dacBytes_.empty()) return;
    out_.clear();
    resampler_->Process(std::span<const std::uint8_t>(dacBytes_), out_);
    dacBytes_.clear();
    Write(out_);
}

void RenderRecorder::DacByte(pc::Tick, std::uint8_t value, pc::DacSource) {
    if (!resampler_) {
        // The rate of the recording is the timer's when the first byte comes,
        // as for --wav; the speaker held back until now is dropped.
        resampler_ = std::make_unique<Resampler>(ExactRateOfPeriod(channel0Period_ ? channel0Period_() : 65536), rate_);
    }
    speakerPending_.clear();
    dacBytes_.push_back(value);
    if (dacBytes_.size() >= kDacBatch) {
        FlushDac();
        StopWhenFull();
    }
}

void RenderRecorder::SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) {
    if (resampler_) return;
    speakerUsed_ = true;
    speaker_.SpeakerChanged(time, state);
    speaker_.RenderUntil(time, speakerPending_);
    // A speaker that sounds for long is the recording: from then on it streams.
    if (speakerPending_.size() >= std::size_t(rate_) * kSpeakerHoldSeconds) {
        Write(speakerPending_);
        speakerPending_.clear();
        StopWhenFull();
    }
}

bool RenderRecorder::Finish(pc::Tick end, std::string& why) {
    if (resampler_) {
        speakerPending_.clear();
        FlushDac();
        out_.clear();
        resampler_->Flush(out_);
        Write(out_);
    } else if (speakerUsed_) {
        speaker_.RenderUntil(end, speakerPending_);
        Write(speakerPending_);
        speakerPending_.clear();
    }
    // A run without any sound still leaves a valid, empty file.
    if (!EnsureOpen()) {
        why = why_;
        return false;
    }
    return writer_.Close(why);
}

void RenderRecorder::Discard() {
    writer_.Abandon();
    opened_ = false;
    failed_ = true;
}

}  // namespace host
