#include "player/fatal_exit.h"

namespace player {

void FatalExit::TextModeExit(pc::FarPtr message) {
    // The timer first, so its vector never points into the ended program.
    engine_.StopPlayback();
    machine_.bios.SetVideoMode(0x03);
    machine_.dos.PrintString(message);
    keyboard_.RemoveKeyboardHandler();
    // No pending Esc may reach DOS.
    keyboard_.FlushKeyBuffer();
    machine_.dos.Exit(kFailureCode);
}

}  // namespace player
