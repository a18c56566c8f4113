// The runner: command line, machine, front end, scripted inputs and
// captures on the machine's clock, the program's run, and what is left
// behind (the outputs, the last text screen, the exit code; exit_codes.h).
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <optional>

#include "host/frontends/front_end.h"
#include "host/output/console_output.h"
#include "host/output/sound_file.h"
#include "host/run/exit_codes.h"
#include "host/run/key_script.h"
#include "host/run/player_hooks.h"
#include "host/run/program.h"
#include "host/run/run_outputs.h"
#include "host/run/song_info.h"

namespace host {
namespace {

std::string DosName(const std::string& name) {
    std::string upper;
    for (const char c : name) upper.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    return upper;
}

struct ChosenFrontEnd {
    std::unique_ptr<FrontEnd> frontEnd;
    FrontEndKind kind = FrontEndKind::Headless;
};

ChosenFrontEnd ChooseFrontEnd(const ProgramInfo& program, const HostOptions& options) {
    std::string whyNot;
    FrontEndKind kind = options.frontEnd;
    if (kind == FrontEndKind::Default) {
        if (options.render) {
            kind = FrontEndKind::Headless;  // a render is made as fast as it goes
        } else if (program.preferred == ProgramInfo::Preferred::Window) {
            kind = FrontEndKind::Window;
        } else {
            kind = isatty(STDOUT_FILENO) ? FrontEndKind::Terminal : FrontEndKind::Headless;
        }
    }
    switch (kind) {
        case FrontEndKind::Window: {
            auto frontEnd = MakeWindowFrontEnd(options, program, whyNot);
            if (frontEnd) return {std::move(frontEnd), kind};
            // Not asked for by name: a terminal will do where there is one.
            if (options.frontEnd == FrontEndKind::Default && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
                std::string terminalWhyNot;
                if (auto terminal = MakeTerminalFrontEnd(options, program, terminalWhyNot)) {
                    return {std::move(terminal), FrontEndKind::Terminal};
                }
            }
            std::cerr << program.name << ": " << (whyNot.empty() ? "no display" : whyNot) << "\n";
            return {};
        }
        case FrontEndKind::Terminal: {
            auto frontEnd = MakeTerminalFrontEnd(options, program, whyNot);
            if (frontEnd) return {std::move(frontEnd), kind};
            // Asked for by default only: the run goes on unseen.
            if (options.frontEnd == FrontEndKind::Default) return {MakeHeadlessFrontEnd(options), FrontEndKind::Headless};
            // The reason names its own way out.
            std::cerr << program.name << ": no terminal: "
                      << (whyNot.empty() ? "standard output is not one; use --headless or --window" : whyNot) << "\n";
            return {};
        }
        default:
            return {MakeHeadlessFrontEnd(options), FrontEndKind::Headless};
    }
}

// How one run ended.
struct RunOutcome {
    int exitCode = 0;
    int jump = 1;          // the list's next step: +1, -1 (a host key), 0: stop here
    bool programEnded = false;  // by itself (its entry returned, or DOS exit)
};

// Runs `body` (front-end start, program load, the program); every way out
// becomes an exit code. The power switch (a closed window, Ctrl+C) ends the
// whole list; the time limit ends only its run.
template <class Body>
RunOutcome RunGuarded(const ProgramInfo& program, Body&& body) {
    try {
        body();
        return {0, 1, true};
    } catch (const pc::ProgramExit& exit) {
        return {exit.code, 1, true};
    } catch (const PlaylistJump& jump) {
        return {0, jump.step};
    } catch (const pc::PowerOff& off) {
        if (!off.reason.empty()) std::cerr << program.name << ": " << off.reason << "\n";
        return {off.exitCode, off.exitCode == kExitTimeLimit ? 1 : 0};
    } catch (const pc::MachineFault& fault) {
        std::cerr << program.name << ": machine fault: " << fault.what() << "\n";
        return {kExitFault, 1};
    } catch (const std::exception& error) {
        std::cerr << program.name << ": host failure: " << error.what() << "\n";
        return {kExitFault, 1};
    }
}

// True when a scripted key presses Esc (its make code).
bool ScriptPressesEsc(const std::vector<ScriptedCode>& keys) {
    return std::any_of(keys.begin(), keys.end(), [](const ScriptedCode& code) { return code.code == 0x01; });
}

// The passes after which the host presses Esc for the user (0: never).
int PassesToPlay(const HostOptions& options, bool headless, bool moduleNamed, bool scriptedEsc) {
    if (!moduleNamed) return 0;
    if (options.loops > 0) return options.loops;
    if (options.once) return 1;
    // Nobody is there to press Esc: one pass, unless a limit or a key ends it.
    if (headless && !options.until && !scriptedEsc) return 1;
    return 0;
}

// Puts the scripted keys and the time limit on the machine's clock.
void ScheduleInputs(pc::Machine& machine, const std::vector<ScriptedCode>& keys, const HostOptions& options) {
    for (const ScriptedCode& code : keys) machine.keyboard.Queue(code.time, code.code);
    if (options.until) {
        const pc::Tick until = *options.until;
        machine.events.Add(until, [until](pc::Tick) {
            throw pc::PowerOff{kExitTimeLimit, "stopped at the time limit of " + SecondsText(until) + " virtual seconds"};
        });
    }
}

// Why the module did not load, or that a file that played is probably not one.
void ReportSong(const ProgramInfo& program, const HostOptions& options, const std::optional<SongInfo>& song,
                const PlayerHooks& hooks) {
    if (!song) return;
    if (hooks.LoadError() != 0) {
        std::cerr << program.name << ": " << LoadFailureReason(*song, hooks.LoadError()) << "\n";
    } else if (song->exists && !options.quiet) {
        if (const auto warning = NotAModuleWarning(*song)) std::cerr << program.name << ": warning: " << *warning << "\n";
    }
}

// The summary of a headless run that played its module: until the song was
// ended, as the fade-out after it is not the song's.
void ReportPlayed(const ProgramInfo& program, const pc::Machine& machine, const SongInfo& song,
                  const SongStatus& status, const PlayerHooks& hooks) {
    const pc::Tick end = hooks.EscTime() ? std::min(*hooks.EscTime(), machine.Now()) : machine.Now();
    const double played = double(end - *hooks.SongStart()) / double(pc::kPitHz);
    std::cerr << program.name << ": played " << song.name.dosName << " \"" << status.title << "\": "
              << song.positions << " positions, " << PlayingTime(played) << ", " << hooks.PassesPlayed()
              << (hooks.PassesPlayed() == 1 ? " pass" : " passes") << "\n";
}

RunOutcome RunOne(const ProgramInfo& program, const HostOptions& options, bool lastRun) {
    const std::vector<ScriptedCode> keys = ParseKeyScript(options.keys);  // checked by the parser
    std::unique_ptr<pc::Machine> machinePointer;
    try {
        machinePointer = std::make_unique<pc::Machine>(options.machine);
    } catch (const std::exception& error) {
        std::cerr << program.name << ": cannot build the machine: " << error.what() << "\n";
        return {kExitFault, 0};
    }
    pc::Machine& machine = *machinePointer;
    RunOutputs outputs(program, options);
    if (const auto refused = outputs.Open(machine)) return {*refused, 0};

    // The front end outlives the run: the machine's frame observer calls it.
    ChosenFrontEnd chosen = ChooseFrontEnd(program, options);
    if (!chosen.frontEnd) return {kExitUsage, 0};
    FrontEnd& frontEnd = *chosen.frontEnd;
    const bool headless = chosen.kind == FrontEndKind::Headless;

    std::optional<SongInfo> song;
    if (program.playsModules) song = InspectSong(machine.dos, options.commandTail);
    const int passes = PassesToPlay(options, headless, song.has_value(), ScriptPressesEsc(keys));
    PlayerHooks hooks(machine, outputs.Trace(), passes);
    if (program.playsModules || options.traceRows) machine.SetDebugObserver(&hooks);
    SongStatus status;
    if (song) {
        status.title = SongLabel(*song);
        status.positions = song->positions;
        frontEnd.ShowSong(status);
    }
    if (const auto refused = outputs.OpenRecording(machine, headless)) return {*refused, 0};
    ScheduleInputs(machine, keys, options);
    outputs.ScheduleCaptures(machine);

    const RunOutcome outcome = RunGuarded(program, [&] {
        frontEnd.Start(machine);
        outputs.Attach(machine, frontEnd.Audio(), hooks, song ? song->positions : 0);
        machine.vga.AddFrameObserver([&frontEnd, &machine, &hooks, &status, &song](pc::Tick) {
            if (song) {
                status.order = hooks.OrderPosition();
                status.elapsed = hooks.SongStart() ? double(machine.Now() - *hooks.SongStart()) / double(pc::kPitHz) : 0;
                frontEnd.ShowSong(status);
            }
            frontEnd.Frame(machine);
        });
        const pc::LoadedProgram loaded =
            machine.dos.LoadProgram(program.image(), options.commandTail, DosName(program.name));
        program.entry(machine, loaded);
    });
    frontEnd.Stop(machine);
    machine.SetAudioSink(nullptr);
    machine.SetDebugObserver(nullptr);

    const bool loadFailed = hooks.LoadError() != 0;
    outputs.Finish(machine, loadFailed, headless, outcome.programEnded);
    ReportSong(program, options, song, hooks);
    // The screen a playlist leaves is its last run's; a WAV on standard
    // output leaves standard output to the sound.
    if (lastRun && !options.quiet) {
        const bool toStderr = outputs.RendersToStandardOutput();
        const ConsoleStyle style{isatty(toStderr ? STDERR_FILENO : STDOUT_FILENO) != 0, options.ascii};
        (toStderr ? std::cerr : std::cout) << ConsoleTextOf(machine, style) << std::flush;
    }
    if (!options.quiet && !options.exitNote.empty()) std::cerr << program.name << ": " << options.exitNote << "\n";
    if (!options.quiet && song && !loadFailed && headless && hooks.SongStart()) {
        ReportPlayed(program, machine, *song, status, hooks);
    }
    outputs.ReportRendered();
    // A run that ended as planned but lost an output has failed.
    if (outputs.Failed() && (outcome.exitCode == kExitNormal || outcome.exitCode == kExitTimeLimit)) {
        return {kExitOutput, outcome.jump};
    }
    return outcome;
}

}  // namespace

int RunProgram(const ProgramInfo& program, int argc, char** argv) {
    ParseResult parsed = ParseCommandLine(program, argc, argv);
    if (!parsed.options) return parsed.exitCode;
    const HostOptions& options = *parsed.options;
    const std::vector<RunItem>& playlist = options.playlist;

    // One run per item, like a DOS batch loop; host keys step back and forth.
    int exitCode = 0;
    std::size_t index = 0;
    while (index < playlist.size()) {
        HostOptions run = options;
        run.commandTail = playlist[index].commandTail;
        if (playlist[index].dosDirectory) run.machine.dosDirectory = *playlist[index].dosDirectory;
        if (program.prepare) {
            try {
                program.prepare(run);
            } catch (const std::runtime_error& error) {
                std::cerr << program.name << ": " << error.what() << "\n";
                return kExitUsage;
            }
        }
        const RunOutcome outcome = RunOne(program, run, index + 1 == playlist.size());
        exitCode = outcome.exitCode;
        if (outcome.jump == 0) break;
        if (outcome.jump < 0) {
            index = index > 0 ? index - 1 : 0;
        } else {
            ++index;
        }
    }
    return exitCode;
}

}  // namespace host
