// The oscilloscope: one dot per output sample, straight into mode-13h video
// memory, each column's previous dot erased with the colour saved under it.
#include "engine/engine.h"

namespace engine {

namespace {
constexpr std::uint32_t kVideoLinear = 0xA0000;
constexpr std::uint32_t kScreenWidth = 320;
constexpr std::uint32_t kTopRowOffset = 34 * kScreenWidth;
constexpr std::uint16_t kLastScopeIndex = 639;
}  // namespace

void Engine::DrawScopeDot(std::uint8_t outputByte) {
    std::uint8_t* video = machine_.memory.Data() + kVideoLinear + kTopRowOffset;
    // Locals first: the byte stores into video memory would otherwise make
    // every field be read again.
    const std::uint16_t index = scopeIndex;
    // The index steps through the odd numbers below 639, so half of it is
    // already a column; the remainder is only for an index set from outside.
    unsigned column = index / 2u;
    if (column >= kScopeColumns) [[unlikely]]
        column %= kScopeColumns;
    const std::uint16_t savedOffset = scopeSavedOffset[column];
    const std::uint8_t savedColour = scopeSavedColour[column];
    const std::uint8_t colour = scopeColour;
    const unsigned level = outputByte / 2u;
    // A low output byte is drawn high on the screen: row 35 + level.
    const auto offset = std::uint16_t((level + 1) * kScreenWidth + column);
    video[savedOffset] = savedColour;
    const std::uint8_t under = video[offset];
    video[offset] = colour;
    scopeSavedColour[column] = under;
    scopeSavedOffset[column] = offset;
    const auto next = std::uint16_t(index + 2);
    scopeIndex = next >= kLastScopeIndex ? std::uint16_t(1) : next;
}

}  // namespace engine
