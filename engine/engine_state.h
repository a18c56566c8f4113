// The engine's records: the sequencer's global state, the four channels and
// the four mixer voices. Field widths are the ones the engine's arithmetic
// relies on (8-bit wrap-around, 16-bit periods and offsets).
#pragma once

#include <array>
#include <cstdint>

#include "engine/module_format.h"
#include "pc/debug_observer.h"

namespace engine {

struct PlayerState {
    std::uint8_t speed = 0;                // ticks per row
    std::uint8_t tick = 0;                 // tick within the row, 0 = row tick
    std::uint16_t rowOffset = 0;           // 16 x current row
    std::uint8_t orderPosition = 0;        // index into the order list
    std::uint8_t patternDelayCount = 0;    // rows still to repeat (EEx)
    std::uint8_t patternDelayRequest = 0;  // EEx asked during this row: x + 1
    std::uint8_t loopJumpPending = 0;      // E6x: continue at breakRow of this pattern
    std::uint8_t breakRow = 0;             // row for the next pattern, or loop target
    std::uint8_t positionJumpPending = 0;  // Dxx / Bxx: go to the next position
    std::uint8_t fineSlideMask = 0xFF;     // 0Fh only within an E1x / E2x slide
    std::uint8_t sequencerHalted = 1;      // 1: SequencerTick does nothing
};

struct ChannelState {
    std::uint16_t note = 0;           // cell bytes b0 b1 (sample high nibble, period)
    std::uint8_t command = 0;         // cell byte b2 (sample low nibble, effect)
    std::uint8_t parameter = 0;       // cell byte b3; effects may overwrite it
    std::uint16_t sampleSegment = 0;  // block of the channel's current sample
    std::uint16_t sampleLength = 0;   // words
    std::uint16_t loopStart = 0;      // bytes; 0 when not looping
    std::uint16_t loopLength = 0;     // words; sampleLength when not looping
    std::uint16_t period = 0;
    std::uint8_t finetune = 0;        // period table row, 0..15
    std::uint8_t volume = 0;          // 0..64
    std::uint8_t portaDirection = 0;  // 0: period rises to wantedPeriod, 1: falls
    std::uint8_t portaSpeed = 0;
    std::uint16_t wantedPeriod = 0;   // 0: no tone portamento pending
    std::uint8_t vibratoCommand = 0;  // speed high nibble, depth low nibble
    std::uint8_t vibratoPosition = 0;
    std::uint8_t tremoloCommand = 0;
    std::uint8_t tremoloPosition = 0;
    std::uint8_t waveControl = 0;   // low nibble vibrato, high nibble tremolo waveform
    std::uint8_t glissFunk = 0;     // low nibble glissando, high nibble invert-loop speed
    std::uint8_t sampleOffset = 0;  // last non-zero 9xx parameter
    std::uint8_t loopRow = 0;       // E60 row
    std::uint8_t loopCount = 0;     // E6x counter
    std::uint8_t funkCounter = 0;   // invert-loop accumulator
    std::uint8_t volumeScale = 0;   // 0..255, from masterVolume
};

struct Voice {
    std::uint16_t segment = 0;  // sample block; 0 = silent and skipped
    // volume, fraction and position in this order: the mixer reads and
    // advances the three as one 32-bit little-endian word.
    std::uint8_t volume = 0;      // used as signed multiplier
    std::uint8_t fraction = 0;    // 256ths of the position
    std::uint16_t position = 0;   // byte played last
    std::uint16_t loopStart = 0;  // where a looping voice continues
    std::uint16_t loopEnd = 0;    // becomes `end` after the first wrap; 0 = no loop
    std::uint16_t step = 0;       // 8.8 fixed point bytes per output sample
    std::uint16_t end = 0;        // end of the current pass
    // Bytes of sample data behind `segment` that may be read: the mixer's
    // guard, so no step or loop bound ever reads past the sample.
    std::uint32_t dataBytes = 0;
    // The channel's sample as the voice is to take it: its block, loop
    // bounds and readable bytes. A note takes it at once; after a sample
    // number without a note (`sampleWaiting` 1) the voice takes it where its
    // current pass ends, at its loop's end or its end, as the format's
    // trackers swap samples.
    std::uint16_t nextSegment = 0;
    std::uint16_t nextLoopStart = 0;
    std::uint16_t nextLoopEnd = 0;  // 0: the sample does not loop
    std::uint32_t nextDataBytes = 0;
    std::uint8_t sampleWaiting = 0;
};

// The 8-bit number of the selected output device.
using OutputDevice = std::uint8_t;
inline constexpr OutputDevice kDeviceNone = 0;
inline constexpr OutputDevice kDeviceSoundBlaster = 1;
inline constexpr OutputDevice kDeviceLpt1 = 2;  // 3, 4, 5: LPT2..LPT4

inline constexpr std::uint8_t kKindNone = 0;
inline constexpr std::uint8_t kKindSoundBlaster = 1;
inline constexpr std::uint8_t kKindParallelDac = 2;

struct DeviceEntry {
    std::uint8_t kind = kKindNone;
    std::uint16_t port = 0;
};

struct ModuleLayout {
    std::uint16_t sampleCount = module_format::kSamples15;
    std::uint16_t orderListOffset = module_format::kOrderList15;
    std::uint16_t headerSize = module_format::kHeaderSize15;
};

// LoadModule's result: 0 on success, else the reason.
using LoadError = std::uint8_t;
namespace load_error {
inline constexpr LoadError kNone = 0;
inline constexpr LoadError kOpen = 1;
inline constexpr LoadError kHeader = 2;
inline constexpr LoadError kPatternMemory = 3;
inline constexpr LoadError kPatternRead = 4;
inline constexpr LoadError kSampleMemory = 5;
inline constexpr LoadError kSampleRead = 6;
inline constexpr LoadError kClose = 7;
inline constexpr LoadError kSampleTooLong = 9;
}  // namespace load_error

// Where a row tick finds the song: the position, row and speed it tells,
// and the loop state, which with the position and row decides every row
// that follows. A song that comes back to a place it played (loop state
// included) plays the same rows from there again, for ever.
struct RowPlace {
    int orderPosition = 0;
    int row = 0;
    int speed = 0;
    std::uint8_t patternDelayCount = 0;       // repeats of the row still to come
    std::array<std::uint8_t, 4> loopRow{};    // each channel's E60 row
    std::array<std::uint8_t, 4> loopCount{};  // each channel's E6x count
};

// Told of every row tick (the repeats of a row held by a pattern delay
// included) with the position and row about to play, of every move to an
// order position (the next one, a jump, the wrap at the song's end, also a
// jump to the position playing), and of the halt at the end of a song that
// does not repeat. Called from inside the sample interrupt; costs one
// pointer test when none is attached. The host hands one to the player as
// the machine's debug observer.
class RowObserver : public pc::DebugObserver {
public:
    virtual ~RowObserver() = default;
    virtual void RowTick(int orderPosition, int row, int speed) = 0;
    // The row tick with its whole place (what the engine calls); told as
    // RowTick unless an observer wants the loop state too.
    virtual void RowReached(const RowPlace& place) { RowTick(place.orderPosition, place.row, place.speed); }
    virtual void PositionEntered(int /*orderPosition*/) {}
    virtual void SequencerHalted() = 0;
    // The player could not load its module: the loader's code, for the
    // host to say why in words.
    virtual void ModuleLoadFailed(LoadError /*code*/) {}
};

}  // namespace engine
