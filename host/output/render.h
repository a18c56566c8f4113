// --render: the machine's sound as a sound file at a chosen rate. DAC bytes
// (one per timer interrupt) are taken at the timer's exact rate and
// resampled band-limited; a run whose only sound is the PC speaker has the
// speaker rendered straight at the output rate. The file is created with the
// first sound (or at the end), so a run that is discarded leaves nothing.
// A WAV's header counts its bytes in 32 bits: a render that would pass 4 GiB
// stops the run there (pc::PowerOff, exit code 4) with the file whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/output/resampler.h"
#include "host/output/zero_order_hold.h"
#include "host/output/sound_file.h"
#include "pc/audio_sink.h"

namespace host {

class RenderRecorder : public pc::AudioSink {
public:
    // `channel0Period` tells PIT channel 0's reload value at the moment.
    RenderRecorder(std::filesystem::path file, SoundFormat format, int rate,
                   std::function<std::uint32_t()> channel0Period);

    // The most sound frames a 16-bit mono WAV can describe, its header's
    // chunks included.
    static constexpr std::uint64_t kWavFrameLimit = (0xFFFFFFFFull - 4096) / 2;
    // Another limit, for tests.
    void LimitFrames(std::uint64_t frames) { frameLimit_ = frames; }

    void DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) override;
    void SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) override;
    // The run ended at `end`: writes the rest and closes the file.
    bool Finish(pc::Tick end, std::string& why);
    // The run is not worth keeping: the target is left as it was.
    void Discard();

    std::uint64_t Frames() const { return writer_.Frames(); }
    int Rate() const { return rate_; }
    SoundFormat Format() const { return format_; }
    const std::filesystem::path& File() const { return file_; }

private:
    bool EnsureOpen();
    // Writes what the file can still hold.
    void Write(const std::vector<float>& samples);
    void FlushDac();
    // The file is full: the run stops (once).
    void StopWhenFull();

    std::filesystem::path file_;
    SoundFormat format_;
    int rate_;
    std::function<std::uint32_t()> channel0Period_;
    SoundFileWriter writer_;
    bool opened_ = false;
    bool failed_ = false;
    std::uint64_t frameLimit_;
    bool full_ = false;
    bool stopped_ = false;
    std::string why_;
    std::unique_ptr<Resampler> resampler_;  // from the first DAC byte on
    std::vector<std::uint8_t> dacBytes_;
    ZeroOrderHoldRenderer speaker_;
    bool speakerUsed_ = false;
    std::vector<float> speakerPending_;
    std::vector<float> out_;
};

}  // namespace host
