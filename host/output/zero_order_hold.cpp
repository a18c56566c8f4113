// The zero-order-hold renderer (zero_order_hold.h): no SDL, so the headless
// renders use it without the window and sound libraries.
#include <algorithm>
#include <cmath>

#include "host/output/zero_order_hold.h"
#include "pc/pit.h"

namespace host {

ZeroOrderHoldRenderer::ZeroOrderHoldRenderer(int rate)
    : rate_(rate > 0 ? rate : 48000),
      ticksPerSample_(pc::kPitHz / std::uint64_t(rate_)),
      tickRemainderPerSample_(pc::kPitHz % std::uint64_t(rate_)),
      speakerPole_(std::exp(-2.0 * 3.14159265358979323846 * kSpeakerCutoffHz / double(rate_))) {}

pc::Tick ZeroOrderHoldRenderer::SampleStart(std::uint64_t index) const {
    // index * kPitHz stays below 2^64 for more than four years of sound.
    return index * pc::kPitHz / std::uint64_t(rate_);
}

pc::Tick ZeroOrderHoldRenderer::Stamp(pc::Tick time) {
    // Devices report in time order; a stamp from before what was already
    // rendered can only be applied from now on.
    pc::Tick floor = std::max(lastStamp_, nextStart_);
    lastStamp_ = std::max(time, floor);
    return lastStamp_;
}

void ZeroOrderHoldRenderer::DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) {
    pending_.push_back(Change{Stamp(time), false, source, value, {}});
}

void ZeroOrderHoldRenderer::SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) {
    pending_.push_back(Change{Stamp(time), true, pc::DacSource::SoundBlaster, 0, state});
}

void ZeroOrderHoldRenderer::Apply(const Change& change) {
    if (change.speaker) {
        speaker_ = change.state;
    } else {
        dacLevel_[std::size_t(change.source)] = int(change.value) - 0x80;
    }
    HeldLevelsChanged();
}

ZeroOrderHoldRenderer::Areas ZeroOrderHoldRenderer::Area(pc::Tick from, pc::Tick to) const {
    if (to <= from) return {};
    const double length = double(to - from);
    Areas area;
    int dac = 0;
    for (const int level : dacLevel_) dac += level;  // the sources add, as their outputs would on one line
    area.dac = double(dac) / 128.0 * length;
    if (speaker_.data) {
        // The cone follows timer 2's output while the data bit lets it through.
        const pc::Tick span = to - from;
        const int points = int(std::min<pc::Tick>(span, kSpeakerPoints));
        const int high = SpeakerPointsHigh(from, span, points);
        area.speaker = double(kSpeakerLevel) * length * double(2 * high - points) / double(points);
    }
    return area;
}

// How many of `points` evenly spread over [from, from + span) find timer 2's
// output high. Where the output cannot change inside the span (no count,
// the gate off in the periodic modes, the modes that stay high) or only once
// (mode 0 turns high and stays), the ends tell it all; only a running wave
// needs every point. The player leaves the speaker's gate and data on while
// a DAC plays, so this is asked for every sample.
int ZeroOrderHoldRenderer::SpeakerPointsHigh(pc::Tick from, pc::Tick span, int points) const {
    auto point = [&](int i) { return from + (span * pc::Tick(2 * i + 1)) / pc::Tick(2 * points); };
    const pc::SpeakerState& s = speaker_;
    const bool steady = !s.counting || s.mode == 1 || s.mode > 3 || ((s.mode == 2 || s.mode == 3) && !s.gate);
    if (steady) return pc::Pit::Channel2OutputAt(s, from) ? points : 0;
    if (s.mode == 0) {
        const bool first = pc::Pit::Channel2OutputAt(s, point(0));
        const bool last = pc::Pit::Channel2OutputAt(s, point(points - 1));
        if (first == last) return first ? points : 0;
    }
    int high = 0;
    for (int i = 0; i < points; ++i)
        if (pc::Pit::Channel2OutputAt(s, point(i))) ++high;
    return high;
}

// The cone only moves while the current through it changes: a speaker held
// at one level (gate and data on, timer 2 idle, as the player leaves it
// while a DAC plays) is silent, as on a PC, instead of a DC offset that would
// push the DAC into clipping.
double ZeroOrderHoldRenderer::SpeakerSound(double level) {
    const double out = level - speakerLastIn_ + speakerPole_ * speakerLastOut_;
    speakerLastIn_ = level;
    speakerLastOut_ = out;
    return out;
}

void ZeroOrderHoldRenderer::RenderUntil(pc::Tick time, std::vector<float>& out) {
    if (time > nextStart_) out.reserve(out.size() + std::size_t((time - nextStart_) / (ticksPerSample_ + 1)) + 1);
    for (;;) {
        // SampleStart(nextSample_ + 1), carried on from the last sample
        // instead of divided out again.
        const pc::Tick start = nextStart_;
        const std::uint64_t remainder = startRemainder_ + tickRemainderPerSample_;
        const bool carry = remainder >= std::uint64_t(rate_);
        const pc::Tick end = start + ticksPerSample_ + (carry ? 1 : 0);
        if (end > time) break;
        double level = 0.0;
        if (speakerSteady_ && (pendingDone_ == pending_.size() || pending_[pendingDone_].time >= end)) {
            // Nothing changes inside the sample: the areas divided by the
            // length are the held levels themselves, exactly (they are small
            // multiples of 1/128 and 1/2, the length a small integer).
            level = heldDac_ + SpeakerSound(steadySpeaker_);
        } else {
            level = MixedLevel(start, end);
        }
        out.push_back(float(std::clamp(level, -1.0, 1.0)));
        ++nextSample_;
        nextStart_ = end;
        startRemainder_ = carry ? remainder - std::uint64_t(rate_) : remainder;
    }
    if (pendingDone_ > 0 && pendingDone_ * 2 >= pending_.size()) {
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(pendingDone_));
        pendingDone_ = 0;
    }
}

// The levels a sample without changes inside takes, kept up to date as the
// changes are applied.
void ZeroOrderHoldRenderer::HeldLevelsChanged() {
    int dac = 0;
    for (const int level : dacLevel_) dac += level;
    heldDac_ = double(dac) / 128.0;
    const pc::SpeakerState& s = speaker_;
    if (!s.data) {
        speakerSteady_ = true;
        steadySpeaker_ = 0.0;
        return;
    }
    speakerSteady_ = !s.counting || s.mode == 1 || s.mode > 3 || ((s.mode == 2 || s.mode == 3) && !s.gate);
    steadySpeaker_ = pc::Pit::Channel2OutputAt(s, 0) ? double(kSpeakerLevel) : -double(kSpeakerLevel);
}

// A sample with changes inside it (or a speaker wave running): the areas of
// its pieces, each at the levels held over it.
double ZeroOrderHoldRenderer::MixedLevel(pc::Tick start, pc::Tick end) {
    Areas area;
    pc::Tick at = start;
    while (pendingDone_ < pending_.size() && pending_[pendingDone_].time < end) {
        const Change& change = pending_[pendingDone_++];
        area += Area(at, change.time);
        at = std::max(at, change.time);
        Apply(change);
    }
    area += Area(at, end);
    const double length = double(end - start);
    return area.dac / length + SpeakerSound(area.speaker / length);
}

}  // namespace host
