#include "host/output/wav_writer.h"

#include <algorithm>
#include <array>
#include <string>
#include <limits>

#include "host/run/exit_codes.h"
#include "pc/pit.h"

namespace host {
namespace {

constexpr std::size_t kHeaderBytes = 44;
// Full swing of the speaker cone around the silent middle, out of 127.
constexpr int kSpeakerSwing = 96;

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::uint32_t RateOfPeriod(std::uint32_t period) {
    if (period == 0) period = 65536;
    return std::uint32_t((pc::kPitHz + period / 2) / period);
}

std::vector<std::uint8_t> WavHeader(std::uint32_t rate, std::uint32_t samples) {
    // RIFF chunks are word aligned: an odd count of bytes gets a pad byte.
    const std::uint32_t pad = samples & 1u;
    std::vector<std::uint8_t> h;
    h.reserve(kHeaderBytes);
    PutTag(h, "RIFF");
    PutLe(h, 36 + samples + pad, 4);
    PutTag(h, "WAVE");
    PutTag(h, "fmt ");
    PutLe(h, 16, 4);    // fmt chunk size
    PutLe(h, 1, 2);     // PCM
    PutLe(h, 1, 2);     // mono
    PutLe(h, rate, 4);  // samples per second
    PutLe(h, rate, 4);  // bytes per second
    PutLe(h, 1, 2);     // block align
    PutLe(h, 8, 2);     // bits per sample
    PutTag(h, "data");
    PutLe(h, samples, 4);
    return h;
}

WavFile::~WavFile() = default;

namespace {

// The data chunk's size field is 32 bits: a longer recording is cut there.
std::uint32_t HeaderCount(std::uint64_t samples) {
    return std::uint32_t(std::min<std::uint64_t>(samples, 0xFFFFFFD0u));
}

}  // namespace

bool WavFile::Open(const std::filesystem::path& file, std::string& why) {
    samples_ = 0;
    if (!output_.Open(file, why)) return false;
    output_.KeepPartialOnFailure();
    Refresh(kSpeakerRate);
    return true;
}

void WavFile::Append(std::uint8_t sample) {
    gathered_[gatheredCount_++] = sample;
    if (gatheredCount_ == gathered_.size()) WriteGathered();
}

void WavFile::WriteGathered() {
    if (gatheredCount_ != 0) output_.Write(gathered_.data(), gatheredCount_);
    samples_ += gatheredCount_;
    gatheredCount_ = 0;
}

void WavFile::Append(const std::vector<std::uint8_t>& samples) {
    if (samples.empty()) return;
    WriteGathered();
    output_.Write(samples.data(), samples.size());
    samples_ += samples.size();
}

void WavFile::Refresh(std::uint32_t rate) {
    WriteGathered();
    output_.Flush();
    // Only what reached the disk counts: after a short write the header still
    // describes readable samples.
    const std::uint64_t onDisk = output_.Written() > kHeaderBytes ? output_.Written() - kHeaderBytes : 0;
    const std::vector<std::uint8_t> header = WavHeader(rate, HeaderCount(onDisk));
    if (output_.Written() == 0) {
        output_.Write(header.data(), header.size());
        output_.Flush();
    } else {
        output_.WriteAt(0, header.data(), header.size());
    }
}

bool WavFile::Finish(std::uint32_t rate, std::string& why) {
    if (!output_.IsOpen()) {
        why = "no WAV file open";
        return false;
    }
    WriteGathered();
    // RIFF chunks are word aligned: an odd count of bytes gets a pad byte.
    if (HeaderCount(samples_) & 1u) output_.Write("", 1);
    output_.Flush();
    const std::uint64_t onDisk = output_.Written() > kHeaderBytes ? output_.Written() - kHeaderBytes : 0;
    const std::vector<std::uint8_t> header = WavHeader(rate, HeaderCount(std::min(samples_, onDisk)));
    output_.WriteAt(0, header.data(), header.size());
    return output_.Commit(why);
}

WavRecorder::WavRecorder(std::function<std::uint32_t()> channel0Period) : channel0Period_(std::move(channel0Period)) {}

void WavRecorder::DacByte(pc::Tick time, std::uint8_t value, pc::DacSource) {
    if (time < plainUntil_ && file_.AppendIfRoom(value)) return;
    DacByteSlow(time, value);
}

// Out of line, so the common path above saves no registers.
[[gnu::noinline]] void WavRecorder::DacByteSlow(pc::Tick time, std::uint8_t value) {
    if (dacRate_ == 0) dacRate_ = RateOfPeriod(channel0Period_ ? channel0Period_() : 65536);
    file_.Append(value);
    if (time >= nextRefresh_) RefreshIfDue(time);
    plainUntil_ = nextRefresh_;
}

void WavRecorder::RefreshIfDue(pc::Tick time) {
    if (time < nextRefresh_ || finished_) return;
    nextRefresh_ = time + pc::kPitHz;
    if (dacRate_ == 0 && !speaker_.empty()) {
        std::vector<std::uint8_t> samples;
        RenderSamples(speaker_, speakerStart_, speakerIndex_, time, kSpeakerRate, samples);
        file_.Append(samples);
        DropUsedChanges();
    }
    file_.Refresh(Rate());
    if (!stopped_ && file_.Samples() + 2 * std::uint64_t(Rate()) >= sampleLimit_) {
        stopped_ = true;
        throw pc::PowerOff{kExitOutput, "--wav: a WAV holds at most 4 GiB, " +
                                            std::to_string(file_.Samples() / Rate()) + " s of sound at " +
                                            std::to_string(Rate()) + " Hz: the run stops there with the file whole"};
    }
}

void WavRecorder::SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) {
    // Once a DAC speaks the recording is the DAC's; the speaker is kept only
    // while it is the sole sound.
    if (dacRate_ != 0) return;
    if (speaker_.empty()) speakerStart_ = time;
    speaker_.push_back({time, state});
    // Render as the run goes, so a long speaker-only run holds only the
    // changes of the samples still open.
    if (speaker_.size() >= kSpeakerBatch) {
        std::vector<std::uint8_t> samples;
        RenderSamples(speaker_, speakerStart_, speakerIndex_, time, kSpeakerRate, samples);
        file_.Append(samples);
        DropUsedChanges();
    }
    if (time >= nextRefresh_) RefreshIfDue(time);
}

void WavRecorder::DropUsedChanges() {
    // The change in force at the start of the next sample and those after it.
    const pc::Tick nextFrom = speakerStart_ + speakerIndex_ * pc::kPitHz / kSpeakerRate;
    std::size_t keep = 0;
    while (keep + 1 < speaker_.size() && speaker_[keep + 1].time <= nextFrom) ++keep;
    speaker_.erase(speaker_.begin(), speaker_.begin() + std::ptrdiff_t(keep));
}

namespace {

// Ticks of [from, to) at which the timer-2 output is high, for one state.
[[gnu::always_inline]] inline std::uint64_t HighTicks(const pc::SpeakerState& state, pc::Tick from, pc::Tick to) {
    if (from >= to) return 0;
    if (!state.counting) return state.outputWhenIdle ? to - from : 0;
    if (state.mode == 0) {
        // Low from the load until the count runs out, then high.
        const pc::Tick rise = state.loadTime + state.count;
        return to > std::max(from, rise) ? to - std::max(from, rise) : 0;
    }
    std::uint64_t high = 0;
    for (pc::Tick t = from; t < to; ++t) high += pc::Pit::Channel2OutputAt(state, t) ? 1 : 0;
    return high;
}

}  // namespace

void WavRecorder::RenderSamples(const std::vector<SpeakerChange>& changes, pc::Tick start, std::uint64_t& index,
                                pc::Tick end, std::uint32_t rate, std::vector<std::uint8_t>& samples) {
    if (changes.empty() || rate == 0) return;
    constexpr pc::Tick kNever = std::numeric_limits<pc::Tick>::max();
    const SpeakerChange* const change = changes.data();
    const std::size_t count = changes.size();
    std::size_t current = 0;
    // Sample n covers [start + n * Hz / rate, start + (n + 1) * Hz / rate):
    // each sample starts where the one before it ended.
    pc::Tick from = start + index * pc::kPitHz / rate;
    for (;; ++index) {
        const pc::Tick to = start + (index + 1) * pc::kPitHz / rate;
        if (to > end) break;
        while (current + 1 < count && change[current + 1].time <= from) ++current;
        std::uint64_t high = 0;
        bool sounding = false;
        // Each change in force during the sample covers its own stretch, from
        // `a` to the next change or the sample's end; returns the time of
        // that next change.
        const auto stretch = [&](std::size_t c, pc::Tick a) {
            const pc::Tick next = c + 1 < count ? change[c + 1].time : kNever;
            const pc::Tick b = std::min(to, next);
            if (a < b && change[c].state.data) {
                sounding = true;
                high += HighTicks(change[c].state, a, b);
            }
            return next;
        };
        pc::Tick next = stretch(current, from);
        for (std::size_t c = current + 1; next < to; ++c) next = stretch(c, change[c].time);
        if (!sounding) {
            samples.push_back(128);
        } else {
            // Average cone position over the period: -swing (low) .. +swing (high).
            const std::int64_t span = std::int64_t(to - from);
            const std::int64_t level = (std::int64_t(high) * 2 - span) * kSpeakerSwing;
            const std::int64_t rounded = (level >= 0 ? level + span / 2 : level - span / 2) / span;
            samples.push_back(std::uint8_t(128 + rounded));
        }
        from = to;
    }
}

std::vector<std::uint8_t> WavRecorder::RenderSpeaker(const std::vector<SpeakerChange>& changes, pc::Tick end,
                                                     std::uint32_t rate) {
    std::vector<std::uint8_t> samples;
    if (changes.empty() || end <= changes.front().time) return samples;
    std::uint64_t index = 0;
    RenderSamples(changes, changes.front().time, index, end, rate, samples);
    return samples;
}

bool WavRecorder::Finish(pc::Tick end, std::string& why) {
    if (finished_) return true;
    finished_ = true;
    std::uint32_t rate = dacRate_;
    if (rate == 0) {
        rate = kSpeakerRate;
        std::vector<std::uint8_t> samples;
        if (!speaker_.empty() && end > speakerStart_) {
            RenderSamples(speaker_, speakerStart_, speakerIndex_, end, rate, samples);
        }
        file_.Append(samples);
    }
    return file_.Finish(rate, why);
}

}  // namespace host
