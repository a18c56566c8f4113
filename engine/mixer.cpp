// The mix: one output sample from the four voices, 8.8 fixed-point steps
// through the sample blocks in DOS memory.
#include <bit>
#include <cstddef>
#include <cstring>

#include "engine/engine.h"

namespace engine {

namespace {

// A voice's volume, fraction and position as one word: volume in bits 0-7,
// the position as a 16.8 fixed-point number in bits 8-31.
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(Voice, fraction) == offsetof(Voice, volume) + 1);
static_assert(offsetof(Voice, position) == offsetof(Voice, volume) + 2);

std::uint32_t ReadMotion(const Voice& voice) {
    std::uint32_t word;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&voice) + offsetof(Voice, volume), sizeof word);
    return word;
}

void WriteMotion(Voice& voice, std::uint32_t word) {
    std::memcpy(reinterpret_cast<unsigned char*>(&voice) + offsetof(Voice, volume), &word, sizeof word);
}

// Continues a voice at its loop's start by `overshoot` (256ths of a byte),
// so a loop's length is heard exactly, fraction included.
void EnterLoop(Voice& voice, std::uint32_t overshoot, std::uint32_t& position) {
    const std::uint32_t loop =
        voice.loopEnd > voice.loopStart ? std::uint32_t(voice.loopEnd - voice.loopStart) << 8 : 0;
    // A step larger than the loop goes round it more than once.
    if (loop != 0 && overshoot >= loop) overshoot %= loop;
    position = (std::uint32_t(voice.loopStart) << 8) + overshoot;
    voice.end = voice.loopEnd;
}

// The voice has passed `end` (`position` as 16.8 fixed point, not cut to 16
// bits): it goes on into its loop by as much as it went past, or takes the
// sample waiting for it and goes on into that one's loop. False when it has
// nothing more to play.
bool PassEnd(Voice& voice, std::uint32_t& position) {
    const std::uint32_t overshoot = position - (std::uint32_t(voice.end) << 8);
    if (voice.sampleWaiting) {
        voice.sampleWaiting = 0;
        voice.segment = voice.nextSegment;
        voice.dataBytes = voice.nextDataBytes;
        voice.loopStart = voice.nextLoopStart;
        voice.loopEnd = voice.nextLoopEnd;
        if (voice.loopEnd == 0 || voice.segment == 0) {
            voice.end = 0;  // a sample without a loop has nothing to go on with
            return false;
        }
    }
    EnterLoop(voice, overshoot, position);
    return true;
}

}  // namespace

std::uint8_t Engine::MixSample() {
    const std::uint8_t* memory = machine_.memory.Data();
    // Only the low byte of the sum is kept, so starting from 80h flips its
    // sign bit exactly as an exclusive or at the end would.
    unsigned sum = 0x80;
#pragma GCC unroll 4
    for (Voice& voice : voices) {
        // Every field read before any is written: the stores below would
        // otherwise make the compiler read them again.
        unsigned segment = voice.segment;
        if (segment == 0) continue;
        const std::uint32_t motion = ReadMotion(voice);
        const unsigned step = voice.step;
        std::uint32_t dataBytes = voice.dataBytes;
        const unsigned end = voice.end;
        // Advance first, then read: the step adds to the fraction byte and
        // carries into the position; the volume byte stays as it is.
        std::uint32_t moved = motion + (std::uint32_t(step) << 8);
        // Past the end, or past 16 bits (the carry out of the position lost).
        if ((moved >> 16) >= end || moved < motion) [[unlikely]] {
            if (voice.loopEnd != 0 || voice.sampleWaiting != 0) {
                // On into its loop, or into the sample waiting for this pass
                // to end; the position as 16.8 fixed point, not cut to 16 bits.
                std::uint32_t position = (motion >> 8) + step;
                if (!PassEnd(voice, position)) continue;
                moved = position << 8 | (motion & 0xFFu);
                segment = voice.segment;
                dataBytes = voice.dataBytes;
            } else if ((motion >> 16) >= end) {
                continue;  // a one-shot that has played to its end stays silent where it is
            }
            // A one-shot keeps the 16-bit position, its carry lost.
        }
        WriteMotion(voice, moved);
        const unsigned at = moved >> 16;
        // Bytes beyond the voice's block are never read; they add silence.
        if (at >= dataBytes) [[unlikely]]
            continue;
        const int product = std::int8_t(memory[segment * 16u + at]) * std::int8_t(motion);
        // The product's high byte: divided by 256, floored (bits 8-15 are the
        // same whether shifted as signed or unsigned).
        sum += unsigned(product) >> 8;
    }
    return std::uint8_t(sum);
}

}  // namespace engine
