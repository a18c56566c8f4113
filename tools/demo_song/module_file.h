// Compiles the song text and its instruments into a four-channel,
// 31-sample "M.K." module, and measures what was built.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/demo_song/instruments.h"
#include "tools/demo_song/song_text.h"

namespace song {

// The rate at which the engine runs the sequencer: the timer ticks at
// kTimerClock / 97 Hz and every 244th tick is a sequencer tick.
inline constexpr double kTicksPerSecond = kTimerClock / (97.0 * 244.0);

struct Module {
    std::vector<std::uint8_t> bytes;
    std::vector<Instrument> instruments;  // one per used sample slot, by slot
};

// Builds the file; false with `error` set for an unknown instrument or a
// song that does not fit.
bool CompileModule(const SongText& text, Module& module, std::string& error);

struct SongFacts {
    int ticks = 0;  // sequencer ticks of the first pass, up to the first repeat
    double Seconds() const { return ticks / kTicksPerSecond; }
    int patterns = 0, orders = 0, samples = 0;
    std::size_t bytes = 0;
    std::set<std::string> effects;  // "0", "1", ..., "F", "E1", ..., "EE"
    bool repeats = false;           // the pass ended by coming back, as it should
    bool tempoCommands = false;     // an F20-FFF, which the player's fixed tick rate ignores
};

// Reads a module file's pattern data and walks its rows the way the player
// does (speed, pattern delays and loops, breaks and jumps) until it reaches
// an order position a second time.
SongFacts MeasureModule(const std::vector<std::uint8_t>& bytes);

// "song: 95.2 s at 50.41 ticks/s, 10 patterns, 12 orders, ..."
std::string StatisticsLine(const SongFacts& facts);

}  // namespace song
