// What one run leaves behind besides the screen: the row trace, the WAV, the
// render, the recording and the captures. One object owns them for the
// run: it checks and opens them before the machine starts, feeds them while
// it runs, finishes them after the program and reports what became of them.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/output/output_file.h"
#include "host/output/record_progress.h"
#include "host/output/recording.h"
#include "host/output/render.h"
#include "host/output/wav_writer.h"
#include "host/run/options.h"
#include "host/run/program.h"
#include "host/run/start_gate.h"
#include "pc/machine.h"

namespace host {

class PlayerHooks;

// Virtual time as seconds with three decimals, as the run's lines print it.
std::string SecondsText(pc::Tick ticks);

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

class RunOutputs {
public:
    RunOutputs(const ProgramInfo& program, const HostOptions& options);
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Before the front end: refuses outputs onto the run's inputs or onto
    // each other, loads the media module a run needs and opens the trace,
    // the WAV and the render. An exit code (and its line said) when the run
    // must not start.
    std::optional<int> Open(const pc::Machine& machine);
    // After the front end is chosen: opens the recording (live unless
    // headless). An exit code when the run must not start.
    std::optional<int> OpenRecording(pc::Machine& machine, bool headless);
    // Where --trace-rows writes, or null.
    std::ostream* Trace();

    // Puts every capture on the machine's clock.
    void ScheduleCaptures(pc::Machine& machine);
    // Attaches the sound sinks (with the front end's own) and the
    // recording's frame observer; `positions` and `hooks` feed the progress bar.
    void Attach(pc::Machine& machine, pc::AudioSink* frontEndAudio, const PlayerHooks& hooks, int positions);

    // After the program: finishes every output and says what was lost. A
    // run whose module could not be loaded keeps no sound file; a recording
    // of a program that ended by itself holds its last picture a while.
    void Finish(const pc::Machine& machine, bool loadFailed, bool headless, bool programEnded);
    // The line naming the render written, once the run's other lines are said.
    void ReportRendered() const;
    // True when an output could not be written whole.
    bool Failed() const { return failed_; }
    // The render's file, when it is standard output (the console text then
    // goes to standard error).
    bool RendersToStandardOutput() const;

private:
    bool Allowed(const std::vector<std::filesystem::path>& inputs);
    void FinishWav(const pc::Machine& machine, bool loadFailed);
    void FinishRecording(const pc::Machine& machine, bool loadFailed, bool headless, bool programEnded);
    void FinishRender(const pc::Machine& machine, bool loadFailed);
    void FinishTrace();
    // The end of the run on the sound files' clock.
    pc::Tick SoundEnd(const pc::Machine& machine) const;
    void ReportCapturesNotTaken(const pc::Machine& machine) const;

    const ProgramInfo& program_;
    const HostOptions& options_;
    OutputFile traceFile_;
    std::unique_ptr<WavRecorder> wav_;
    std::unique_ptr<RenderRecorder> render_;
    std::unique_ptr<Recording> recording_;
    std::optional<RecordProgress> progress_;
    AudioTee tee_;
    // --start: the sound files hear the run from that moment of the song on.
    std::unique_ptr<StartGate> gate_;
    AudioTee gated_;
    std::vector<bool> taken_;
    bool rendered_ = false;
    bool failed_ = false;
};

}  // namespace host
