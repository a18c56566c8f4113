// The processor busy wait between the steps of slow screen effects.
#pragma once

#include "pc/machine.h"

namespace demoutil {

// Two decrement-and-branch loops of 60000 iterations: its length follows the
// processor's speed, not any timer.
void Pause(pc::Machine& machine);

}  // namespace demoutil
