// The runner: command line, machine, front end, scripted inputs and
// captures on the machine's clock, the program's run, and what is left
// behind (WAV, the last text screen, the exit code).
//
// Exit codes: the program's own (DOS function 4Ch; 0 when its entry
// returns); 124 when --until stops the run; 2 for a usage error or a front
// end that cannot start; 3 when the program did what would crash a real PC
// (a machine fault) or the host failed inside the run; 4 when the run went
// well but an output (WAV, render, recording, capture, row trace) could not
// be written whole.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <optional>

#include "host/output/console_output.h"
#include "host/frontends/front_end.h"
#include "host/run/key_script.h"
#include "host/output/media.h"
#include "host/output/output_file.h"
#include "host/run/player_hooks.h"
#include "host/output/png_writer.h"
#include "host/run/program.h"
#include "host/output/record_progress.h"
#include "host/output/recording.h"
#include "host/output/render.h"
#include "host/run/song_info.h"
#include "host/output/sound_file.h"
#include "host/output/text_capture.h"
#include "host/output/vga_render.h"
#include "host/output/wav_writer.h"

namespace host {
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFault = 3;
constexpr int kExitOutput = 4;
constexpr int kExitTimeLimit = 124;

// Sends the machine's sound to every attached sink.
class AudioTee : public pc::AudioSink {
public:
    void Add(pc::AudioSink* sink) {
        if (sink) sinks_.push_back(sink);
    }
    // The one sink to attach: none, the only one, or this tee.
    pc::AudioSink* Attach() {
        if (sinks_.empty()) return nullptr;
        return sinks_.size() == 1 ? sinks_.front() : this;
    }
    void DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) override {
        for (pc::AudioSink* sink : sinks_) sink->DacByte(time, value, source);
    }
    void SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) override {
        for (pc::AudioSink* sink : sinks_) sink->SpeakerChanged(time, state);
    }

private:
    std::vector<pc::AudioSink*> sinks_;
};

std::string Seconds(pc::Tick ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(ticks) / double(pc::kPitHz));
    return text;
}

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

// The host files this run reads: every word of the command tail that names
// a file, as the host sees it and as drive C: does, and the shipped files
// drive C: shows.
std::vector<std::filesystem::path> RunInputs(const HostOptions& options, const pc::Machine& machine) {
    std::vector<std::filesystem::path> inputs;
    for (const pc::ShippedFile& shipped : options.machine.shippedFiles) inputs.push_back(shipped.hostFile);
    std::string word;
    for (const char c : options.commandTail + " ") {
        if (c != ' ') {
            word.push_back(c);
            continue;
        }
        if (word.empty()) continue;
        std::error_code error;
        if (std::filesystem::exists(word, error)) inputs.emplace_back(word);
        if (auto onDrive = machine.dos.HostPath(word, true)) inputs.push_back(*onDrive);
        word.clear();
    }
    return inputs;
}

// A capture to a .txt-like name is the text screen; any other is a PNG.
bool IsTextCapture(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    return extension.size() == 4 && std::tolower(static_cast<unsigned char>(extension[1])) == 't';
}

// Every output checked before the run; false (and a line said) to refuse.
bool OutputsAllowed(const ProgramInfo& program, const HostOptions& options,
                    const std::vector<std::filesystem::path>& inputs) {
    std::vector<std::pair<std::string, std::filesystem::path>> seen;
    auto allowed = [&](const std::string& option, const std::filesystem::path& file, OutputKind kind) {
        std::string why = CheckOutput(file, kind, inputs, options.force);
        for (const auto& [otherOption, other] : seen) {
            if (why.empty() && std::filesystem::absolute(other).lexically_normal() ==
                                   std::filesystem::absolute(file).lexically_normal()) {
                why = "'" + file.string() + "' is also the file of " + otherOption;
            }
        }
        seen.emplace_back(option, file);
        if (why.empty()) return true;
        std::cerr << program.name << ": " << option << " " << why << "\n";
        return false;
    };
    bool ok = true;
    if (options.wav) ok = allowed("--wav", *options.wav, OutputKind::Wav) && ok;
    if (options.render && !IsStandardOutput(*options.render)) {
        ok = allowed("--render", *options.render, OutputKind::Sound) && ok;
    }
    if (options.traceRows) ok = allowed("--trace-rows", *options.traceRows, OutputKind::Text) && ok;
    if (options.record) ok = allowed("--record", *options.record, OutputKind::Video) && ok;
    for (const CaptureRequest& capture : options.captures) {
        ok = allowed("--capture", capture.file, IsTextCapture(capture.file) ? OutputKind::Text : OutputKind::Png) && ok;
    }
    return ok;
}

