// The show recorded into a video file: at every retrace the frame that just
// ended, at the mode's own refresh rate (70 frames a second, a constant rate),
// rendered as the window renders it and scaled with sharp pixels; the sound
// on the same clock.
//
// Video frame n covers virtual time [n / 70, (n + 1) / 70) from the start of
// the recording and shows the picture as it stands when that frame ends: what
// the program drew during it, as a monitor shows what was drawn in the
// retrace before it scans the screen out. The sound of frame n is the sound of
// that same stretch, put RecordSettings::soundDelayMilliseconds later (the
// player's own delay between a sound and its picture), so they meet within a
// frame.
// The sound's last kEndFadeMilliseconds are held back until the end is known,
// to fade them; the sound then lasts exactly as long as the pictures.
//
// Not live (headless), everything is encoded on the caller's thread. Live
// (the window), the machine thread only renders the picture at the mode's
// resolution and hands it over with the frame's sound; a thread of its own
// converts, scales and encodes. Its queue holds at most kQueuedPictures pictures: when
// it is full the picture is dropped (said once on stderr) and the sound is
// kept, so sound never waits for the encoder.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/output/record/sound_track.h"
#include "host/output/record/video_file.h"
#include "host/output/recording.h"

namespace host {

class Recorder final : public Recording {
public:
    static constexpr std::size_t kQueuedPictures = 35;  // half a second

    static std::unique_ptr<Recorder> Open(const RecordSettings& settings, const pc::Machine& machine, std::string& why);
    ~Recorder() override;

    void Frame(const pc::Machine& machine) override;
    pc::AudioSink& Sound() override { return track_; }
    using Recording::End;
    void End(const pc::Machine& machine, int holdFrames) override;
    bool Written() const override;
    bool Finish(std::string& why) override;
    bool Failed() const override;
    std::uint64_t FramesEncoded() const override;
    std::uint64_t FramesDropped() const override { return dropped_; }
    std::string Summary() const override;

    // The first machine frame the recording shows (its frame 0).
    std::uint64_t FirstFrame() const { return firstFrame_; }

private:
    Recorder(const RecordSettings& settings, const pc::Machine& machine);
    struct Item {
        bool hasPicture = false;
        RgbImage picture;  // at the mode's resolution
        std::int64_t pts = 0;
        std::vector<float> sound;
        int repeats = 0;  // the last picture shown this many frames more
        bool end = false;
    };
    void Take(const pc::Machine& machine, std::optional<std::uint64_t> frame);
    // Moves the sound that is final into `out`: all but the fade's stretch.
    void ReleaseSound(std::vector<float>& out);
    // The end: the held sound cut or padded to `totalSamples` in all, faded.
    void ReleaseLastSound(std::uint64_t totalSamples, std::vector<float>& out);
    void Hand(Item item);
    void Encode(Item& item);
    void Work();
    void ReportFailure(const std::string& why);

    RecordSettings settings_;
    VideoSettings video_;
    std::uint64_t firstFrame_;
    std::uint64_t nextFrame_;  // the next machine frame to record
    SoundTrack track_;
    std::vector<float> heldSound_;  // not yet handed over: the delay, then the fade's stretch
    std::uint64_t soundHandedOut_ = 0;
    bool ended_ = false;
    pc::Tick end_ = 0;
    std::uint64_t dropped_ = 0;
    bool toldDropping_ = false;
    bool toldFailure_ = false;

    // Used by whoever encodes (the caller, or the worker).
    VideoFile file_;
    RgbImage lastPicture_;
    std::int64_t lastPts_ = -1;

    // Live only.
    std::thread worker_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    std::size_t queuedPictures_ = 0;
    bool opened_ = false;   // the worker has opened the file (or failed to)
    bool written_ = false;  // the worker has closed the file
    bool failed_ = false;
    std::string failure_;
    std::uint64_t encoded_ = 0;
    bool finishOk_ = false;
    std::string finishWhy_;
};

// The opener that programs put into ProgramInfo::openRecording.
std::unique_ptr<Recording> OpenVideoRecording(const RecordSettings& settings, const pc::Machine& machine,
                                              std::string& why);

}  // namespace host
