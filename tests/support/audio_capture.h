// An audio sink that keeps everything the machine's sound outputs are
// given: every DAC byte with its time and source, every speaker change.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/audio_sink.h"

namespace korvan_test {

class AudioCapture : public pc::AudioSink {
public:
    struct DacSample {
        pc::Tick time;
        std::uint8_t value;
        pc::DacSource source;
    };
    struct SpeakerChange {
        pc::Tick time;
        pc::SpeakerState state;
    };

    void DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) override {
        dac.push_back({time, value, source});
    }
    void SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) override { speaker.push_back({time, state}); }

    // The DAC values alone, in order.
    std::vector<std::uint8_t> DacValues() const;

    std::vector<DacSample> dac;
    std::vector<SpeakerChange> speaker;
};

}  // namespace korvan_test
