// Engine settings, timing values and the data area.
#include "engine/engine.h"

#include <string_view>

namespace engine {

namespace {
// "■" is code page 437 byte FEh; the "0" after the "2" is patched by the
// Sound Blaster probe.
constexpr std::string_view kSoundBlasterMessage = "\xFE SoundBlaster Detected on port 200h\r\n$";
constexpr std::uint32_t kPitClock = 0x1234DC;  // 1193180, the divisor's dividend
}  // namespace

static_assert(Engine::kMessageOffset + kSoundBlasterMessage.size() <= Engine::kHeaderBufferOffset);
static_assert(Engine::kHeaderBufferOffset + Engine::kHeaderBufferSize <= Engine::kSampleInterruptOffset);
static_assert(Engine::kSampleInterruptOffset < Engine::kDataParagraphs * 16u);

std::vector<std::uint8_t> Engine::EngineDataImage() {
    std::vector<std::uint8_t> image(std::size_t(kDataParagraphs) * 16u, 0);
    for (std::size_t i = 0; i < kSoundBlasterMessage.size(); ++i) {
        image[kMessageOffset + i] = std::uint8_t(kSoundBlasterMessage[i]);
    }
    return image;
}

Engine::Engine(pc::Machine& machine, std::uint16_t dataSegment) : machine_(machine), dataSegment_(dataSegment) {
    machine_.InstallRoutine(
        SampleInterruptAddress(), [](void* engine) { static_cast<Engine*>(engine)->SampleInterrupt(); }, this);
}

Engine::~Engine() { machine_.RemoveRoutine(SampleInterruptAddress()); }

void Engine::InitEngine(std::uint8_t requestedDevice) {
    ApplyMasterVolume();
    masterVolume = 255;
    repeatSong = 1;
    sampleRate = kSampleRate;
    outputDevice = kDeviceNone;
    engineReady = 1;
    DetectParallelDac();
    DetectSoundBlaster();
    if (requestedDevice != kAutoDevice) outputDevice = requestedDevice;
}

void Engine::ComputeTiming() {
    samplesPerTick = std::uint16_t(sampleRate / kTickRate);
    tickCountdown = samplesPerTick;
    stepScale = 768;
    // A rate below 19 Hz would overflow the 16-bit quotient (a divide fault
    // on the real processor); the engine only ever sets 12219.
    std::uint32_t quotient = sampleRate ? kPitClock / sampleRate : 0xFFFF;
    pitDivisor = std::uint16_t(quotient > 0xFFFF ? 0xFFFF : quotient);
    stepNumerator = std::uint32_t(pitDivisor) * stepScale;
}

void Engine::ApplyMasterVolume() {
    for (ChannelState& channel : channels) channel.volumeScale = masterVolume;
}

std::uint8_t Engine::HeaderByte(std::uint16_t offset) const {
    if (offset >= kHeaderBufferSize) return 0;
    return machine_.memory.Read8(dataSegment_, std::uint16_t(kHeaderBufferOffset + offset));
}

std::uint16_t Engine::HeaderWord(std::uint16_t offset) const {
    return std::uint16_t(HeaderByte(offset) | HeaderByte(std::uint16_t(offset + 1)) << 8);
}

}  // namespace engine
