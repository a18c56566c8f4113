// The runner: command line, machine, front end, scripted inputs and
// captures on the machine's clock, the program's run, and what is left
// behind (WAV, the last text screen, the exit code).
//
// Exit codes: the program's own (DOS function 4Ch; 0 when its entry
// returns); 124 when --until stops the run; 2 for a usage error or a front
// end that cannot start; 3 when the program did what would crash a real PC
// (a machine fault) or the host failed inside the run; 4 when the run went
// well but an output (WAV, capture, row trace) could not be written whole.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <iostream>
#include <optional>

#include "host/console_output.h"
#include "host/front_end.h"
#include "host/key_script.h"
#include "host/output_file.h"
#include "host/player_hooks.h"
#include "host/png_writer.h"
#include "host/program.h"
#include "host/text_capture.h"
#include "host/vga_render.h"
#include "host/wav_writer.h"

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

std::unique_ptr<FrontEnd> ChooseFrontEnd(const ProgramInfo& program, const HostOptions& options) {
    std::string whyNot;
    FrontEndKind kind = options.frontEnd;
    if (kind == FrontEndKind::Default) {
        if (program.preferred == ProgramInfo::Preferred::Window) {
            kind = FrontEndKind::Window;
        } else {
            kind = isatty(STDOUT_FILENO) ? FrontEndKind::Terminal : FrontEndKind::Headless;
        }
    }
    switch (kind) {
        case FrontEndKind::Window: {
            auto frontEnd = MakeWindowFrontEnd(options, program, whyNot);
            if (!frontEnd) {
                std::cerr << program.name << ": " << (whyNot.empty() ? "no display" : whyNot) << "\n";
            }
            return frontEnd;
        }
        case FrontEndKind::Terminal: {
            auto frontEnd = MakeTerminalFrontEnd(options, program, whyNot);
            if (!frontEnd) {
                // Asked for by default only: the run goes on unseen.
                if (options.frontEnd == FrontEndKind::Default) return MakeHeadlessFrontEnd(options);
                std::cerr << program.name << ": no terminal: " << (whyNot.empty() ? "standard output is not one" : whyNot)
                          << ". Use --headless or --window.\n";
            }
            return frontEnd;
        }
        default:
            return MakeHeadlessFrontEnd(options);
    }
}

// The host files this run reads: every word of the command tail that names
// a file, as the host sees it and as drive C: does.
std::vector<std::filesystem::path> RunInputs(const HostOptions& options, const pc::Machine& machine) {
    std::vector<std::filesystem::path> inputs;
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
    if (options.traceRows) ok = allowed("--trace-rows", *options.traceRows, OutputKind::Text) && ok;
    for (const CaptureRequest& capture : options.captures) {
        const std::string extension = capture.file.extension().string();
        const bool text = extension.size() == 4 && std::tolower(static_cast<unsigned char>(extension[1])) == 't';
        ok = allowed("--capture", capture.file, text ? OutputKind::Text : OutputKind::Png) && ok;
    }
    return ok;
}

// Takes one capture now; false when the file could not be written.
bool Capture(const ProgramInfo& program, const pc::Machine& machine, const CaptureRequest& request) {
    std::string why;
    const std::string extension = request.file.extension().string();
    const bool text = extension.size() == 4 && std::tolower(static_cast<unsigned char>(extension[1])) == 't';
    bool ok = true;
    if (text) {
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

// Runs `body` (front-end start, program load, the program); every way out
// becomes an exit code.
template <class Body>
int RunGuarded(const ProgramInfo& program, Body&& body) {
    try {
        body();
        return 0;
    } catch (const pc::ProgramExit& exit) {
        return exit.code;
    } catch (const pc::PowerOff& off) {
        if (!off.reason.empty()) std::cerr << program.name << ": " << off.reason << "\n";
        return off.exitCode;
    } catch (const pc::MachineFault& fault) {
        std::cerr << program.name << ": machine fault: " << fault.what() << "\n";
        return kExitFault;
    } catch (const std::exception& error) {
        std::cerr << program.name << ": host failure: " << error.what() << "\n";
        return kExitFault;
    }
}

}  // namespace

int RunProgram(const ProgramInfo& program, int argc, char** argv) {
    ParseResult parsed = ParseCommandLine(program, argc, argv);
    if (!parsed.options) return parsed.exitCode;
    if (program.prepare) program.prepare(*parsed.options);
    const HostOptions& options = *parsed.options;
    const std::vector<ScriptedCode> keys = ParseKeyScript(options.keys);  // checked by the parser

    OutputFile traceFile;
    std::unique_ptr<WavRecorder> wav;

    // The front end outlives the machine: the machine's frame observer calls it.
    std::unique_ptr<FrontEnd> frontEnd;
    std::unique_ptr<pc::Machine> machinePointer;
    try {
        machinePointer = std::make_unique<pc::Machine>(options.machine);
    } catch (const std::exception& error) {
        std::cerr << program.name << ": cannot build the machine: " << error.what() << "\n";
        return kExitFault;
    }
    pc::Machine& machine = *machinePointer;
    if (!OutputsAllowed(program, options, RunInputs(options, machine))) return kExitUsage;
    if (options.traceRows) {
        std::string why;
        if (!traceFile.Open(*options.traceRows, why)) {
            std::cerr << program.name << ": --trace-rows: " << why << "\n";
            return kExitUsage;
        }
    }
    if (options.wav) {
        wav = std::make_unique<WavRecorder>([&machine] { return machine.pit.Channel0Period(); });
        std::string why;
        if (!wav->Open(*options.wav, why)) {
            std::cerr << program.name << ": --wav: " << why << "\n";
            return kExitUsage;
        }
    }
    frontEnd = ChooseFrontEnd(program, options);
    if (!frontEnd) return kExitUsage;

    PlayerHooks hooks(machine, options.traceRows ? &traceFile.Stream() : nullptr, options.once);
    if (options.traceRows || options.once) machine.SetDebugObserver(&hooks);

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
    const int exitCode = RunGuarded(program, [&] {
        frontEnd->Start(machine);
        tee.Add(wav.get());
        tee.Add(frontEnd->Audio());
        machine.SetAudioSink(tee.Attach());
        machine.vga.AddFrameObserver([&frontEnd, &machine](pc::Tick) { frontEnd->Frame(machine); });
        const pc::LoadedProgram loaded =
            machine.dos.LoadProgram(program.image(), options.commandTail, DosName(program.name));
        program.entry(machine, loaded);
    });

    frontEnd->Stop(machine);
    machine.SetAudioSink(nullptr);
    machine.SetDebugObserver(nullptr);
    if (wav) {
        std::string why;
        if (!wav->Finish(machine.Now(), why)) {
            std::cerr << program.name << ": --wav: " << why << "\n";
            outputFailed = true;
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
    const ConsoleStyle style{isatty(STDOUT_FILENO) != 0, options.ascii};
    std::cout << ConsoleTextOf(machine, style) << std::flush;
    // A run that ended as planned but lost an output has failed.
    if (outputFailed && (exitCode == 0 || exitCode == kExitTimeLimit)) return kExitOutput;
    return exitCode;
}

}  // namespace host
