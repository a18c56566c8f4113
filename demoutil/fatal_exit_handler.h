// How the demo utilities end the program on an error they cannot go on
// from: the program hands them its fatal exit, so this library needs nothing
// of the program.
#pragma once

#include "pc/types.h"

namespace demoutil {

class FatalExitHandler {
public:
    virtual ~FatalExitHandler() = default;
    // `message`: a "$"-terminated DOS string in the program's memory. Never
    // returns: the program ends through DOS.
    [[noreturn]] virtual void TextModeExit(pc::FarPtr message) = 0;
};

}  // namespace demoutil
