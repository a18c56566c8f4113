// Module loader: header, patterns and samples from a file (at any offset
// inside it) into DOS memory blocks.
#include <algorithm>

#include "engine/engine.h"
#include "engine/module_format.h"

namespace engine {

using namespace module_format;

namespace {
constexpr std::uint16_t kPatternParagraphs = 65;
constexpr std::uint16_t kLongestSample = 32767;  // words
constexpr std::uint8_t kReadOnly = 0;
constexpr std::uint8_t kFromStart = 0;
}  // namespace

void Engine::SelectLayout15() { moduleLayout = {kSamples15, kOrderList15, kHeaderSize15}; }

void Engine::SelectLayout31() { moduleLayout = {kSamples31, kOrderList31, kHeaderSize31}; }

LoadError Engine::LoadModule(pc::FarPtr fileName, std::uint32_t offset) {
    startOffset = offset;
    auto opened = machine_.dos.Open(fileName, kReadOnly);
    if (!opened.Ok()) return load_error::kOpen;
    const std::uint16_t handle = opened.value;

    // Halt the sequencer before anything it reads changes.
    moduleLoaded = 0;
    memoryError = 0;
    playerState.speed = 6;
    playerState.sequencerHalted = 1;

    LoadError code = DetectModuleLayout(handle);
    if (code == load_error::kNone) code = ReadHeader(handle);
    if (code != load_error::kNone) {
        machine_.dos.Close(handle);  // the handle is not left open behind a failure
        return code;
    }
    CountPatterns();
    code = LoadPatterns(handle);
    if (code == load_error::kNone) code = LoadSamples(handle);
    if (code != load_error::kNone) {
        machine_.dos.Close(handle);
        return FailLoad(code);
    }
    if (!machine_.dos.Close(handle).Ok()) return FailLoad(load_error::kClose);
    ModuleReset();
    return load_error::kNone;
}

LoadError Engine::FailLoad(LoadError code) {
    ReleaseModule();
    return code;
}

LoadError Engine::DetectModuleLayout(std::uint16_t handle) {
    SelectLayout15();
    auto seek = machine_.dos.Seek(handle, kFromStart, std::int32_t(startOffset + kSignatureOffset));
    if (!seek.Ok()) return load_error::kHeader;
    const pc::FarPtr buffer{kHeaderBufferOffset, dataSegment_};
    if (!ReadIntoBlock(handle, buffer, 4)) return load_error::kHeader;
    const std::uint8_t first = HeaderByte(0);
    const std::uint8_t second = HeaderByte(1);
    if (Has31Samples(first, second)) SelectLayout31();
    if (!machine_.dos.Seek(handle, kFromStart, std::int32_t(startOffset)).Ok()) return load_error::kHeader;
    return load_error::kNone;
}

LoadError Engine::ReadHeader(std::uint16_t handle) {
    const pc::FarPtr buffer{kHeaderBufferOffset, dataSegment_};
    if (!ReadIntoBlock(handle, buffer, moduleLayout.headerSize)) return load_error::kHeader;
    // The part a 15-sample header does not fill reads as 0, not as what an
    // earlier module left there.
    auto rest = machine_.memory.Bytes(dataSegment_, std::uint16_t(kHeaderBufferOffset + moduleLayout.headerSize),
                                      kHeaderBufferSize - moduleLayout.headerSize);
    std::fill(rest.begin(), rest.end(), 0);
    return load_error::kNone;
}

bool Engine::ReadIntoBlock(std::uint16_t handle, pc::FarPtr buffer, std::uint16_t count) {
    auto read = machine_.dos.Read(handle, buffer, count);
    if (!read.Ok()) return false;
    // A file that ends early leaves the rest of the buffer at 0.
    std::uint16_t delivered = std::min(read.value, count);
    auto rest =
        machine_.memory.Bytes(buffer.segment, std::uint16_t(buffer.offset + delivered), std::size_t(count - delivered));
    std::fill(rest.begin(), rest.end(), 0);
    return true;
}

void Engine::CountPatterns() {
    std::int8_t largest = 0;
    for (std::uint16_t i = 0; i < kOrderListEntries; ++i) {
        auto entry = std::int8_t(HeaderByte(std::uint16_t(moduleLayout.orderListOffset + i)));
        largest = std::max(largest, entry);
    }
    patternCount = std::uint8_t(largest + 1);
}

LoadError Engine::LoadPatterns(std::uint16_t handle) {
    patternSegments.fill(0);
    // The table has room for 64 patterns; a module naming more is refused
    // rather than indexed past it.
    if (patternCount > kMaxPatterns) return load_error::kPatternMemory;
    for (int i = 0; i < patternCount; ++i) {
        auto block = machine_.dos.Allocate(kPatternParagraphs);
        if (!block.Ok()) {
            memoryError = 1;
            return load_error::kPatternMemory;
        }
        patternSegments[i] = block.segment;
    }
    for (int i = 0; i < patternCount; ++i) {
        if (!ReadIntoBlock(handle, {0, patternSegments[i]}, kPatternBytes)) return load_error::kPatternRead;
    }
    return load_error::kNone;
}

LoadError Engine::LoadSamples(std::uint16_t handle) {
    sampleSegments.fill(0);
    auto headerBytes = machine_.memory.Bytes(dataSegment_, kHeaderBufferOffset, kHeaderBufferSize);
    for (int i = 0; i < moduleLayout.sampleCount; ++i) {
        std::uint8_t* header = headerBytes.data() + kSampleHeadersOffset + i * kSampleHeaderSize;
        // Loop start, loop length, length: big-endian words to host order.
        for (int field : {kSampleLoopStart, kSampleLoopLength, kSampleLength}) {
            std::swap(header[field], header[field + 1]);
        }
        const std::uint16_t length = std::uint16_t(header[kSampleLength] | header[kSampleLength + 1] << 8);
        if (length == 0) continue;
        if (length > kLongestSample) return load_error::kSampleTooLong;
        const auto paragraphs = std::uint16_t(2 * (length / 16 + 1));
        auto block = machine_.dos.Allocate(paragraphs);
        if (!block.Ok()) {
            memoryError = 1;
            return load_error::kSampleMemory;
        }
        sampleSegments[i] = block.segment;
        // The block's slack behind the data reads as 0: the mixer may step
        // onto it at the sample's end.
        auto blockBytes = machine_.memory.Bytes(block.segment, 0, std::size_t(paragraphs) * 16u);
        std::fill(blockBytes.begin(), blockBytes.end(), 0);
        if (!ReadIntoBlock(handle, {0, block.segment}, std::uint16_t(2 * length))) return load_error::kSampleRead;
    }
    return load_error::kNone;
}

void Engine::ModuleReset() {
    playerState.rowOffset = 0;
    playerState.orderPosition = 0;
    playerState.tick = 0;
    voices.fill(Voice{});
    ComputeTiming();
    ApplyMasterVolume();
    moduleLoaded = 1;
}

bool Engine::ReleaseModule() {
    // An entry is cleared once its block is given back, so a second release
    // can never free a block that DOS has handed to someone else since.
    auto release = [this](std::uint16_t& segment) {
        if (segment == 0) return true;
        if (!machine_.dos.Free(segment).Ok()) {
            memoryError = 1;
            return false;
        }
        // Nor may a channel or voice go on naming it: a later note without
        // a sample number would start memory that is no longer the song's.
        for (ChannelState& channel : channels) {
            if (channel.sampleSegment == segment) channel.sampleSegment = 0;
        }
        for (Voice& voice : voices) {
            if (voice.segment == segment) {
                voice.segment = 0;
                voice.dataBytes = 0;
            }
            if (voice.nextSegment == segment) {
                voice.nextSegment = 0;
                voice.nextDataBytes = 0;
            }
        }
        segment = 0;
        return true;
    };
    for (std::uint16_t& segment : sampleSegments) {
        if (!release(segment)) return false;
    }
    for (std::uint16_t& segment : patternSegments) {
        if (!release(segment)) return false;
    }
    return true;
}

}  // namespace engine
