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
        const unsigned segment = voice.segment;
        if (segment == 0) continue;
        std::uint32_t motion = ReadMotion(voice);
        const unsigned step = voice.step;
        const std::uint32_t dataBytes = voice.dataBytes;
        if (voice.position >= voice.end) [[unlikely]] {
            const std::uint16_t loopEnd = voice.loopEnd;
            if (loopEnd == 0) continue;  // a finished one-shot stays silent
            motion = (motion & 0xFFFFu) | std::uint32_t(voice.loopStart) << 16;
            voice.end = loopEnd;
        }
        // Advance first, then read. The step adds to the fraction byte and
        // carries into the position; a carry out of the position is lost
        // (16-bit wrap) and the volume byte stays as it is.
        motion += std::uint32_t(step) << 8;
        WriteMotion(voice, motion);
        const unsigned position = motion >> 16;
        // Bytes beyond the voice's block are never read; they add silence.
        if (position >= dataBytes) [[unlikely]] continue;
        const int product = std::int8_t(memory[segment * 16u + position]) * std::int8_t(motion);
        // The product's high byte: divided by 256, floored (bits 8-15 are the
        // same whether shifted as signed or unsigned).
        sum += unsigned(product) >> 8;
    }
    return std::uint8_t(sum);
}

}  // namespace engine
