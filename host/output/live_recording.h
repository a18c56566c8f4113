// Recordings a person starts and stops while watching (the window's
// Ctrl+Alt+R): each into the first free numbered name (korvan2-0001.mp4, ...)
// in the current directory, said on stderr when it starts and when it is
// saved, and shown in the window title while it runs. Stopping hands the
// recording's last frame over and lets its encoder finish on its own thread;
// the file is closed and reported at a later frame, so stopping never makes
// the sound wait.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/output/recording.h"

namespace host {

// The first free name `<stem>-NNNN<extension>` (0001 on) in `directory`;
// empty when all 9999 are taken.
std::filesystem::path FreeNumberedName(const std::filesystem::path& directory, const std::string& stem,
                                       const std::string& extension);

class LiveRecording {
public:
    // `opener` may be empty: the program records nothing, and says so.
    LiveRecording(RecordingOpener opener, std::string programName, int width, int height);
    ~LiveRecording();
    LiveRecording(const LiveRecording&) = delete;
    LiveRecording& operator=(const LiveRecording&) = delete;

    // The sound goes to `first` (the sound device) and to the recording
    // that runs.
    void SetFirst(pc::AudioSink* first) { tap_.first = first; }
    pc::AudioSink* Sound() { return &tap_; }

    // Starts a recording into a free numbered name in `directory`, or stops
    // the one that runs.
    void Toggle(const pc::Machine& machine, const std::filesystem::path& directory);
    // Every retrace: the running recording takes its frame; a failed one
    // stops; finished ones are closed and reported.
    void Frame(const pc::Machine& machine);
    // The run ends: the running recording stops, all are waited for.
    void Stop(const pc::Machine& machine);

    bool Running() const { return running_ != nullptr; }
    const std::filesystem::path& File() const { return file_; }
    // " (recording korvan2-0001.mp4)" while one runs, else empty.
    std::string TitleSuffix() const;
    // True once after the title suffix changed.
    bool TakeTitleChange();

private:
    struct Tap : pc::AudioSink {
        pc::AudioSink* first = nullptr;
        pc::AudioSink* recording = nullptr;
        void DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) override;
        void SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) override;
    };
    void StopRunning(const pc::Machine& machine);
    void Close(Recording& recording, const std::filesystem::path& file);

    RecordingOpener opener_;
    std::string programName_;
    int width_;
    int height_;
    Tap tap_;
    std::unique_ptr<Recording> running_;
    std::filesystem::path file_;
    struct Closing {
        std::unique_ptr<Recording> recording;
        std::filesystem::path file;
    };
    std::vector<Closing> closing_;
    bool titleChanged_ = false;
};

}  // namespace host
