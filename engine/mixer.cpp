// The mix: one output sample from the four voices, 8.8 fixed-point steps
// through the sample blocks in DOS memory.
#include "engine/engine.h"

namespace engine {

std::uint8_t Engine::MixSample() {
    const std::uint8_t* memory = machine_.memory.Data();
    // Only the low byte of the sum is kept, so starting from 80h flips its
    // sign bit exactly as an exclusive or at the end would.
    unsigned sum = 0x80;
#pragma GCC unroll 4
    for (Voice& voice : voices) {
        // Every field read before any is written: the byte stores below
        // would otherwise make the compiler read them again.
        const unsigned segment = voice.segment;
        if (segment == 0) continue;
        unsigned position = voice.position;
        const unsigned step = voice.step;
        const unsigned oldFraction = voice.fraction;
        const auto volume = std::int8_t(voice.volume);
        const std::uint32_t dataBytes = voice.dataBytes;
        if (position >= voice.end) [[unlikely]] {
            const std::uint16_t loopEnd = voice.loopEnd;
            if (loopEnd == 0) continue;  // a finished one-shot stays silent
            position = voice.loopStart;
            voice.end = loopEnd;
        }
        // Advance first, then read: position and fraction as one 16.8
        // fixed-point number, so the fraction's carry needs no extra step.
        const unsigned advanced = (position << 8 | oldFraction) + step;
        voice.fraction = std::uint8_t(advanced);
        position = (advanced >> 8) & 0xFFFFu;
        voice.position = std::uint16_t(position);
        // Bytes beyond the voice's block are never read; they add silence.
        if (position >= dataBytes) [[unlikely]] continue;
        const int product = std::int8_t(memory[segment * 16u + position]) * volume;
        // The product's high byte: divided by 256, floored (bits 8-15 are the
        // same whether shifted as signed or unsigned).
        sum += unsigned(product) >> 8;
    }
    return std::uint8_t(sum);
}

}  // namespace engine
