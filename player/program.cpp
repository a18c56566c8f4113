/*
 * Builds the whole player on a loaded image and runs it to its end. RunKorvan2 creates the
 * Program, whose constructor wires the subsystems to one machine and to each other; Run then
 * starts up before taking a course.
 */
#include "player/program.h"

namespace player {
namespace {

// Segments count 16-byte paragraphs, so image segment 1000h plus paragraph 20h gives 1020h, 200h
// bytes further on.
std::uint16_t At(const pc::LoadedProgram& loaded, std::uint16_t paragraph) {
    return std::uint16_t(loaded.imageSegment + paragraph);
}

}  // namespace

// Members initialise in the header's declaration order: the segments precede the engine, and the
// engine and keyboard precede fatalExit, which refers to both. `loaded_` comes last, so the
// initialisers read the parameter instead.
Program::Program(pc::Machine& machine_, const pc::LoadedProgram& loaded)
    : codeSegment(loaded.imageSegment),
      engineDataSegment(At(loaded, Layout().engineDataParagraph)),
      pictureSegment(At(loaded, Layout().pictureParagraph)),
      machine(machine_),
      engine(machine_, engineDataSegment),
      keyboard(machine_, {Layout().keyboardHandler, codeSegment}),
      fatalExit(machine_, engine, keyboard),
      textScreen(machine_),
      palette(machine_),
      dataBlocks(machine_, fatalExit, At(loaded, Layout().utilityTextParagraph), screenBufferSegment),
      playerScreen(machine_, engine, palette, screenBufferSegment),
      exitScreen(machine_, {Layout().exitScreenText, codeSegment}),
      demoMode({machine_, engine, keyboard, palette, dataBlocks, playerScreen, fatalExit,
                At(loaded, Layout().demoDataParagraph), screenBufferSegment}),
      loaded_(loaded) {
    // A host that traces the song hands its row observer in through the machine.
    engine.SetRowObserver(dynamic_cast<engine::RowObserver*>(machine_.GetDebugObserver()));
}

void Program::Run() {
    StartUp();
    TakeCourse();
}

void RunKorvan2(pc::Machine& machine, const pc::LoadedProgram& loaded) {
    auto program = std::make_unique<Program>(machine, loaded);
    program->Run();
}

}  // namespace player
