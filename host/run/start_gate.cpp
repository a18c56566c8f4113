/*
 * Drops sound events until the opening moment, then forwards them with times counted from it. Of
 * the speaker changes held back, just the latest is kept, and the first event let through sends it
 * ahead at time 0.
 */
#include "host/run/start_gate.h"

#include <utility>

namespace host {

StartGate::StartGate(pc::AudioSink* target, std::function<std::optional<pc::Tick>()> openAt)
    : target_(target), openAt_(std::move(openAt)) {}

bool StartGate::Open(pc::Tick now) {
    // Asked again until it answers, then fixed, so all shifts share one origin.
    if (!at_) at_ = openAt_();
    return at_ && now >= *at_;
}

// With the moment at 1000, 1500 becomes 500 and 400 becomes 0.
pc::Tick StartGate::Shifted(pc::Tick time) const { return at_ && time > *at_ ? time - *at_ : 0; }

pc::SpeakerState StartGate::ShiftedState(pc::SpeakerState state) const {
    // A wave loaded before the moment goes on from the moment.
    state.loadTime = Shifted(state.loadTime);
    return state;
}

bool StartGate::Passes(pc::Tick time) {
    if (!Open(time)) return false;
    if (speaker_) {
        target_->SpeakerChanged(0, ShiftedState(*speaker_));
        speaker_.reset();
    }
    return true;
}

void StartGate::DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) {
    if (Passes(time)) target_->DacByte(Shifted(time), value, source);
}

void StartGate::SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) {
    if (!Passes(time)) {
        speaker_ = state;
        return;
    }
    target_->SpeakerChanged(Shifted(time), ShiftedState(state));
}

}  // namespace host
