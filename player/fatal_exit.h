// The player's one fatal exit: undo what the show took over, return to text
// mode, print the message and end with a failure code.
#pragma once

#include "demoutil/fatal_exit_handler.h"
#include "demoutil/keyboard.h"
#include "engine/engine.h"
#include "pc/machine.h"

namespace player {

class FatalExit final : public demoutil::FatalExitHandler {
public:
    // Reported to DOS so that a caller (a batch file, the host) sees the failure.
    static constexpr std::uint8_t kFailureCode = 1;

    FatalExit(pc::Machine& machine, engine::Engine& engine, demoutil::Keyboard& keyboard)
        : machine_(machine), engine_(engine), keyboard_(keyboard) {}

    // `message`: a "$"-terminated DOS string in the program's memory.
    [[noreturn]] void TextModeExit(pc::FarPtr message) override;

private:
    pc::Machine& machine_;
    engine::Engine& engine_;
    demoutil::Keyboard& keyboard_;
};

}  // namespace player
