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

#include "host/output/zero_order_hold.h"
#include "host/run/options.h"
#include "pc/audio_sink.h"

namespace host {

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
