/*
 * Rounds seconds to the nearest tick; negative values and NaN give 0.
 */
#include "pc/types.h"

#include <cmath>

namespace pc {

Tick SecondsToTicks(double seconds) {
    if (!(seconds > 0)) return 0;
    return Tick(std::llround(seconds * double(kPitHz)));
}

}  // namespace pc