// The first option of the run that needs the media module (sound files,
// resampling, PNG pictures), or null.
const char* MediaOption(const HostOptions& options) {
    if (options.render) return "--render";
    if (options.record) return "--record";  // its sound track is resampled
    for (const CaptureRequest& capture : options.captures) {
        if (!IsTextCapture(capture.file)) return "--capture";
    }
    return nullptr;
}

// Takes one capture now; false when the file could not be written.
bool Capture(const ProgramInfo& program, const pc::Machine& machine, const CaptureRequest& request) {
    std::string why;
    bool ok = true;
    if (IsTextCapture(request.file)) {
        if (machine.vga.GraphicsMode()) {
            std::cerr << program.name << ": capture " << request.file.string() << " at " << Seconds(request.time)
                      << " s: the screen is in a graphics mode, no text written\n";
            return true;
        }
        ok = WriteTextCapture(request.file, ReadTextScreen(machine.vga, machine.memory), why);
    } else {
        ok = WritePng(request.file, RenderPicture(machine), why);
    }
    if (!ok) std::cerr << program.name << ": capture at " << Seconds(request.time) << " s: " << why << "\n";
    return ok;
}

// How one run ended.
struct RunOutcome {
    int exitCode = 0;
    int jump = 1;          // the list's next step: +1, -1 (a host key), 0: stop here
};

