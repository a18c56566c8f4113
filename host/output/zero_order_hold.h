// The DAC and speaker as a person hears them: time-stamped bytes and speaker
// states rendered to samples at a fixed rate, for every front end that plays
// sound (the window, the terminal, the web page).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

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
    std::uint64_t ticksPerSample_;          // kPitHz / rate
    std::uint64_t tickRemainderPerSample_;  // kPitHz % rate
    std::uint64_t nextSample_ = 0;
    pc::Tick nextStart_ = 0;            // SampleStart(nextSample_)
    std::uint64_t startRemainder_ = 0;  // nextSample_ * kPitHz % rate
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

}  // namespace host
