// Sound for the window and the terminal: the machine's DAC bytes and PC
// speaker, time-stamped in virtual ticks, rendered as a DAC does (each value
// held until the next one), then handed to one SDL audio device in whatever
// format, rate and channel count the device grants. The same object paces the
// machine: it lets the machine run only as far ahead as the audio queue's
// latency, or, without a device, as far as the wall clock allows.
#pragma once

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/run/options.h"
#include "pc/audio_sink.h"

namespace host {

// Renders mono float samples in [-1, 1] at a fixed rate. Sample n covers the
// ticks [n * kPitHz / rate, (n + 1) * kPitHz / rate) and is the mean level
// over them: the exact area of the held DAC value and a few points of the
// speaker wave, which keeps a DAC at any rate free of jitter and aliasing
// steps. Times must not go backwards; a late one is treated as "now".
class ZeroOrderHoldRenderer {
public:
    static constexpr float kSpeakerLevel = 0.5f;
    // The speaker's sound passes a first-order high-pass at this frequency.
    static constexpr double kSpeakerCutoffHz = 10.0;
    static constexpr int kSpeakerPoints = 4;  // speaker wave points per sample

    explicit ZeroOrderHoldRenderer(int rate);

    int Rate() const { return rate_; }
    void DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source);
    void SpeakerChanged(pc::Tick time, const pc::SpeakerState& state);
    // Appends every sample that ends at or before `time`.
    void RenderUntil(pc::Tick time, std::vector<float>& out);
    // First tick of sample `index` (exact integer arithmetic, no drift).
    pc::Tick SampleStart(std::uint64_t index) const;
    std::uint64_t SamplesRendered() const { return nextSample_; }

private:
    struct Change {
        pc::Tick time;
        bool speaker;  // else a DAC byte
        pc::DacSource source;
        std::uint8_t value;
        pc::SpeakerState state;
    };
    // Sums of the DAC and speaker levels over [from, to), in tick units.
    struct Areas {
        double dac = 0.0;
        double speaker = 0.0;
        Areas& operator+=(const Areas& other) {
            dac += other.dac;
            speaker += other.speaker;
            return *this;
        }
    };
    Areas Area(pc::Tick from, pc::Tick to) const;
    double SpeakerSound(double level);
    void Apply(const Change& change);
    pc::Tick Stamp(pc::Tick time);
    int SpeakerPointsHigh(pc::Tick from, pc::Tick span, int points) const;
    void HeldLevelsChanged();
    double MixedLevel(pc::Tick start, pc::Tick end);

    int rate_;
    std::uint64_t ticksPerSample_;         // kPitHz / rate
    std::uint64_t tickRemainderPerSample_;  // kPitHz % rate
    std::uint64_t nextSample_ = 0;
    pc::Tick nextStart_ = 0;             // SampleStart(nextSample_)
    std::uint64_t startRemainder_ = 0;   // nextSample_ * kPitHz % rate
    pc::Tick lastStamp_ = 0;
    std::vector<Change> pending_;
    std::size_t pendingDone_ = 0;
    std::array<int, pc::kDacSources> dacLevel_{};  // value - 80h per source
    pc::SpeakerState speaker_{};
    double heldDac_ = 0.0;        // the DAC levels' sum / 128
    bool speakerSteady_ = true;   // timer 2's output cannot change within a sample
    double steadySpeaker_ = 0.0;  // the speaker's level while it is steady
    double speakerPole_;
    double speakerLastIn_ = 0.0;
    double speakerLastOut_ = 0.0;
};

// What the front end asks the device for; SDL may grant anything else.
struct AudioRequest {
    int rate = 48000;
    std::uint8_t channels = 2;
    SDL_AudioFormat format = AUDIO_S16SYS;
    std::uint16_t samples = 512;
};

class SdlAudio : public pc::AudioSink {
public:
    // Opens SDL's audio subsystem and a device (options.audioDevice, or the
    // default). Without one it says once on stderr that there is no sound.
    SdlAudio(const HostOptions& options, const std::string& programName, AudioRequest request = {});
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) override;
    void SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) override;

    bool HasDevice() const { return device_ != 0; }
    const SDL_AudioSpec& Obtained() const { return obtained_; }
    int TargetLatencyMs() const { return latencyMs_; }
    // The device plays (it starts once the queue first holds the latency).
    bool Playing() const { return started_; }
    // Bytes waiting in the device queue, in the device's own format.
    std::uint32_t QueuedBytes() const;
    // The queue as the last Pace left it.
    std::uint32_t QueuedAtLastPace() const { return queuedAtLastPace_; }
    std::uint64_t SamplesRendered() const { return renderer_.SamplesRendered(); }

    // Renders the sound up to `now`, queues it and waits until no more than
    // the target latency is queued (or, without a device, until the wall
    // clock has caught up with `now`).
    void Pace(pc::Tick now);
    // Freezing stops the device; thawing resumes it and takes the wall clock
    // up again from `now`.
    void SetFrozen(bool frozen, pc::Tick now);
    // Gives the device back; the sink then drops what it is told.
    void Close();
    // A new machine (the next module of a list) starts its clock at 0: the
    // device goes on playing what it holds, the sound starts again from `now`.
    void Restart(pc::Tick now);
    // The machine ran to `now` unheard (a seek): what it played meanwhile is
    // dropped, and the wall clock is taken up again from `now`.
    void Skip(pc::Tick now);
    // The host's volume: 1 plays the machine's level; louder clips.
    void SetGain(float gain) { gain_ = std::clamp(gain, 0.0f, 4.0f); }
    float Gain() const { return gain_; }

private:
    void OpenDevice(const HostOptions& options, const std::string& programName, const AudioRequest& request);
    void QueueRendered(pc::Tick now);
    void WaitForQueue();
    void WaitForWallClock(pc::Tick now);

    bool subsystem_ = false;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec obtained_{};
    SDL_AudioStream* stream_ = nullptr;
    ZeroOrderHoldRenderer renderer_;
    int latencyMs_;
    bool started_ = false;
    std::uint32_t queuedAtLastPace_ = 0;
    float gain_ = 1.0f;
    std::vector<float> samples_;
    std::vector<std::uint8_t> converted_;
    // Wall-clock pacing without a device.
    bool clockStarted_ = false;
    std::chrono::steady_clock::time_point clockBase_{};
    pc::Tick tickBase_ = 0;
};

}  // namespace host
