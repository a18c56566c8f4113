// Where the machine's sound goes. Every device reports what it outputs with the
// virtual time at which it happens; the host turns that into a WAV file or a
// sound card stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/types.h"

namespace pc {

// Which DAC wrote the byte: the Sound Blaster's direct output or a
// parallel-port DAC. Count is the number of sources: a sink that keeps a
// level per source sizes its table by it.
enum class DacSource : std::uint8_t { SoundBlaster, Parallel, Count };
inline constexpr std::size_t kDacSources = std::size_t(DacSource::Count);

// The PC speaker's inputs at one moment: port 61h bits 0 (timer 2 gate) and 1
// (speaker data) and the state of timer channel 2. `Pit::Channel2OutputAt`
// computes the wave from it, so a sink needs no event per edge.
struct SpeakerState {
    bool gate = false;           // port 61h bit 0
    bool data = false;           // port 61h bit 1
    std::uint8_t mode = 3;       // timer channel 2 mode (0..5)
    std::uint32_t count = 0;     // reload value, 1..65536
    Tick loadTime = 0;           // when counting began with `count`
    bool counting = false;       // a count has been loaded since the mode was set
    bool outputWhenIdle = true;  // channel output before any count is loaded
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // An unsigned 8-bit sample that a DAC holds from `time` on.
    virtual void DacByte(Tick time, std::uint8_t value, DacSource source) = 0;
    // The speaker's inputs changed at `time`.
    virtual void SpeakerChanged(Tick time, const SpeakerState& state) = 0;
};

// Where a machine's sound devices send what they output: the host's sink,
// or none. The machine owns one and the devices hold it, so that they need
// nothing else of the machine to make sound.
struct AudioOut {
    AudioSink* sink = nullptr;
};

}  // namespace pc
