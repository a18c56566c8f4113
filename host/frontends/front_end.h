// A front end connects the running machine to a person (window, terminal) or
// to nothing (headless). The runner drives it; it never touches the program.
#pragma once

#include <memory>
#include <string>
#include <vector>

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
    double length = 0;   // the song's playing time in seconds, 0 when not known
};

// Thrown by a front end (from Frame) for the host keys that leave this run
// for another module of the list: +1 the next, -1 the previous; 0 this one
// again, run unseen and unheard to `startSeconds` of its song (a seek back).
struct PlaylistJump {
    int step = 1;
    double startSeconds = 0;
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
    // A retrace the machine runs through unseen and unheard (to --start, a
    // seek): take the host's input, show and pace nothing. The next Frame
    // drops the sound made meanwhile. May throw like Frame.
    virtual void FastFrame(pc::Machine& /*machine*/) {}
    // The run is over (after Stop): a front end that a person watches keeps
    // its last screen until they have seen it (a key, a click, the close),
    // at most `limitSeconds` (0: no limit), with `message` (may be empty)
    // shown over it. `machine` is null for a module refused before a
    // machine ran. Returns the list's next step: +1 on, -1 back (Ctrl+Alt+B),
    // 0 to stop (the window closed). May throw pc::PowerOff (a stop signal).
    virtual int Linger(const pc::Machine* /*machine*/, const std::string& /*message*/, double /*limitSeconds*/) {
        return 1;
    }
    // True for a front end that a list keeps from its first run to its last
    // (the window: its size, place and full screen stay).
    virtual bool LastsTheList() const { return false; }
};

// Factories. The window and terminal ones return nullptr and say why in
// `whyNot` when no display / no terminal can be had.
std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const HostOptions& options);
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const HostOptions& options, const ProgramInfo& program,
                                             std::string& whyNot);
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const HostOptions& options, const ProgramInfo& program,
                                               std::string& whyNot);

}  // namespace host
