// Start-up and the command line of the player.
#include <string>

#include "player/command_tail.h"
#include "player/messages.h"
#include "demoutil/pause.h"
#include "player/program.h"

namespace player {
namespace {

constexpr std::uint16_t kTailLength = 0x80;
constexpr std::uint16_t kTailText = 0x81;
constexpr std::uint16_t kPrefixBytes = 0x100;
constexpr std::uint8_t kAutoDevice = 255;

}  // namespace

CommandLine ReadCommandTail(pc::Memory& memory, std::uint16_t pspSegment) {
    std::uint8_t length = memory.Read8(pspSegment, kTailLength);
    if (length == 0) return {Course::Demo, 0};
    // DOS never writes a tail past the prefix; a damaged length byte must
    // not make the scan read beyond it either.
    std::uint16_t end = std::uint16_t(kTailText + length);
    if (end > kPrefixBytes) end = kPrefixBytes;
    std::string tail;
    for (std::uint16_t position = kTailText; position < end; ++position)
        tail.push_back(char(memory.Read8(pspSegment, position)));
    const TailName name = FindModuleName(tail);
    if (!name.named) return {Course::NothingToPlay, 0};

    CommandLine line{Course::FilePlay, std::uint16_t(kTailText + name.start)};
    auto position = std::uint16_t(line.nameOffset + name.length);
    if (name.addExtension) {
        for (const char character : kModExtension) memory.Write8(pspSegment, position++, std::uint8_t(character));
    }
    memory.Write8(pspSegment, position, 0);
    return line;
}

void Program::StartUp() {
    pspSegment = loaded_.pspSegment;
    // Keep the prefix, code, engine data, stack and the picture segment's
    // first 32 bytes; the picture's memory goes back to DOS.
    std::uint16_t keep = std::uint16_t(pictureSegment - pspSegment + 2);
    if (!machine.dos.Resize(pspSegment, keep).Ok()) {
        fatalExit.TextModeExit(CodeAddress(Layout().insufficientMemoryText));
    }
    pc::DosMemoryResult buffer = machine.dos.Allocate(kScreenBufferParagraphs);
    if (!buffer.Ok()) fatalExit.TextModeExit(CodeAddress(Layout().insufficientMemoryText));
    screenBufferSegment = buffer.segment;
    engine.InitEngine(kAutoDevice);
    demoutil::Pause(machine);
}

void Program::TakeCourse() {
    CommandLine line = ReadCommandTail(machine.memory, pspSegment);
    switch (line.course) {
        case Course::Demo: DemoCourse();
        case Course::NothingToPlay: Shutdown();
        case Course::FilePlay: break;
    }
    if (const engine::LoadError code = engine.LoadModule({line.nameOffset, pspSegment}, 0);
        code != engine::load_error::kNone) {
        if (auto* observer = dynamic_cast<engine::RowObserver*>(machine.GetDebugObserver())) {
            observer->ModuleLoadFailed(code);
        }
        fatalExit.TextModeExit(CodeAddress(Layout().unableToInitializeText));
    }
    FilePlayCourse();
    Shutdown();
}

}  // namespace player
