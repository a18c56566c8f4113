// The runner: command line, machine, front end, scripted inputs and
// captures on the machine's clock, the program's run, and what is left
// behind (the outputs, the last text screen, the exit code; exit_codes.h).
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <numeric>
#include <optional>
#include <random>

#include "host/frontends/front_end.h"
#include "host/frontends/terminal.h"
#include "host/output/console_output.h"
#include "host/output/sound_file.h"
#include "host/run/exit_codes.h"
#include "host/run/key_script.h"
#include "host/run/module_info.h"
#include "host/run/player_hooks.h"
#include "host/run/program.h"
#include "host/run/run_outputs.h"
#include "host/run/song_info.h"
#include "host/run/song_length.h"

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

// Where the window's way out, --terminal, would be refused for the
// terminal's size: what it needs and what to do, in the same line.
std::string TerminalTooSmallNote() {
    winsize size{};
    if (isatty(STDIN_FILENO) == 0 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return "";
    if (size.ws_col >= kTerminalMinColumns && size.ws_row >= kTerminalMinRows) return "";
    return " (this terminal is " + std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row) +
           " characters and --terminal needs at least " + std::to_string(kTerminalMinColumns) + " x " +
           std::to_string(kTerminalMinRows) + ": make it larger first)";
}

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
            std::cerr << program.name << ": " << (whyNot.empty() ? "no display" : whyNot) << TerminalTooSmallNote()
                      << "\n";
            return {};
        }
        case FrontEndKind::Terminal: {
            auto frontEnd = MakeTerminalFrontEnd(options, program, whyNot);
            if (frontEnd) return {std::move(frontEnd), kind};
            // Asked for by default only: the run goes on unseen.
            if (options.frontEnd == FrontEndKind::Default)
                return {MakeHeadlessFrontEnd(options), FrontEndKind::Headless};
            // The reason names its own way out.
            std::cerr << program.name << ": no terminal: "
                      << (whyNot.empty() ? "standard output is not one; use --headless or --window" : whyNot) << "\n";
            return {};
        }
        default: return {MakeHeadlessFrontEnd(options), FrontEndKind::Headless};
    }
}

// How one run ended.
struct RunOutcome {
    RunOutcome(int code = kExitNormal, int step = 1) : exitCode(code), jump(step) {}
    static RunOutcome ProgramEnded(int code) {
        RunOutcome outcome(code, 1);
        outcome.programEnded = true;
        return outcome;
    }
    int exitCode = 0;
    int jump = 1;  // the list's next step: +1, -1 (a host key), 0: stop here
    // With jump 0: the same module again from this second of its song (a seek back).
    std::optional<double> restartAt;
    bool programEnded = false;  // the program ended by itself (no key of the host's, no switch)
    bool played = false;        // the song started
    // Why the module was not played at all (ModuleRefusal), for a front end to show.
    std::string refusal;
    // The song's first pass, from its first row to the end of its last, when
    // it was played to its end.
    std::optional<double> passSeconds;
};

// Where a run stands in its list, and what the list keeps between runs.
struct ListRun {
    bool last = true;     // the list's last run (nothing after it, no repeat)
    bool inList = false;  // the list has more than one module
    // The front end that lasts the list (the window), once the first run made it.
    std::unique_ptr<FrontEnd> kept;
    FrontEndKind keptKind = FrontEndKind::Headless;
};

// The host ends a run at a pass end of its song (StopAtPassEnd): the run
// ended as planned, and the line says why.
struct PassEndStop {
    std::string reason;
};

// How long a finished screen stays, without a key, when the list goes on.
constexpr double kLingerWhenTheListGoesOn = 10.0;

