// The courses of the player and the shutdown that ends every one of them.
#include "player/messages.h"
#include "demoutil/pause.h"
#include "player/program.h"

namespace player {

void Program::FilePlayCourse() {
    textScreen.CollapseTextScreen();
    machine.bios.SetVideoMode(kGraphicsMode);
    keyboard.InstallKeyboardHandler();
    palette.BlankPalette();

    playerScreen.ShowBuiltInPicture();
    palette.SetPalette();
    dataBlocks.ShowScreenBuffer();

    // Refused only without an engine or a module, which cannot be here.
    engine.StartPlayback();
    engine.SetScopeColour(PlayerScreen::kScopeColour);
    engine.ScopeOn();

    // While the handler is in place only Esc reaches the BIOS buffer; the
    // key stays there for the shutdown to flush.
    do {
        playerScreen.FilePlayFrame();
    } while (keyboard.NoKeyWaiting() == 1);
}

void Program::DemoCourse() {
    machine.dos.PrintString(CodeAddress(Layout().demoActivatedText));
    demoutil::Pause(machine);
    textScreen.CollapseTextScreen();
    machine.bios.SetVideoMode(kGraphicsMode);
    keyboard.InstallKeyboardHandler();
    palette.BlankPalette();
    // The demo loads and starts its song itself and returns with it playing.
    demoMode.RunDemo();
    Shutdown();
}

void Program::Shutdown() {
    engine.StopPlayback();
    palette.FadeOut();
    machine.bios.SetVideoMode(kTextMode);
    textScreen.SquashTextScreen();
    keyboard.FlushKeyBuffer();
    exitScreen.ShowExitScreen();
    textScreen.UnfoldTextScreen();
    keyboard.RemoveKeyboardHandler();
    keyboard.FlushKeyBuffer();
    machine.dos.Exit(0);
}

}  // namespace player
