// Golden traces of real modules. For each module of a corpus two files
// pin the engine's behaviour exactly:
//   <name>.trace  every sequencer tick of the song's first pass: order
//                 position, row and tick, and each channel's period, volume
//                 and step (one line per tick, only the fields that changed)
//   <name>.sound  a minute of real playback through the timer interrupt:
//                 the count of DAC bytes and their FNV-1a digest
// The checked-in files live in tests/golden/traces; the golden_trace program
// (build target golden-traces) writes them anew when a change of behaviour
// is intended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "pc/machine.h"

namespace korvan_test {

// Ticks traced at most: a song whose first pass lasts longer is cut here.
inline constexpr int kGoldenTickLimit = 30000;  // 10 minutes at 50 ticks a second
inline constexpr int kGoldenSoundSeconds = 60;

// Loads `module` into a fresh machine and engine and runs the sequencer
// tick by tick, without the timer, until the first pass through the song
// ends (the song comes back to a position it played, or halts) or the tick
// limit.
std::string TraceModule(const std::filesystem::path& module);

// The (order position, row) of every row tick that `trace` shows, in order:
// what a row observer is told while the song plays.
std::vector<std::pair<int, int>> RowTicksOfTrace(const std::string& trace);

// A minute of playback through the timer interrupt on a loaded engine.
struct SoundOfAMinute {
    std::uint64_t dacBytes = 0;
    std::uint64_t digest = 0;  // FNV-1a 64 of the bytes
    std::uint64_t sampleInterrupts = 0;
    std::vector<std::pair<int, int>> rows;  // row ticks seen
    bool started = false, stopped = false;
};
SoundOfAMinute PlayAMinute(pc::Machine& machine, engine::Engine& engine);
// The .sound file's line for it.
std::string SoundLine(const SoundOfAMinute& sound);
// The .sound file's text for `module`: the minute's line, or the load error.
std::string SoundOfModule(const std::filesystem::path& module);

// The golden file of `module` (a file name such as "song.mod", or one in a
// folder of `directory` such as "own/song.mod") in `directory`, with
// `extension` (".trace", ".sound").
std::filesystem::path GoldenFile(const std::filesystem::path& directory, const std::string& module,
                                 const std::string& extension);

}  // namespace korvan_test