// Runs `body` (front-end start, program load, the program); every way out
// becomes an exit code. The power switch (a closed window, Ctrl+C) ends the
// whole list; the time limit ends only its run.
template <class Body>
RunOutcome RunGuarded(const ProgramInfo& program, Body&& body) {
    try {
        body();
        return {};
    } catch (const pc::ProgramExit& exit) {
        return {exit.code, 1};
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

// How far a headless recording is, for its progress bar.
RecordStatus RecordStatusOf(const pc::Machine& machine, const Recording& recording, const PlayerHooks& hooks,
                            int positions) {
    RecordStatus status;
    status.virtualTime = machine.Now();
    status.frames = recording.FramesEncoded();
    status.exitScreen = hooks.EscTime().has_value();
    if (positions > 0 && hooks.PositionsPlayed() > 0) {
        constexpr double kRows = 64.0;
        const double pass = (hooks.PositionsPlayed() - 1 + hooks.Row() / kRows) / positions;
        status.pass = std::min(0.999, pass);
    }
    return status;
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

RunOutcome RunOne(const ProgramInfo& program, const HostOptions& options, bool lastRun) {
    const std::vector<ScriptedCode> keys = ParseKeyScript(options.keys);  // checked by the parser

    OutputFile traceFile;
    std::unique_ptr<WavRecorder> wav;
    std::unique_ptr<RenderRecorder> render;

    std::unique_ptr<pc::Machine> machinePointer;
    try {
        machinePointer = std::make_unique<pc::Machine>(options.machine);
    } catch (const std::exception& error) {
        std::cerr << program.name << ": cannot build the machine: " << error.what() << "\n";
        return {kExitFault, 0};
    }
    pc::Machine& machine = *machinePointer;
    if (!OutputsAllowed(program, options, RunInputs(options, machine))) return {kExitUsage, 0};
    // Loaded before the run, so a missing module stops it before it starts.
    if (const char* option = MediaOption(options)) {
        std::string why;
        if (!Media(why)) {
            std::cerr << program.name << ": " << option << ": " << why << "\n";
            return {kExitOutput, 0};
        }
    }
    if (options.traceRows) {
        std::string why;
        if (!traceFile.Open(*options.traceRows, why)) {
            std::cerr << program.name << ": --trace-rows: " << why << "\n";
            return {kExitUsage, 0};
        }
    }
    const auto channel0Period = [&machine] { return machine.pit.Channel0Period(); };
    if (options.wav) {
        wav = std::make_unique<WavRecorder>(channel0Period);
        std::string why;
        if (!wav->Open(*options.wav, why)) {
            std::cerr << program.name << ": --wav: " << why << "\n";
            return {kExitUsage, 0};
        }
    }
    if (options.render) {
        render = std::make_unique<RenderRecorder>(*options.render, *SoundFormatOfName(*options.render), options.rate,
                                                  channel0Period);
    }

    if (options.record && !program.openRecording) {
        std::cerr << program.name << ": --record: this program records no video\n";
        return {kExitUsage, 0};
    }

    // The front end outlives the run: the machine's frame observer calls it.
    ChosenFrontEnd chosen = ChooseFrontEnd(program, options);
    if (!chosen.frontEnd) return {kExitUsage, 0};
    FrontEnd& frontEnd = *chosen.frontEnd;
    const bool headless = chosen.kind == FrontEndKind::Headless;

    std::optional<SongInfo> song;
    if (program.playsModules) song = InspectSong(machine.dos, options.commandTail);
    const int passes = PassesToPlay(options, headless, song.has_value(), ScriptPressesEsc(keys));
    PlayerHooks hooks(machine, options.traceRows ? &traceFile.Stream() : nullptr, passes);
    if (program.playsModules || options.traceRows) machine.SetDebugObserver(&hooks);
    SongStatus status;
    if (song) {
        status.title = SongLabel(*song);
        status.positions = song->positions;
        frontEnd.ShowSong(status);
    }

    std::unique_ptr<Recording> recording;
    std::optional<RecordProgress> progress;
    if (options.record) {
        RecordSettings settings;
        settings.file = *options.record;
        settings.width = options.recordWidth;
        settings.height = options.recordHeight;
        settings.live = !headless;
        settings.programName = program.name;
        std::string why;
        recording = program.openRecording(settings, machine, why);
        if (!recording) {
            std::cerr << program.name << ": --record: " << why << "\n";
            return {kExitOutput, 0};
        }
        if (headless) progress.emplace(stderr, isatty(STDERR_FILENO) != 0 && !options.quiet);
    }

    for (const ScriptedCode& code : keys) machine.keyboard.Queue(code.time, code.code);
    std::vector<bool> taken(options.captures.size(), false);
    bool outputFailed = false;
    for (std::size_t i = 0; i < options.captures.size(); ++i) {
        machine.events.Add(options.captures[i].time, [&, i](pc::Tick) {
            taken[i] = true;
            if (!Capture(program, machine, options.captures[i])) outputFailed = true;
        });
    }
    if (options.until) {
        const pc::Tick until = *options.until;
        machine.events.Add(until, [until](pc::Tick) {
            throw pc::PowerOff{kExitTimeLimit, "stopped at the time limit of " + Seconds(until) + " virtual seconds"};
        });
    }

    AudioTee tee;
    const RunOutcome outcome = RunGuarded(program, [&] {
        frontEnd.Start(machine);
        tee.Add(wav.get());
        tee.Add(render.get());
        tee.Add(frontEnd.Audio());
        if (recording) tee.Add(&recording->Sound());
        machine.SetAudioSink(tee.Attach());
        if (recording) {
            // Before the front end's: a frame it ends the run in is recorded.
            machine.vga.AddFrameObserver([&](pc::Tick) {
                recording->Frame(machine);
                if (progress) progress->Update(RecordStatusOf(machine, *recording, hooks, song ? song->positions : 0));
            });
        }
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
    // A module that could not be loaded leaves no recording behind: a WAV
    // not finished takes its temporary file with it.
    if (wav && loadFailed) wav.reset();
    if (wav) {
        std::string why;
        if (!wav->Finish(machine.Now(), why)) {
            std::cerr << program.name << ": --wav: " << why << "\n";
            outputFailed = true;
        }
    }
    // Like a render, a recording of a module that could not be loaded is
    // not kept (its temporary file goes with it).
    if (recording && loadFailed && headless) recording.reset();
    if (recording) {
        recording->End(machine);
        std::string why;
        const bool recorded = recording->Finish(why);
        const std::string summary = recorded && !options.quiet ? program.name + ": " + recording->Summary() : "";
        if (progress) {
            progress->Done(summary);
        } else if (!summary.empty()) {
            std::cerr << summary << "\n";
        }
        if (!recorded) {
            if (!why.empty()) std::cerr << program.name << ": --record: " << why << "\n";
            outputFailed = true;
        }
    }
    bool rendered = false;
    if (render) {
        std::string why;
        if (loadFailed) {
            render->Discard();
        } else if (!render->Finish(machine.Now(), why)) {
            std::cerr << program.name << ": --render: " << why << "\n";
            outputFailed = true;
        } else {
            rendered = true;
        }
    }
    if (options.traceRows) {
        std::string why;
        if (!traceFile.Commit(why)) {
            std::cerr << program.name << ": --trace-rows: " << why << "\n";
            outputFailed = true;
        }
    }
    for (std::size_t i = 0; i < options.captures.size(); ++i) {
        if (!taken[i]) {
            std::cerr << program.name << ": capture " << options.captures[i].file.string() << " at "
                      << Seconds(options.captures[i].time) << " s not taken: the run ended at "
                      << Seconds(machine.Now()) << " s\n";
        }
    }
    if (song && loadFailed) {
        std::cerr << program.name << ": " << LoadFailureReason(*song, hooks.LoadError()) << "\n";
    } else if (song && song->exists && !options.quiet) {
        if (const auto warning = NotAModuleWarning(*song)) std::cerr << program.name << ": warning: " << *warning << "\n";
    }

    // The screen a playlist leaves is its last run's; a WAV on standard
    // output leaves standard output to the sound.
    if (lastRun && !options.quiet) {
        const bool toStderr = render && IsStandardOutput(render->File());
        const ConsoleStyle style{isatty(toStderr ? STDERR_FILENO : STDOUT_FILENO) != 0, options.ascii};
        (toStderr ? std::cerr : std::cout) << ConsoleTextOf(machine, style) << std::flush;
    }
    if (!options.quiet && !options.exitNote.empty()) std::cerr << program.name << ": " << options.exitNote << "\n";
    if (!options.quiet && song && !loadFailed && headless && hooks.SongStart()) {
        // Until the song was ended: the fade-out after it is not the song's.
        const pc::Tick end = hooks.EscTime() ? std::min(*hooks.EscTime(), machine.Now()) : machine.Now();
        const double played = double(end - *hooks.SongStart()) / double(pc::kPitHz);
        std::cerr << program.name << ": played " << song->name.dosName << " \"" << status.title << "\": "
                  << song->positions << " positions, " << PlayingTime(played) << ", " << hooks.PassesPlayed()
                  << (hooks.PassesPlayed() == 1 ? " pass" : " passes") << "\n";
    }
    if (rendered && !options.quiet) {
        const double seconds = double(render->Frames()) / double(render->Rate());
        std::cerr << program.name << ": wrote "
                  << (IsStandardOutput(render->File()) ? std::string("standard output") : render->File().string())
                  << ": " << PlayingTime(seconds) << " of " << SoundFormatName(render->Format()) << ", "
                  << render->Rate() << " Hz mono\n";
    }
    // A run that ended as planned but lost an output has failed.
    if (outputFailed && (outcome.exitCode == 0 || outcome.exitCode == kExitTimeLimit)) {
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
