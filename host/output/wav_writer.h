// The machine's sound as a WAV file: 8-bit unsigned mono.
//
// DAC devices (Sound Blaster direct output, parallel-port DACs): one sample
// per byte the program wrote, bit-exact, at the rate of PIT channel 0 when
// the first byte came (round(1193182 / period): 12301 Hz at divisor 97).
// When no DAC byte is written at all and only the PC speaker sounds, the
// speaker is rendered at kSpeakerRate: each sample is the speaker cone's
// average position over its period, computed from the timer-2 wave.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/output/output_file.h"
#include "pc/audio_sink.h"

namespace host {

// The player's mixing rate (divisor 97), used for speaker-only recordings.
inline constexpr std::uint32_t kSpeakerRate = 12301;

// Sample rate of a periodic timer with reload `period` (1..65536).
std::uint32_t RateOfPeriod(std::uint32_t period);

// A WAV file being written. Its header is valid from the start and is
// rewritten by Refresh with the samples on disk so far, so a run killed at
// any moment leaves a WAV that players read up to the last refresh. The file
// goes through an OutputFile: in place when Finish succeeds; on a write
// failure (full disk, a file size limit) the part written stays readable
// beside it.
class WavFile {
public:
    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    bool Open(const std::filesystem::path& file, std::string& why);
    void Append(std::uint8_t sample);
    void Append(const std::vector<std::uint8_t>& samples);
    // The buffered samples to disk and the header to match, at `rate`.
    void Refresh(std::uint32_t rate);
    // Writes the header with `rate` and the sample count; puts the file in
    // place. False with one line naming the file when any byte was lost.
    bool Finish(std::uint32_t rate, std::string& why);
    std::uint64_t Samples() const { return samples_ + gatheredCount_; }
    // Appends unless the sample would fill the gathered block (then Append
    // writes it out): the per-sample path, with no call.
    bool AppendIfRoom(std::uint8_t sample) {
        if (gatheredCount_ + 1 >= gathered_.size()) return false;
        gathered_[gatheredCount_++] = sample;
        return true;
    }

private:
    // One sample per timer interrupt: gathered here and written in blocks.
    void WriteGathered();
    OutputFile output_;
    std::uint64_t samples_ = 0;  // those handed to output_; the gathered ones come on top
    std::array<std::uint8_t, 4096> gathered_{};
    std::size_t gatheredCount_ = 0;
};

// The 44-byte header of an 8-bit mono PCM WAV with `samples` samples.
std::vector<std::uint8_t> WavHeader(std::uint32_t rate, std::uint32_t samples);

class WavRecorder : public pc::AudioSink {
public:
    // `channel0Period` tells PIT channel 0's reload value at the moment.
    explicit WavRecorder(std::function<std::uint32_t()> channel0Period);

    bool Open(const std::filesystem::path& file, std::string& why) { return file_.Open(file, why); }
    void DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) override;
    void SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) override;
    // The run ended at `end`: renders the speaker if it was the only sound,
    // completes the file.
    bool Finish(pc::Tick end, std::string& why);

    // A WAV's header counts its bytes in 32 bits: a recording that comes
    // within two seconds of that stops the run (pc::PowerOff, exit code 4)
    // at its next refresh, the file whole. Another limit, for tests.
    static constexpr std::uint64_t kSampleLimit = 0xFFFFFFD0u;
    void LimitSamples(std::uint64_t samples) { sampleLimit_ = samples; }

    // The speaker's samples between `from` and `end` for a list of changes
    // (pure; exposed for tests).
    struct SpeakerChange {
        pc::Tick time;
        pc::SpeakerState state;
    };
    static std::vector<std::uint8_t> RenderSpeaker(const std::vector<SpeakerChange>& changes, pc::Tick end,
                                                   std::uint32_t rate);

private:
    std::function<std::uint32_t()> channel0Period_;
    WavFile file_;
    std::uint64_t sampleLimit_ = kSampleLimit;
    bool stopped_ = false;
    std::uint32_t dacRate_ = 0;  // 0 until the first DAC byte
    // Renders the samples from `index` on that end by `end`; advances index.
    static void RenderSamples(const std::vector<SpeakerChange>& changes, pc::Tick start, std::uint64_t& index,
                              pc::Tick end, std::uint32_t rate, std::vector<std::uint8_t>& samples);
    void DropUsedChanges();
    // Renders the speaker up to `time` and refreshes the file's header when a
    // virtual second has passed since the last refresh.
    void RefreshIfDue(pc::Tick time);
    std::uint32_t Rate() const { return dacRate_ != 0 ? dacRate_ : kSpeakerRate; }
    // The first DAC byte, a due refresh, a full block: everything DacByte
    // does besides storing the byte.
    void DacByteSlow(pc::Tick time, std::uint8_t value);
    static constexpr std::size_t kSpeakerBatch = 4096;
    pc::Tick nextRefresh_ = 0;
    // Before this time a DAC byte only needs storing: nextRefresh_ once the
    // DAC's rate is known, 0 before. Never later than nextRefresh_.
    pc::Tick plainUntil_ = 0;

    std::vector<SpeakerChange> speaker_;  // changes of the samples not yet written
    pc::Tick speakerStart_ = 0;
    std::uint64_t speakerIndex_ = 0;
    bool finished_ = false;
};

}  // namespace host
