/*
 * Stalls the caller by spinning processor loops.
 */
#include "demoutil/pause.h"

namespace demoutil {

void Pause(pc::Machine& machine) {
    // Fits in 16 bits; the 120000 total would not.
    constexpr std::uint32_t kIterations = 60000;
    machine.Loop(kIterations);
    machine.Loop(kIterations);
}

}  // namespace demoutil
