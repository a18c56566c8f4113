// The sound of a recording: what the program wrote to its DAC, one sample
// per byte at the exact rate of PIT channel 0 as the WAV capture has it,
// resampled to the video's rate with the band-limited resampler, and kept on
// the machine's clock: the stretch before the first byte is silence of its
// own length, and a pause in the bytes (a stopped player, a frozen machine)
// is the DAC's held value for as long as it lasted, so picture and sound
// never drift apart.
//
// While no DAC has spoken, a PC speaker is rendered instead (the mean cone
// position over each output sample); once a DAC speaks it is the recording's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/output/resampler.h"
#include "host/frontends/sdl_audio.h"
#include "pc/audio_sink.h"

namespace host {

class SoundTrack : public pc::AudioSink {
public:
    // The track starts at virtual time `start`; `channel0Period` tells PIT
    // channel 0's reload value at the moment of the first DAC byte.
    SoundTrack(pc::Tick start, int outputRate, std::function<std::uint32_t()> channel0Period);
    ~SoundTrack() override;

    void DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) override;
    void SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) override;

    // Appends the output samples that are ready for the time up to `now`.
    void Take(pc::Tick now, std::vector<float>& out);
    // The run ended at `end`: appends the rest, so that the track holds
    // exactly the samples of [start, end).
    void Finish(pc::Tick end, std::vector<float>& out);

    // Output samples of [start, time) at the output rate.
    std::uint64_t SamplesUntil(pc::Tick time) const;
    std::uint64_t SamplesHandedOut() const { return handedOut_; }

private:
    // Input samples of the DAC stream due by `time`.
    std::uint64_t InputDue(pc::Tick time) const;
    // No byte for longer than the timer's jitter before `time`.
    bool Paused(pc::Tick time) const;
    void FillTo(std::uint64_t inputIndex);
    void Resample();
    void Emit(std::vector<float>& from, std::vector<float>& out, std::uint64_t limit);

    pc::Tick start_;
    int outputRate_;
    std::function<std::uint32_t()> channel0Period_;

    // The DAC stream, from its first byte on.
    std::unique_ptr<Resampler> resampler_;
    double inputRate_ = 0.0;
    pc::Tick inputStart_ = 0;         // virtual time of input sample 0
    std::uint64_t inputSamples_ = 0;  // fed so far (bytes and fill)
    std::uint8_t held_ = 128;
    pc::Tick lastByte_ = 0;
    std::vector<std::uint8_t> pending_;
    std::vector<float> resampled_;

    // The speaker, while no DAC has spoken.
    std::unique_ptr<ZeroOrderHoldRenderer> speaker_;
    std::vector<float> speakerSamples_;
    std::uint64_t speakerSkipped_ = 0;

    std::uint64_t handedOut_ = 0;
};

}  // namespace host
