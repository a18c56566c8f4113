// The host keys' actions, shared by the window and the terminal. They reach
// into SdlAudio, so they live with the front ends in their module.
#include "host/frontends/front_end.h"
#include "host/frontends/sdl_audio.h"

namespace host {

void ApplyHostKeyAction(HostKeyAction action, bool& frozen, SdlAudio* audio) {
    switch (action) {
        case HostKeyAction::None: break;
        case HostKeyAction::Pause: frozen = !frozen; break;
        case HostKeyAction::Next: throw PlaylistJump{1};
        case HostKeyAction::Previous: throw PlaylistJump{-1};
        case HostKeyAction::VolumeUp:
        case HostKeyAction::VolumeDown:
            if (audio) audio->SetGain(StepVolume(audio->Gain(), action == HostKeyAction::VolumeUp));
            break;
    }
}

}  // namespace host