// Runs `body` (front-end start, program load, the program); every way out
// becomes an exit code. The power switch (a closed window, Ctrl+C) ends the
// whole list; the time limit ends only its run.
template <class Body>
RunOutcome RunGuarded(const ProgramInfo& program, Body&& body) {
    try {
        body();
        return RunOutcome::ProgramEnded(kExitNormal);
    } catch (const pc::ProgramExit& exit) {
        return RunOutcome::ProgramEnded(exit.code);
    } catch (const PassEndStop& stop) {
        std::cerr << program.name << ": " << stop.reason << "\n";
        return {kExitNormal, 1};
    } catch (const PlaylistJump& jump) {
        RunOutcome outcome(kExitNormal, jump.step);
        if (jump.step == 0) outcome.restartAt = jump.startSeconds;
        return outcome;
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
int PassesToPlay(const HostOptions& options, bool headless, bool moduleNamed, bool scriptedEsc, bool inList) {
    if (!moduleNamed) return 0;
    if (options.loops > 0) return options.loops;
    if (options.once) return 1;
    // A list moves on: each of its modules one pass.
    if (inList) return 1;
    // Nobody is there to press Esc: one pass, unless a limit or a key ends it.
    if (headless && !options.until && !scriptedEsc) return 1;
    return 0;
}

// Runs that the host ends at a pass end of the song, as Esc would not. Demo
// mode plays its song until Esc, and Esc opens the guest book: --once and
// --loop N end a demo run at that pass's end. A headless run that nothing
// else ends (no --until, no Esc pressed for the user) ends at the first
// pass end after its last scripted key: nobody is there to type the key its
// program waits for.
void StopAtPassEnd(pc::Machine& machine, PlayerHooks& hooks, const HostOptions& options, bool headless, bool demo,
                   const std::vector<ScriptedCode>& keys, int passes) {
    const int asked = options.loops > 0 ? options.loops : options.once ? 1 : 0;
    pc::Tick lastKey = 0;
    for (const ScriptedCode& code : keys) lastKey = std::max(lastKey, code.time);
    const bool unended = headless && !options.until && passes == 0;
    if (!(demo && asked > 0) && !unended) return;
    hooks.OnPassEnd(
        [&machine, demo, asked, lastKey, scripted = !keys.empty(), set = false](pc::Tick when, int played) mutable {
            if (set) return;
            std::string reason;
            if (demo && asked > 0) {
                if (played < asked) return;
                reason = asked == 1 ? "the demo's song has played once through (--once): the run ends here"
                                    : "the demo's song has played " + std::to_string(asked) +
                                          " times through (--loop " + std::to_string(asked) + "): the run ends here";
            } else if (when < lastKey) {
                return;
            } else if (!scripted && demo) {
                reason = "the demo's song has played once through: the run ends here (--until or --keys go on)";
            } else {
                reason = "stopped at the end of pass " + std::to_string(played) +
                         " of the song: the program waits for a key, and --keys types none after " +
                         SecondsText(lastKey) + " s";
            }
            machine.events.Add(when, [reason](pc::Tick) { throw PassEndStop{reason}; });
            set = true;
        });
}

// Puts the scripted keys and the time limit on the machine's clock.
void ScheduleInputs(pc::Machine& machine, const std::vector<ScriptedCode>& keys, const HostOptions& options) {
    for (const ScriptedCode& code : keys) machine.keyboard.Queue(code.time, code.code);
    if (options.until) {
        const pc::Tick until = *options.until;
        machine.events.Add(until, [until](pc::Tick) {
            throw pc::PowerOff{kExitTimeLimit,
                               "stopped at the time limit of " + SecondsText(until) + " virtual seconds"};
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
        if (const auto warning = NotAModuleWarning(*song))
            std::cerr << program.name << ": warning: " << *warning << "\n";
    }
}

// The summary of a headless run that played its module: until the song was
// ended, as the fade-out after it is not the song's.
void ReportPlayed(const ProgramInfo& program, const pc::Machine& machine, const SongInfo& song,
                  const SongStatus& status, const PlayerHooks& hooks) {
    const pc::Tick end = hooks.EscTime() ? std::min(*hooks.EscTime(), machine.Now()) : machine.Now();
    const double played = double(end - *hooks.SongStart()) / double(pc::kPitHz);
    std::cerr << program.name << ": played " << song.name.dosName << " \"" << status.title << "\": " << song.positions
              << " positions, " << PlayingTime(played) << ", " << hooks.PassesPlayed()
              << (hooks.PassesPlayed() == 1 ? " pass" : " passes")
              << (hooks.EndlessLoop() ? ", ended where a pattern loop repeats without end" : "") << "\n";
}

// True while a run with --start (or a seek back) goes unseen to its moment.
bool BeforeTheStart(const HostOptions& options, const pc::Machine& machine, const PlayerHooks& hooks) {
    if (!options.start) return false;
    return !hooks.SongStart() || machine.Now() < *hooks.SongStart() + *options.start;
}

// The front end keeps its screen (with `message`) until it was seen; the
// list's next step, or the end of the list at a stop signal.
void KeepScreen(const ProgramInfo& program, FrontEnd& frontEnd, const pc::Machine* machine, const std::string& message,
                const ListRun& list, RunOutcome& outcome) {
    try {
        const int step = frontEnd.Linger(machine, message, list.last ? 0.0 : kLingerWhenTheListGoesOn);
        if (outcome.jump != 0) outcome.jump = step;
    } catch (const pc::PowerOff& off) {
        if (!off.reason.empty()) std::cerr << program.name << ": " << off.reason << "\n";
        outcome.exitCode = off.exitCode;
        outcome.jump = 0;
    }
}

// After the run: a window keeps the finished screen until it was seen (and
// says over it why a module could not play). Not for a scripted run: it
// ends by itself, nobody has to press a key.
void Linger(const ProgramInfo& program, const HostOptions& options, FrontEnd& frontEnd, FrontEndKind kind,
            const pc::Machine& machine, const std::optional<SongInfo>& song, const PlayerHooks& hooks,
            const ListRun& list, RunOutcome& outcome) {
    if (!program.playsModules || kind != FrontEndKind::Window || !outcome.programEnded) return;
    if (!options.keys.empty() || options.until) return;
    std::string message;
    if (song && hooks.LoadError() != 0) message = LoadFailureReason(*song, hooks.LoadError());
    KeepScreen(program, frontEnd, &machine, message, list, outcome);
}

// A module refused before any machine ran: where the window shows the run,
// the reason stays on it until a key (from a desktop launch nothing else
// would say it). Not for a scripted run, nor where no window is to be had.
void ShowRefusal(const ProgramInfo& program, const HostOptions& options, ListRun& list, const std::string& reason,
                 RunOutcome& outcome) {
    if (!options.keys.empty() || options.until) return;
    if (!list.kept) {
        const bool window =
            options.frontEnd == FrontEndKind::Window || (options.frontEnd == FrontEndKind::Default && !options.render &&
                                                         program.preferred == ProgramInfo::Preferred::Window);
        if (!window) return;
        std::string whyNot;
        std::unique_ptr<FrontEnd> frontEnd = MakeWindowFrontEnd(options, program, whyNot);
        if (!frontEnd || !frontEnd->LastsTheList()) return;
        list.kept = std::move(frontEnd);
        list.keptKind = FrontEndKind::Window;
    }
    if (list.keptKind != FrontEndKind::Window) return;
    KeepScreen(program, *list.kept, nullptr, reason, list, outcome);
}

RunOutcome RunOne(const ProgramInfo& program, const HostOptions& options, ListRun& list) {
    const bool lastRun = list.last;
    const std::vector<ScriptedCode> keys = ParseKeyScript(options.keys);  // checked by the parser
    std::unique_ptr<pc::Machine> machinePointer;
    try {
        machinePointer = std::make_unique<pc::Machine>(options.machine);
    } catch (const std::exception& error) {
        std::cerr << program.name << ": cannot build the machine: " << error.what() << "\n";
        return {kExitFault, 0};
    }
    pc::Machine& machine = *machinePointer;
    // Read once, before anything starts: a file that cannot be a module is
    // refused with its reason, and the list goes on.
    std::optional<SongInfo> song;
    if (program.playsModules) song = InspectSong(machine.dos, options.commandTail);
    if (const auto refusal = song ? ModuleRefusal(*song, options.force) : std::nullopt) {
        std::cerr << program.name << ": " << *refusal << "\n";
        RunOutcome outcome(kExitNotLoaded, 1);
        outcome.refusal = *refusal;
        if (program.playsModules) ShowRefusal(program, options, list, *refusal, outcome);
        return outcome;
    }
    RunOutputs outputs(program, options);
    if (const auto refused = outputs.Open(machine)) return {*refused, 0};

    // The front end outlives the run: the machine's frame observer calls it.
    // The window lasts the whole list.
    ChosenFrontEnd chosen;
    if (list.kept) {
        chosen.kind = list.keptKind;
    } else {
        chosen = ChooseFrontEnd(program, options);
        if (!chosen.frontEnd) return {kExitUsage, 0};
        if (chosen.frontEnd->LastsTheList()) {
            list.kept = std::move(chosen.frontEnd);
            list.keptKind = chosen.kind;
        }
    }
    FrontEnd& frontEnd = list.kept ? *list.kept : *chosen.frontEnd;
    const bool headless = chosen.kind == FrontEndKind::Headless;

    const int passes = PassesToPlay(options, headless, song.has_value(), ScriptPressesEsc(keys), list.inList);
    PlayerHooks hooks(machine, outputs.Trace(), passes);
    std::unique_ptr<pc::DebugObserver> programObserver =
        program.observer ? program.observer(machine, options) : nullptr;
    if (program.playsModules || options.traceRows) {
        machine.SetDebugObserver(&hooks);
    } else if (programObserver) {
        machine.SetDebugObserver(programObserver.get());
    }
    if (program.playsModules) {
        StopAtPassEnd(machine, hooks, options, headless, options.commandTail.empty(), keys, passes);
    }
    SongStatus status;
    if (song) {
        status.title = SongLabel(*song);
        status.positions = song->positions;
        // A person watching sees the length; a headless run does not wait for it.
        if (!headless && song->exists) status.length = MeasureSongLength(program, options, DosName(program.name));
        frontEnd.ShowSong(status);
    }
    if (const auto refused = outputs.OpenRecording(machine, headless)) return {*refused, 0};
    ScheduleInputs(machine, keys, options);
    outputs.ScheduleCaptures(machine);

    RunOutcome outcome = RunGuarded(program, [&] {
        frontEnd.Start(machine);
        outputs.Attach(machine, frontEnd.Audio(), hooks, song ? song->positions : 0);
        machine.vga.AddFrameObserver([&frontEnd, &machine, &hooks, &status, &song, &options](pc::Tick) {
            if (song) {
                status.order = hooks.OrderPosition();
                status.elapsed =
                    hooks.SongStart() ? double(machine.Now() - *hooks.SongStart()) / double(pc::kPitHz) : 0;
                frontEnd.ShowSong(status);
                if (BeforeTheStart(options, machine, hooks)) {
                    frontEnd.FastFrame(machine);
                    return;
                }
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
    outcome.played = hooks.SongStart().has_value();
    if (hooks.SongStart() && hooks.EscTime() && hooks.PassesPlayed() > 0) {
        outcome.passSeconds = double(*hooks.EscTime() - *hooks.SongStart()) / double(pc::kPitHz);
    }

    const bool loadFailed = hooks.LoadError() != 0;
    outputs.Finish(machine, loadFailed, headless, outcome.programEnded);
    ReportSong(program, options, song, hooks);
    Linger(program, options, frontEnd, chosen.kind, machine, song, hooks, list, outcome);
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

namespace {

// The file a module argument names on the host, with ".MOD" added as the
// player adds it to a name without a full stop.
std::filesystem::path ModuleFile(const RunItem& item, const std::filesystem::path& drive) {
    // The name the player reads: its command tail after the blank, on its drive C:.
    std::filesystem::path file = (item.dosDirectory ? *item.dosDirectory : drive) / item.commandTail.substr(1);
    std::error_code error;
    const std::string name = file.filename().string();
    // A final full stop is DOS's "no extension".
    if (!name.empty() && name.back() == '.') return file.parent_path() / name.substr(0, name.size() - 1);
    if (name.find('.') != std::string::npos) return file;
    for (const char* extension : {".MOD", ".mod"}) {
        if (std::filesystem::exists(file.string() + extension, error)) return file.string() + extension;
    }
    return file.string() + ".MOD";
}

// One item's run: its command tail and drive C:, then the program's own
// preparation. False (and the reason said) when the program refuses it.
bool PrepareRun(const ProgramInfo& program, const RunItem& item, HostOptions& run) {
    run.commandTail = item.commandTail;
    run.machine.dosDirectory = item.dosDirectory ? *item.dosDirectory : run.listDirectory;
    if (!program.prepare) return true;
    try {
        program.prepare(run);
    } catch (const std::runtime_error& error) {
        std::cerr << program.name << ": " << error.what() << "\n";
        return false;
    }
    return true;
}

// --info: each module's block, or all of them as JSON. What the file holds
// is read from it; the length is one pass as the player plays it, in a run
// headless, unseen and unheard. Exit code 1 when a file is no module.
int PrintInfo(const ProgramInfo& program, const HostOptions& options) {
    std::vector<ModuleInfo> infos;
    int exitCode = kExitNormal;
    for (const RunItem& item : options.playlist) {
        const std::filesystem::path file = ModuleFile(item, options.listDirectory);
        ModuleInfo info = ReadModuleInfo(item.argument, file);
        std::error_code error;
        if (file.filename() != std::filesystem::path(item.commandTail.substr(1)).filename() &&
            !std::filesystem::exists(file, error) &&
            std::filesystem::is_regular_file(file.string().substr(0, file.string().size() - 4), error)) {
            info.error += " (\".MOD\" was added to a name without a full stop; \"" + item.argument + ".\" reads it)";
        }
        if (info.error.empty()) {
            HostOptions run = options;
            run.frontEnd = FrontEndKind::Headless;
            run.quiet = true;
            run.once = true;
            run.loops = 0;
            run.keys.clear();
            run.until.reset();
            run.start.reset();
            if (!PrepareRun(program, item, run)) return kExitUsage;
            ListRun list;
            info.seconds = RunOne(program, run, list).passSeconds;
        }
        if (!info.error.empty() || !info.seconds) exitCode = kExitNotLoaded;
        infos.push_back(std::move(info));
    }
    if (options.json) {
        std::cout << InfoJson(infos);
    } else {
        for (std::size_t i = 0; i < infos.size(); ++i) std::cout << (i == 0 ? "" : "\n") << InfoText(infos[i]);
    }
    return exitCode;
}

}  // namespace

int RunProgram(const ProgramInfo& program, int argc, char** argv) {
    ParseResult parsed = ParseCommandLine(program, argc, argv);
    if (!parsed.options) return parsed.exitCode;
    const HostOptions& options = *parsed.options;
    if (options.info) return PrintInfo(program, options);
    const std::vector<RunItem>& playlist = options.playlist;

    // One run per item, like a DOS batch loop; host keys step back and forth.
    // --shuffle plays the items in a new random order each time round,
    // --repeat goes round again (while a round plays anything at all).
    std::vector<std::size_t> order(playlist.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::mt19937 random(std::random_device{}());
    if (options.shuffle) std::shuffle(order.begin(), order.end(), random);
    ListRun list;
    list.inList = playlist.size() > 1;
    int exitCode = 0;
    std::size_t index = 0;
    bool roundPlayed = false;
    std::optional<pc::Tick> restart;  // a seek back: the module again, from there
    while (index < order.size()) {
        const RunItem& item = playlist[order[index]];
        HostOptions run = options;
        if (item.render) run.render = *item.render;
        if (restart) run.start = restart;
        if (!PrepareRun(program, item, run)) return kExitUsage;
        list.last = index + 1 == order.size() && !options.repeat;
        const RunOutcome outcome = RunOne(program, run, list);
        exitCode = outcome.exitCode;
        roundPlayed = roundPlayed || outcome.played;
        restart.reset();
        if (outcome.restartAt) {
            restart = pc::Tick(*outcome.restartAt * double(pc::kPitHz));
            continue;
        }
        if (outcome.jump == 0) break;
        if (outcome.jump < 0) {
            index = index > 0 ? index - 1 : 0;
        } else if (++index == order.size() && options.repeat && roundPlayed) {
            index = 0;
            roundPlayed = false;
            if (options.shuffle) std::shuffle(order.begin(), order.end(), random);
        }
    }
    return exitCode;
}

}  // namespace host
