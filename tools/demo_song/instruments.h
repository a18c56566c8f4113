// The demo song's instruments, synthesised in code: drums from noise and
// pitch sweeps, bass and leads from shaped waves with a looped sustain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/types.h"

namespace song {

// The PC's timer clock, which paces the engine's interrupts.
inline constexpr double kTimerClock = double(pc::kPitHz);

// The rate at which the engine plays period 428: 3 x the timer clock / 428
// bytes a second. A pitched instrument's C sounds at this period.
inline constexpr double kC428Rate = 3.0 * kTimerClock / 428.0;

struct Instrument {
    std::string name;                   // shown in trackers (22 characters at most)
    std::vector<std::int8_t> data;      // even length, normalised to the full 8-bit range
    int loopStart = 0, loopLength = 0;  // bytes, both even; loopLength 0 = one-shot
    double pitch = 0;                   // frequency of its C at period 428, 0 for drums
};

// Every instrument the song text may name, by name; false for an unknown one.
bool SynthesiseInstrument(const std::string& name, Instrument& instrument);
// The names SynthesiseInstrument knows, for error messages.
std::string InstrumentNames();

}  // namespace song
