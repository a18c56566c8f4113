/*
 * Turns host key letters into actions and computes the clamped volume gain.
 */
#include "host/frontends/front_end.h"

#include <algorithm>

namespace host {

HostKeyAction HostKeyForCtrlAltLetter(char letter) {
    // Setting bit 0x20 folds 'P' onto 'p'.
    switch (letter | 0x20) {
        case 'p': return HostKeyAction::Pause;
        case 'n': return HostKeyAction::Next;
        case 'b': return HostKeyAction::Previous;
        case 'u': return HostKeyAction::VolumeUp;
        case 'd': return HostKeyAction::VolumeDown;
        default: return HostKeyAction::None;
    }
}

float StepVolume(float gain, bool up) {
    // Rounding to whole tenths keeps float error from accumulating: 0.7 up gives 7 + 1, so 0.8.
    const int tenths = int(gain * 10.0f + 0.5f) + (up ? 1 : -1);
    return float(std::clamp(tenths, 0, 40)) / 10.0f;
}

}  // namespace host
