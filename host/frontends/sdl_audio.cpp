/*
 * Turns the machine's time-stamped sound events into device audio and holds the machine to real
 * speed on the same path. DacByte and SpeakerChanged feed the renderer; Pace renders up to the
 * current tick, queues the result through an SDL stream that converts it to the device's format,
 * then sleeps until the queue is down to the target latency. Without a device the events are
 * dropped and Pace sleeps against the steady clock. A nonzero device_ selects between the two.
 */
#include "host/frontends/sdl_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "pc/pit.h"

namespace host {

// ---------------------------------------------------------------------------
// SdlAudio

namespace {

bool AlsaHasCards() {
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    return cards && std::getline(cards, first) && first.find("no soundcards") == std::string::npos;
}

// Where there is no sound card at all, ALSA's library (also under sndio and
// OSS emulation) fills standard error with complaints before SDL can say "no
// device": then only the sound servers, which may play elsewhere, are tried.
// A driver the user named in SDL_AUDIODRIVER is always used as asked.
void AvoidAlsaWithoutCards() {
    if (SDL_GetHint(SDL_HINT_AUDIODRIVER) != nullptr || AlsaHasCards()) return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const std::string name = SDL_GetAudioDriver(i);
        if (name != "pulseaudio" && name != "pipewire" && name != "jack") continue;
        drivers += (drivers.empty() ? "" : ",") + name;
    }
    // With none of the three servers built into SDL a name is still set, since leaving the hint
    // unset would let SDL try ALSA after all.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.empty() ? "none" : drivers.c_str());
}

}  // namespace

SdlAudio::SdlAudio(const HostOptions& options, const std::string& programName, AudioRequest request)
    : renderer_(request.rate),
      latencyMs_(std::clamp(options.latencyMs, 10, 1000)),
      gain_(float(options.volumePercent) / 100.0f) {
    OpenDevice(options, programName, request);
}

SdlAudio::~SdlAudio() { Close(); }

// May be called more than once: the handles are zeroed, so the destructor does nothing after an
// explicit Close. SDL_Quit runs just when no other subsystem is up, so a window's video survives.
void SdlAudio::Close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (stream_ != nullptr) SDL_FreeAudioStream(stream_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (subsystem_ && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    device_ = 0;
    stream_ = nullptr;
    subsystem_ = false;
}

void SdlAudio::OpenDevice(const HostOptions& options, const std::string& programName, const AudioRequest& request) {
    std::string why;
    AvoidAlsaWithoutCards();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
    } else {
        subsystem_ = true;
        SDL_AudioSpec wanted{};
        wanted.freq = request.rate;
        wanted.format = request.format;
        wanted.channels = request.channels;
        wanted.samples = request.samples;
        const char* name = options.audioDevice.empty() ? nullptr : options.audioDevice.c_str();
        device_ = SDL_OpenAudioDevice(name, 0, &wanted, &obtained_, SDL_AUDIO_ALLOW_ANY_CHANGE);
        if (device_ == 0) why = SDL_GetError();
    }
    if (device_ != 0) {
        stream_ =
            SDL_NewAudioStream(AUDIO_F32SYS, 1, obtained_.freq, obtained_.format, obtained_.channels, obtained_.freq);
        if (stream_ == nullptr) {
            why = SDL_GetError();
            // A device without its converter is of no use, so it is closed and the failure takes
            // the same way out as a device that did not open.
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
    }
    if (device_ != 0) {
        // Rendering at the granted rate leaves the stream just the sample format and the channels
        // to convert.
        renderer_ = ZeroOrderHoldRenderer(obtained_.freq);
        return;
    }
    static bool said = false;
    if (said) return;
    said = true;
    const std::string device = options.audioDevice.empty() ? "" : " \"" + options.audioDevice + "\"";
    std::fprintf(stderr, "%s: no sound: no audio device%s could be opened (SDL: %s); the run keeps to the wall clock\n",
                 programName.c_str(), device.c_str(), why.empty() ? "no reason given" : why.c_str());
}

void SdlAudio::DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) {
    if (device_ != 0) renderer_.DacByte(time, value, source);
}

void SdlAudio::SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) {
    if (device_ != 0) renderer_.SpeakerChanged(time, state);
}

std::uint32_t SdlAudio::QueuedBytes() const { return device_ != 0 ? SDL_GetQueuedAudioSize(device_) : 0; }

void SdlAudio::Pace(pc::Tick now) {
    if (device_ == 0) {
        WaitForWallClock(now);
        return;
    }
    QueueRendered(now);
    WaitForQueue();
}

