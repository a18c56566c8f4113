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
    const unsigned column = (scopeIndex / 2u) % kScopeColumns;
    const unsigned level = outputByte / 2u;
    video[scopeSavedOffset[column]] = scopeSavedColour[column];
    // A low output byte is drawn high on the screen: row 35 + level.
    const auto offset = std::uint16_t((level + 1) * kScreenWidth + column);
    scopeSavedColour[column] = video[offset];
    video[offset] = scopeColour;
    scopeSavedOffset[column] = offset;
    scopeIndex = std::uint16_t(scopeIndex + 2);
    if (scopeIndex >= kLastScopeIndex) scopeIndex = 1;
}

}  // namespace engine
