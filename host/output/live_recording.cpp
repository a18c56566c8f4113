/*
 * Starts, feeds and closes the recordings a person toggles while the program runs. A recording
 * moves through two places: running_ while it takes frames and sound, then closing_ until its file
 * is written, when it is finished, reported and dropped. Toggle and a failure seen in Frame both
 * lead through StopRunning, so the move between the two happens in one place. Sound reaches the
 * running recording through the tap, whose plain pointer has to be cleared before that recording
 * moves on.
 */
#include "host/output/live_recording.h"

#include <cstdio>
#include <system_error>

namespace host {
namespace {

// Recordings started from the keyboard are made to be shared.
constexpr const char* kLiveExtension = ".mp4";

}  // namespace

std::filesystem::path FreeNumberedName(const std::filesystem::path& directory, const std::string& stem,
                                       const std::string& extension) {
    for (int number = 1; number <= 9999; ++number) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "-%04d", number);
        std::filesystem::path candidate = directory / (stem + digits + extension);
        std::error_code error;
        // A name counts as free only when the check itself succeeded. If the directory cannot be
        // examined, each candidate is passed over and the result is the empty path, as when all
        // names are taken.
        if (!std::filesystem::exists(candidate, error) && !error) return candidate;
    }
    return {};
}

// Either sink may be absent; both get the same time and value, the sound device first.
void LiveRecording::Tap::DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) {
    if (first) first->DacByte(time, value, source);
    if (recording) recording->DacByte(time, value, source);
}

void LiveRecording::Tap::SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) {
    if (first) first->SpeakerChanged(time, state);
    if (recording) recording->SpeakerChanged(time, state);
}

LiveRecording::LiveRecording(RecordingOpener opener, std::string programName, int width, int height)
    : opener_(std::move(opener)), programName_(std::move(programName)), width_(width), height_(height) {}

LiveRecording::~LiveRecording() {
    // The tap is declared before running_ and so outlives it during destruction; cleared here, it
    // cannot point at a recording that is gone.
    tap_.recording = nullptr;
    // A run that ended without Stop (an exception on the way out) still
    // leaves its recordings complete.
    for (Closing& closing : closing_) Close(*closing.recording, closing.file);
}

void LiveRecording::Toggle(const pc::Machine& machine, const std::filesystem::path& directory) {
    if (running_) {
        StopRunning(machine);
        return;
    }
    if (!opener_) {
        std::fprintf(stderr, "%s: this program records no video\n", programName_.c_str());
        return;
    }
    const std::filesystem::path file = FreeNumberedName(directory, programName_, kLiveExtension);
    if (file.empty()) {
        std::fprintf(stderr, "%s: no recording: no free name left in %s\n", programName_.c_str(),
                     directory.string().c_str());
        return;
    }
    RecordSettings settings;
    settings.file = file;
    settings.width = width_;
    settings.height = height_;
    settings.live = true;
    settings.programName = programName_;
    std::string why;
    // A null result means the recording could not start, with the reason in `why`. The file name,
    // the tap and the title are set only after this check, so a failed start leaves them as they
    // were.
    running_ = opener_(settings, machine, why);
    if (!running_) {
        std::fprintf(stderr, "%s: no recording: %s\n", programName_.c_str(), why.c_str());
        return;
    }
    file_ = file;
    tap_.recording = &running_->Sound();
    titleChanged_ = true;
    std::fprintf(stderr, "%s: recording %s (Ctrl+Alt+R stops)\n", programName_.c_str(),
                 file.filename().string().c_str());
}

// Needs a running recording. The sound is cut off first so that none arrives after End, and End
// comes before the move because the move leaves running_ null, which is what Running and
// TitleSuffix go by.
void LiveRecording::StopRunning(const pc::Machine& machine) {
    tap_.recording = nullptr;
    running_->End(machine);
    closing_.push_back({std::move(running_), file_});
    file_.clear();
    titleChanged_ = true;
}

// Finish may fail without giving a reason, and then nothing is printed. The caller still owns the
// recording and removes it.
void LiveRecording::Close(Recording& recording, const std::filesystem::path& file) {
    std::string why;
    if (recording.Finish(why)) {
        std::fprintf(stderr, "%s: %s\n", programName_.c_str(), recording.Summary().c_str());
    } else if (!why.empty()) {
        std::fprintf(stderr, "%s: recording %s failed: %s\n", programName_.c_str(), file.string().c_str(), why.c_str());
    }
}

void LiveRecording::Frame(const pc::Machine& machine) {
    if (running_) {
        running_->Frame(machine);
        // A failed recording takes the same way out as one stopped by hand, so its error is
        // reported when it is closed.
        if (running_->Failed()) StopRunning(machine);
    }
    for (auto it = closing_.begin(); it != closing_.end();) {
        // Asking first keeps Finish for recordings that are already written, so a frame does not
        // wait for an encoder.
        if (it->recording->Written()) {
            Close(*it->recording, it->file);
            it = closing_.erase(it);
        } else {
            ++it;
        }
    }
}

void LiveRecording::Stop(const pc::Machine& machine) {
    if (running_) StopRunning(machine);
    for (Closing& closing : closing_) Close(*closing.recording, closing.file);
    // Emptying the list keeps the destructor from closing the same recordings a second time.
    closing_.clear();
}

std::string LiveRecording::TitleSuffix() const {
    return running_ ? " (recording " + file_.filename().string() + ")" : std::string();
}

// Reading clears the flag, so several changes between two calls are seen as one.
bool LiveRecording::TakeTitleChange() {
    const bool changed = titleChanged_;
    titleChanged_ = false;
    return changed;
}

}  // namespace host
