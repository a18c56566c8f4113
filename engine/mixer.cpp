// The mix: one output sample from the four voices, 8.8 fixed-point steps
// through the sample blocks in DOS memory.
#include "engine/engine.h"

namespace engine {

std::uint8_t Engine::MixSample() {
    const std::uint8_t* memory = machine_.memory.Data();
    unsigned sum = 0;
    for (Voice& voice : voices) {
        // Every field read before any is written: the byte stores below
        // would otherwise make the compiler read them again.
        const std::uint16_t segment = voice.segment;
        if (segment == 0) continue;
        std::uint16_t position = voice.position;
        const std::uint16_t step = voice.step;
        const unsigned oldFraction = voice.fraction;
        const std::uint8_t volume = voice.volume;
        const std::uint32_t dataBytes = voice.dataBytes;
        if (position >= voice.end) {
            const std::uint16_t loopEnd = voice.loopEnd;
            if (loopEnd == 0) continue;  // a finished one-shot stays silent
            position = voice.loopStart;
            voice.end = loopEnd;
        }
        // Advance first, then read: 8.8 fixed point with the carry out of
        // the fraction.
        const unsigned fraction = oldFraction + (step & 0xFFu);
        position = std::uint16_t(position + (step >> 8) + (fraction >> 8));
        voice.fraction = std::uint8_t(fraction);
        voice.position = position;
        // Bytes beyond the voice's block are never read; they add silence.
        if (position >= dataBytes) continue;
        const auto sample = std::int8_t(memory[std::uint32_t(segment) * 16u + position]);
        const auto product = std::int16_t(sample * std::int8_t(volume));
        // The product's high byte: divided by 256, floored.
        sum += std::uint8_t(product >> 8);
    }
    return std::uint8_t(sum ^ 0x80);
}

}  // namespace engine
