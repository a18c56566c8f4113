// How the host knows a program: its names, its image as DOS loads it, and
// one entry function that runs on the machine.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/output/recording.h"
#include "pc/machine.h"

namespace host {

struct HostOptions;

struct ProgramInfo {
    std::string name;   // host executable name, e.g. "korvan2"
    std::string title;  // window title
    std::string version;
    std::string summary;  // one line for --help
    // Sections of a manual page that --help prints around the option list:
    // `manual` before it (NAME, SYNOPSIS, DESCRIPTION), `manualEnd` after.
    std::string manual;
    std::string manualEnd;
    // The front end used when none is asked for, and a display or terminal
    // allows it.
    enum class Preferred { Window, Terminal } preferred = Preferred::Window;
    // Settles what the command line left open (drive C: when --dir is not
    // given) before the machine is built; may be empty.
    // It throws std::runtime_error when the run cannot go on.
    std::function<void(HostOptions&)> prepare;
    // A paragraph for --help behind the usage line.
    std::string helpNote;
    // A player of modules: its argument names a module (song information,
    // error lines about the module, --once and --loop, a headless run ending
    // after one pass).
    bool playsModules = false;
    // The files the program reads or keeps on drive C: by its own names
    // ("KORVAN2.DAT", "KORVAN2.CMT"): no output of the run ever takes their place.
    std::vector<std::string> driveFiles;
    std::function<pc::ProgramImage()> image;
    // Runs the program; it ends through DOS Exit (ProgramExit) or by returning
    // (exit code 0, as a program falling off its end into INT 20h would).
    // A debug observer the host attaches is on machine.GetDebugObserver().
    std::function<void(pc::Machine&, const pc::LoadedProgram&)> entry;
    // A debug observer of the program's own for the run (the player's row
    // observer is the host's), or null; may be empty.
    std::function<std::unique_ptr<pc::DebugObserver>(pc::Machine&, const HostOptions&)> observer;
    // Records the show into a video file (--record, the window's key); empty
    // for a program built without the recorder.
    RecordingOpener openRecording;
};

// Runs `program` with the host command line; returns the process exit code:
// the program's own or one of ExitCode (exit_codes.h).
int RunProgram(const ProgramInfo& program, int argc, char** argv);

}  // namespace host
