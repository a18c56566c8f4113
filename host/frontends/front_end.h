// A front end connects the running machine to a person (window, terminal) or
// to nothing (headless). The runner drives it; it never touches the program.
#pragma once

#include <memory>
#include <string>

#include "host/run/options.h"
#include "host/run/program.h"
#include "pc/machine.h"

namespace host {

// What a front end shows of the song a player run plays.
struct SongStatus {
    std::string title;   // UTF-8; the file name when the module has no title
    int positions = 0;   // the song's length in order positions
    int order = -1;      // the position playing, -1 before the first row
    double elapsed = 0;  // virtual seconds since the first row
};

// Thrown by a front end (from Frame) for the host keys that leave this run
// for another module of the list: +1 the next, -1 the previous.
struct PlaylistJump {
    int step = 1;
};

// The host keys every front end that takes keys knows (Ctrl+Alt+letter:
// nothing a person types into the program uses them).
enum class HostKeyAction { None, Pause, Next, Previous, VolumeUp, VolumeDown };
// The action of Ctrl+Alt with `letter` ('a'-'z', any case).
HostKeyAction HostKeyForCtrlAltLetter(char letter);
// The volume after one step up or down (SdlAudio gain: 0 to 4, steps of 10 %).
float StepVolume(float gain, bool up);
class SdlAudio;
// Does what `action` asks of a front end with `audio` (may be nullptr) and
// a pause flag: throws PlaylistJump for next and previous.
void ApplyHostKeyAction(HostKeyAction action, bool& frozen, SdlAudio* audio);

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // The machine exists and has powered on; the program has not started.
    virtual void Start(pc::Machine& machine) = 0;
    // The start of every vertical retrace (70 times a virtual second): show
    // the picture, take host input (queue scan codes on machine.keyboard),
    // pace the machine. May throw pc::PowerOff to end the run.
    virtual void Frame(pc::Machine& machine) = 0;
    // The run is over (any reason); give the host back what was taken.
    // Must not throw; called before the last screen is printed.
    virtual void Stop(pc::Machine& machine) = 0;
    // Sound output of this front end, or nullptr.
    virtual pc::AudioSink* Audio() { return nullptr; }
    // The song of a player run: before Start, then every frame before Frame.
    virtual void ShowSong(const SongStatus& /*song*/) {}
};

// Factories. The window and terminal ones return nullptr and say why in
// `whyNot` when no display / no terminal can be had.
std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const HostOptions& options);
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const HostOptions& options, const ProgramInfo& program,
                                             std::string& whyNot);
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const HostOptions& options, const ProgramInfo& program,
                                               std::string& whyNot);

}  // namespace host