void SdlAudio::QueueRendered(pc::Tick now) {
    samples_.clear();
    renderer_.RenderUntil(now, samples_);
    // More than a second at once: the machine ran unheard (a seek, --start);
    // playing it now would only hold the picture back.
    if (samples_.size() > std::size_t(renderer_.Rate())) samples_.clear();
    if (samples_.empty()) return;
    if (gain_ != 1.0f) {
        for (float& sample : samples_) sample = std::clamp(sample * gain_, -1.0f, 1.0f);
    }
    SDL_AudioStreamPut(stream_, samples_.data(), int(samples_.size() * sizeof(float)));
    const int available = SDL_AudioStreamAvailable(stream_);
    if (available <= 0) return;
    converted_.resize(std::size_t(available));
    const int got = SDL_AudioStreamGet(stream_, converted_.data(), available);
    if (got > 0) SDL_QueueAudio(device_, converted_.data(), std::uint32_t(got));
}

// For example, 16-bit stereo at 48000 Hz is 4 bytes a frame and 192000 a second, so 50 ms of
// latency is a target of 9600 bytes; with 13440 queued the excess is 20 ms.
void SdlAudio::WaitForQueue() {
    const std::uint32_t frameBytes = std::uint32_t(SDL_AUDIO_BITSIZE(obtained_.format) / 8) * obtained_.channels;
    const std::uint64_t bytesPerSecond = std::uint64_t(frameBytes) * std::uint64_t(obtained_.freq);
    const std::uint32_t target = std::uint32_t(bytesPerSecond * std::uint64_t(latencyMs_) / 1000);
    std::uint32_t queued = SDL_GetQueuedAudioSize(device_);
    if (!started_) {
        // Play only once the queue holds the full latency, so it never runs dry
        // right after the start.
        queuedAtLastPace_ = queued;
        if (queued < target) return;
        SDL_PauseAudioDevice(device_, 0);
        started_ = true;
    }
    // A device that stops consuming (unplugged, stuck) must not hang the run.
    const std::uint32_t startTicks = SDL_GetTicks();
    std::uint32_t lastQueued = queued;
    std::uint32_t lastProgress = startTicks;
    while (queued > target) {
        const std::uint64_t excessMs = std::uint64_t(queued - target) * 1000 / bytesPerSecond;
        // At least 1 ms, so the loop does not spin, and at most 20, so a stuck device is noticed
        // in time.
        SDL_Delay(std::uint32_t(std::clamp<std::uint64_t>(excessMs, 1, 20)));
        queued = SDL_GetQueuedAudioSize(device_);
        const std::uint32_t nowTicks = SDL_GetTicks();
        // Just a shrinking queue counts as progress. After 500 ms without any, the queue is thrown
        // away and the run goes on.
        if (queued < lastQueued) {
            lastQueued = queued;
            lastProgress = nowTicks;
        } else if (nowTicks - lastProgress > 500) {
            SDL_ClearQueuedAudio(device_);
            queued = 0;
            break;
        }
    }
    queuedAtLastPace_ = queued;
}

void SdlAudio::WaitForWallClock(pc::Tick now) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point wall = Clock::now();
    // The first call, or a tick below the base because a new machine began at 0, sets the base and
    // does not wait.
    if (!clockStarted_ || now < tickBase_) {
        clockStarted_ = true;
        clockBase_ = wall;
        tickBase_ = now;
        return;
    }
    // Time is measured from the base, so rounding does not add up from frame to frame; kPitHz
    // ticks after it are due one second later.
    const auto virtualElapsed = std::chrono::microseconds((now - tickBase_) * 1000000 / pc::kPitHz);
    const Clock::time_point due = clockBase_ + virtualElapsed;
    if (due > wall) {
        std::this_thread::sleep_until(due);
    } else if (wall - due > std::chrono::milliseconds(250)) {
        // Far behind (a slow host, a stop in a debugger): start again from
        // here instead of racing to catch up.
        clockBase_ = wall;
        tickBase_ = now;
    }
}

// The old renderer's position belongs to the previous machine's clock, so a fresh one is made at
// the same rate and moved on to `now`.
void SdlAudio::Restart(pc::Tick now) {
    renderer_ = ZeroOrderHoldRenderer(renderer_.Rate());
    Skip(now);
}

// Rendering and discarding is what moves the renderer past the unheard stretch; clearing
// clockStarted_ makes the next wall-clock wait set a new base.
void SdlAudio::Skip(pc::Tick now) {
    samples_.clear();
    if (device_ != 0) renderer_.RenderUntil(now, samples_);
    samples_.clear();
    clockStarted_ = false;
}

void SdlAudio::SetFrozen(bool frozen, pc::Tick now) {
    // A device that has not started stays paused, or it would play before the queue holds the full
    // latency.
    if (device_ != 0 && started_) SDL_PauseAudioDevice(device_, frozen ? 1 : 0);
    if (!frozen) {
        clockBase_ = std::chrono::steady_clock::now();
        tickBase_ = now;
    }
}

}  // namespace host
