// The player program KORVAN2 on the virtual PC: one object holding every
// subsystem and the program's own variables, built on the loaded image.
#pragma once

#include <cstdint>
#include <memory>

#include "demo/demo_mode.h"
#include "demoutil/data_blocks.h"
#include "demoutil/keyboard.h"
#include "demoutil/palette.h"
#include "demoutil/text_screen.h"
#include "engine/engine.h"
#include "pc/machine.h"
#include "player/exit_screen.h"
#include "player/fatal_exit.h"
#include "player/screen/player_screen.h"
#include "player/program_image.h"

namespace player {

// What the command tail asks for.
enum class Course { Demo, NothingToPlay, FilePlay };

// Reads the command tail in the prefix at `pspSegment` and, for a module
// name, builds the NUL-terminated file name in place from offset 81h on
// (the name starts at `nameOffset`).
struct CommandLine {
    Course course = Course::Demo;
    std::uint16_t nameOffset = 0;
};
CommandLine ReadCommandTail(pc::Memory& memory, std::uint16_t pspSegment);

class Program {
public:
    static constexpr std::uint8_t kTextMode = 0x03;
    static constexpr std::uint8_t kGraphicsMode = 0x13;
    static constexpr std::uint16_t kScreenBufferParagraphs = 4000;

    Program(pc::Machine& machine, const pc::LoadedProgram& loaded);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Start-up, the course the command line asks for, the shutdown; ends
    // through DOS (pc::ProgramExit).
    [[noreturn]] void Run();

    // --- start-up ---
    void StartUp();
    [[noreturn]] void TakeCourse();

    // --- run modes and shutdown ---
    void FilePlayCourse();
    [[noreturn]] void DemoCourse();
    [[noreturn]] void Shutdown();

    pc::FarPtr CodeAddress(std::uint16_t offset) const { return {offset, codeSegment}; }

    // Segments of the image's parts.
    std::uint16_t codeSegment;
    std::uint16_t engineDataSegment;
    std::uint16_t pictureSegment;

    // The program's variables.
    std::uint16_t pspSegment = 0;
    std::uint16_t screenBufferSegment = 0;

    pc::Machine& machine;
    engine::Engine engine;
    demoutil::Keyboard keyboard;
    FatalExit fatalExit;
    demoutil::TextScreen textScreen;
    demoutil::Palette palette;
    demoutil::DataBlocks dataBlocks;
    PlayerScreen playerScreen;
    ExitScreen exitScreen;
    demo::DemoMode demoMode;

private:
    const pc::LoadedProgram loaded_;
};

// The entry the host calls once DOS has loaded BuildProgramImage().
void RunKorvan2(pc::Machine& machine, const pc::LoadedProgram& loaded);

}  // namespace player
