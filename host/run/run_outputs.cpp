/*
 * Carries a run's side outputs from the first check to the finished file. Open compares the
 * targets with the run's inputs and creates the trace, WAV and render; OpenRecording,
 * ScheduleCaptures and Attach then tie the recording, the captures and the sound sinks to the
 * machine, and Finish closes what is left. Attach has to follow Open and OpenRecording, because it
 * adds the sinks that exist by then. Trouble before the run comes back as an exit code; later
 * trouble sets failed_ and lets the other outputs finish. Callbacks given to the machine hold
 * `this`, so this object must outlive their use.
 */
#include "host/run/run_outputs.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>

#include "host/output/media.h"
#include "host/output/png_writer.h"
#include "host/output/sound_file.h"
#include "host/output/text_capture.h"
#include "host/output/vga_render.h"
#include "host/run/exit_codes.h"
#include "host/run/player_hooks.h"
#include "host/run/song_info.h"

namespace host {
namespace {

// A capture to a .txt-like name is the text screen; any other is a PNG.
bool IsTextCapture(const std::filesystem::path& file) {
    // extension() keeps the dot: "shot.TXT" gives ".TXT", four characters with a 't' at index 1
    // once lowered. The size test comes first, so index 1 is not read from an empty extension.
    const std::string extension = file.extension().string();
    return extension.size() == 4 && std::tolower(static_cast<unsigned char>(extension[1])) == 't';
}

// The first option of the run that needs the media module (sound files,
// resampling, PNG pictures), or null.
const char* MediaOption(const HostOptions& options) {
    // The order of the tests decides which option the error line names when several need the
    // module.
    if (options.render) return "--render";
    if (options.record) return "--record";  // its sound track is resampled
    for (const CaptureRequest& capture : options.captures) {
        if (!IsTextCapture(capture.file)) return "--capture";
    }
    return nullptr;
}

// The host files this run reads or keeps, named as the program names them:
// the module (".MOD" added as the player adds it), the files the program
// keeps on drive C: (made or not yet), the shipped files drive C: shows and
// the words of the command tail that name files.
std::vector<std::filesystem::path> RunInputs(const ProgramInfo& program, const HostOptions& options,
                                             const pc::Machine& machine) {
    // Duplicates are fine here: the list is just compared with the outputs, and a module named in
    // the tail can enter both as the module and as a word.
    std::vector<std::filesystem::path> inputs;
    for (const pc::ShippedFile& shipped : options.machine.shippedFiles) inputs.push_back(shipped.hostFile);
    if (program.playsModules) {
        if (const auto name = ModuleNameOfTail(options.commandTail)) {
            if (auto file = machine.dos.HostPath(name->dosName, true)) inputs.push_back(*file);
        }
    }
    for (const std::string& dosName : program.driveFiles) {
        if (auto file = machine.dos.HostPath(dosName, false)) inputs.push_back(*file);
    }
    // Any program may read what its command tail names: every word that
    // names a file, as the host sees it and as drive C: does.
    std::string word;
    // The added space ends the last word, so "A.MOD B" yields both names without a second flush
    // after the loop. Runs of spaces leave an empty word, which is skipped.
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

// Takes one capture now; false when the file could not be written.
bool Capture(const ProgramInfo& program, const pc::Machine& machine, const CaptureRequest& request) {
    std::string why;
    bool ok = true;
    if (IsTextCapture(request.file)) {
        // A text capture in a graphics mode is said but returns true, so it does not make the run
        // count as failed.
        if (machine.vga.GraphicsMode()) {
            std::cerr << program.name << ": capture " << request.file.string() << " at " << SecondsText(request.time)
                      << " s: the screen is in a graphics mode, no text written\n";
            return true;
        }
        ok = WriteTextCapture(request.file, ReadTextScreen(machine.vga, machine.memory), why);
    } else {
        ok = WritePng(request.file, RenderPicture(machine), why);
    }
    if (!ok) std::cerr << program.name << ": capture at " << SecondsText(request.time) << " s: " << why << "\n";
    return ok;
}

// How far a headless recording is, for its progress bar.
RecordStatus RecordStatusOf(const pc::Machine& machine, const Recording& recording, const PlayerHooks& hooks,
                            int positions) {
    RecordStatus status;
    status.virtualTime = machine.Now();
    status.frames = recording.FramesEncoded();
    status.exitScreen = hooks.EscTime().has_value();
    // PositionsPlayed counts the position now playing, hence the minus one. With 4 positions, the
    // second one playing and row 32: (2 - 1 + 32 / 64) / 4 = 0.375. The cap at 0.999 keeps a song
    // that plays on past its last position from showing a full pass.
    if (positions > 0 && hooks.PositionsPlayed() > 0) {
        constexpr double kRows = 64.0;
        const double pass = (hooks.PositionsPlayed() - 1 + hooks.Row() / kRows) / positions;
        status.pass = std::min(0.999, pass);
    }
    return status;
}

}  // namespace

std::string SecondsText(pc::Tick ticks) {
    char text[32];
    // Ticks run at kPitHz per second, so kPitHz ticks print as "1.000".
    std::snprintf(text, sizeof text, "%.3f", double(ticks) / double(pc::kPitHz));
    return text;
}

// Keeps references to both arguments, so they must outlive this object. taken_ has one flag per
// capture, at the same index as in options.captures.
RunOutputs::RunOutputs(const ProgramInfo& program, const HostOptions& options)
    : program_(program), options_(options), taken_(options.captures.size(), false) {}

RunOutputs::~RunOutputs() = default;

bool RunOutputs::Allowed(const std::vector<std::filesystem::path>& inputs) {
    std::vector<std::pair<std::string, std::filesystem::path>> seen;
    auto allowed = [&](const std::string& option, const std::filesystem::path& file, OutputKind kind) {
        std::string why = CheckOutput(file, kind, inputs, options_.force);
        // The first reason found stands, since a later match needs an empty `why`. With --wav and
        // --render both on a.wav, the render is refused as "also the file of --wav". A refused
        // file still joins `seen`, so a third output on it is reported too.
        for (const auto& [otherOption, other] : seen) {
            if (why.empty() && SameOutputTarget(other, file)) {
                why = "'" + file.string() + "' is also the file of " + otherOption;
            }
        }
        seen.emplace_back(option, file);
        if (why.empty()) return true;
        std::cerr << program_.name << ": " << option << " " << why << "\n";
        return false;
    };
    bool ok = true;
    // The call stands before `&& ok` here and below: the other way round, one refusal would skip
    // the remaining checks and the user would learn of the bad outputs one run at a time.
    if (options_.wav) ok = allowed("--wav", *options_.wav, OutputKind::Wav) && ok;
    // Standard output is no file on disk, so it can neither overwrite an input nor clash with
    // another output.
    if (options_.render && !IsStandardOutput(*options_.render)) {
        ok = allowed("--render", *options_.render, OutputKind::Sound) && ok;
    }
    if (options_.traceRows) ok = allowed("--trace-rows", *options_.traceRows, OutputKind::Text) && ok;
    if (options_.record) ok = allowed("--record", *options_.record, OutputKind::Video) && ok;
    for (const CaptureRequest& capture : options_.captures) {
        ok = allowed("--capture", capture.file, IsTextCapture(capture.file) ? OutputKind::Text : OutputKind::Png) && ok;
    }
    return ok;
}

std::optional<int> RunOutputs::Open(const pc::Machine& machine) {
    // Comes before anything is opened, so that a refused output has not yet touched a file the run
    // reads.
    if (!Allowed(RunInputs(program_, options_, machine))) return kExitUsage;
    // Loaded before the run, so a missing module stops it before it starts.
    if (const char* option = MediaOption(options_)) {
        std::string why;
        if (!Media(why)) {
            std::cerr << program_.name << ": " << option << ": " << why << "\n";
            return kExitOutput;
        }
    }
    if (options_.traceRows) {
        std::string why;
        if (!traceFile_.Open(*options_.traceRows, why)) {
            std::cerr << program_.name << ": --trace-rows: " << why << "\n";
            return kExitUsage;
        }
    }
    // Holds the machine by reference and reads the period at the time of the call, so a change of
    // the timer during the run is seen. The machine must live as long as a recorder may call this.
    const auto channel0Period = [&machine] { return machine.pit.Channel0Period(); };
    if (options_.wav) {
        wav_ = std::make_unique<WavRecorder>(channel0Period);
        std::string why;
        if (!wav_->Open(*options_.wav, why)) {
            std::cerr << program_.name << ": --wav: " << why << "\n";
            return kExitUsage;
        }
    }
    // An explicit format wins over the one the file name implies. Without it the name must have a
    // known format, since the result is dereferenced unchecked. No error can come back here; a
    // render that cannot be written shows in FinishRender.
    if (options_.render) {
        render_ = std::make_unique<RenderRecorder>(
            *options_.render, (options_.renderFormat ? *options_.renderFormat : *SoundFormatOfName(*options_.render)),
            options_.rate, channel0Period);
    }
    // OpenRecording calls program_.openRecording without testing it and relies on this refusal.
    if (options_.record && !program_.openRecording) {
        std::cerr << program_.name << ": --record: this program records no video\n";
        return kExitUsage;
    }
    return std::nullopt;
}

std::optional<int> RunOutputs::OpenRecording(pc::Machine& machine, bool headless) {
    if (!options_.record) return std::nullopt;
    RecordSettings settings;
    settings.file = *options_.record;
    settings.width = options_.recordWidth;
    settings.height = options_.recordHeight;
    settings.live = !headless;
    settings.programName = program_.name;
    std::string why;
    recording_ = program_.openRecording(settings, machine, why);
    if (!recording_) {
        std::cerr << program_.name << ": --record: " << why << "\n";
        return kExitOutput;
    }
    // Only a headless run gets a progress object. Its second argument is true when standard error
    // is a terminal and --quiet is not given.
    if (headless) progress_.emplace(stderr, isatty(STDERR_FILENO) != 0 && !options_.quiet);
    return std::nullopt;
}

// The stream belongs to traceFile_, so the pointer is good no longer than this object.
std::ostream* RunOutputs::Trace() { return options_.traceRows ? &traceFile_.Stream() : nullptr; }

void RunOutputs::ScheduleCaptures(pc::Machine& machine) {
    for (std::size_t i = 0; i < options_.captures.size(); ++i) {
        // Captures the index, which serves both options_.captures and taken_. The flag is set
        // before the write: a capture that fails has its own error line and must not be listed as
        // not taken as well.
        machine.events.Add(options_.captures[i].time, [this, &machine, i](pc::Tick) {
            taken_[i] = true;
            if (!Capture(program_, machine, options_.captures[i])) failed_ = true;
        });
    }
}

void RunOutputs::Attach(pc::Machine& machine, pc::AudioSink* frontEndAudio, const PlayerHooks& hooks, int positions) {
    // With --start the WAV and the render sit behind the gate, while the front end and the
    // recording still hear the whole run. Add ignores null, so outputs not asked for need no test
    // here.
    if (options_.start) {
        gated_.Add(wav_.get());
        gated_.Add(render_.get());
        // Yields nothing until the song has started, then its start plus the offset: a song begun
        // at tick 5000 with an offset of 2000 gives 7000. It holds `hooks` by reference, which
        // must live as long as the gate is fed.
        gate_ = std::make_unique<StartGate>(&gated_, [&hooks, start = *options_.start]() -> std::optional<pc::Tick> {
            if (!hooks.SongStart()) return std::nullopt;
            return *hooks.SongStart() + start;
        });
        tee_.Add(gate_.get());
    } else {
        tee_.Add(wav_.get());
        tee_.Add(render_.get());
    }
    tee_.Add(frontEndAudio);
    if (recording_) tee_.Add(&recording_->Sound());
    // Must come after the last Add: with a single sink Attach returns that sink itself, and a sink
    // added later would hear nothing.
    machine.SetAudioSink(tee_.Attach());
    if (recording_) {
        // Before the front end's: a frame it ends the run in is recorded.
        machine.vga.AddFrameObserver([this, &machine, &hooks, positions](pc::Tick) {
            recording_->Frame(machine);
            if (progress_) progress_->Update(RecordStatusOf(machine, *recording_, hooks, positions));
        });
    }
}

// The steps run whatever the ones before them met, so one output that fails does not cost the
// others their files.
void RunOutputs::Finish(const pc::Machine& machine, bool loadFailed, bool headless, bool programEnded) {
    FinishWav(machine, loadFailed);
    FinishRecording(machine, loadFailed, headless, programEnded);
    FinishRender(machine, loadFailed);
    FinishTrace();
    ReportCapturesNotTaken(machine);
}

void RunOutputs::FinishWav(const pc::Machine& machine, bool loadFailed) {
    // A module that could not be loaded leaves no recording behind: a WAV
    // not finished takes its temporary file with it.
    if (wav_ && loadFailed) wav_.reset();
    if (!wav_) return;
    std::string why;
    if (!wav_->Finish(SoundEnd(machine), why)) {
        std::cerr << program_.name << ": --wav: " << why << "\n";
        failed_ = true;
    }
}

void RunOutputs::FinishRecording(const pc::Machine& machine, bool loadFailed, bool headless, bool programEnded) {
    // Like a render, a recording of a module that could not be loaded is
    // not kept (its temporary file goes with it).
    if (recording_ && loadFailed && headless) recording_.reset();
    if (!recording_) return;
    recording_->End(machine, programEnded ? kEndHoldFrames : 0);
    std::string why;
    const bool recorded = recording_->Finish(why);
    const std::string summary = recorded && !options_.quiet ? program_.name + ": " + recording_->Summary() : "";
    // Done is called with an empty summary too, so the progress bar is ended before an error line
    // follows.
    if (progress_) {
        progress_->Done(summary);
    } else if (!summary.empty()) {
        std::cerr << summary << "\n";
    }
    if (!recorded) {
        // A failure without a reason prints no line but still marks the run as failed.
        if (!why.empty()) std::cerr << program_.name << ": --record: " << why << "\n";
        failed_ = true;
    }
}

void RunOutputs::FinishRender(const pc::Machine& machine, bool loadFailed) {
    if (!render_) return;
    std::string why;
    // Discard leaves render_ in place, unlike the WAV's reset, so RendersToStandardOutput still
    // answers as before. rendered_ stays false and ReportRendered says nothing.
    if (loadFailed) {
        render_->Discard();
    } else if (!render_->Finish(SoundEnd(machine), why)) {
        std::cerr << program_.name << ": --render: " << why << "\n";
        failed_ = true;
    } else {
        rendered_ = true;
    }
}

pc::Tick RunOutputs::SoundEnd(const pc::Machine& machine) const {
    // Sound behind the gate runs on a shifted clock, so the end time has to go through the same
    // shift to match it.
    return gate_ ? gate_->Shifted(machine.Now()) : machine.Now();
}

void RunOutputs::FinishTrace() {
    // Testing the option is enough: Open returns an exit code when the trace cannot be opened.
    if (!options_.traceRows) return;
    std::string why;
    if (!traceFile_.Commit(why)) {
        std::cerr << program_.name << ": --trace-rows: " << why << "\n";
        failed_ = true;
    }
}

void RunOutputs::ReportCapturesNotTaken(const pc::Machine& machine) const {
    for (std::size_t i = 0; i < options_.captures.size(); ++i) {
        // A capture set for 90 s in a run that ends at 60 s is only mentioned; failed_ stays as it
        // is.
        if (taken_[i]) continue;
        std::cerr << program_.name << ": capture " << options_.captures[i].file.string() << " at "
                  << SecondsText(options_.captures[i].time) << " s not taken: the run ended at "
                  << SecondsText(machine.Now()) << " s\n";
    }
}

void RunOutputs::ReportRendered() const {
    // rendered_ is set only by a successful FinishRender, so past this test render_ is not null.
    if (!rendered_ || options_.quiet) return;
    // 441000 frames at 44100 Hz are 10 seconds, printed as "0:10.0".
    const double seconds = double(render_->Frames()) / double(render_->Rate());
    std::cerr << program_.name << ": wrote "
              << (IsStandardOutput(render_->File()) ? std::string("standard output") : render_->File().string()) << ": "
              << PlayingTime(seconds) << " of " << SoundFormatName(render_->Format()) << ", " << render_->Rate()
              << " Hz mono\n";
}

bool RunOutputs::RendersToStandardOutput() const { return render_ && IsStandardOutput(render_->File()); }

}  // namespace host
