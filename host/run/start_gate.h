// --start (and a seek back in the window): the run goes unheard to a moment
// of the song, and the outputs behind this gate hear it as if the run began
// there: a WAV or a render starts at that moment of the song.
#pragma once

#include <functional>
#include <optional>

#include "pc/audio_sink.h"

namespace host {

class StartGate : public pc::AudioSink {
public:
    // `openAt` tells the first tick passed on once it is known (the song's
    // start and the offset asked for), nullopt before.
    StartGate(pc::AudioSink* target, std::function<std::optional<pc::Tick>()> openAt);

    void DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) override;
    void SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) override;

    // True once `now` has reached the moment.
    bool Open(pc::Tick now);
    // `time` on the outputs' clock (0 at the moment; 0 before it).
    pc::Tick Shifted(pc::Tick time) const;

private:
    bool Passes(pc::Tick time);
    pc::SpeakerState ShiftedState(pc::SpeakerState state) const;

    pc::AudioSink* target_;
    std::function<std::optional<pc::Tick>()> openAt_;
    std::optional<pc::Tick> at_;
    // The speaker as it stood when the gate opened: the outputs hear it from 0.
    std::optional<pc::SpeakerState> speaker_;
};

}  // namespace host
