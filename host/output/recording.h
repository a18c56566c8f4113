// A recording of the show into a video file, as the runner and the window
// see it. The encoder itself lives in its own library (host/record), linked
// only into programs that record, so that nothing else carries the video
// libraries; a program offers it through ProgramInfo::openRecording.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "pc/audio_sink.h"
#include "pc/machine.h"

namespace host {

inline constexpr int kDefaultRecordWidth = 1440;
inline constexpr int kDefaultRecordHeight = 1080;

// The player shows what it plays one to three frames (14-43 ms) after the
// sound starts: its loop reads the voices at one retrace, writes the flashes
// at the next and runs once every second frame. A recording puts its sound
// the middle of that span later, so a note and its flash meet within a
// frame, as a person watching the video expects.
inline constexpr int kShowSoundDelayMilliseconds = 27;
// A recording that ends with the program holds its last picture (the
// finished exit screen) this long.
inline constexpr int kEndHoldFrames = 2 * int(pc::Vga::kRefreshHz);
// The sound's last stretch fades to silence, so the end never clicks.
inline constexpr int kEndFadeMilliseconds = 50;

struct RecordSettings {
    std::filesystem::path file;  // .mp4, .webm or .mkv
    int width = kDefaultRecordWidth;
    int height = kDefaultRecordHeight;
    // Live: recorded from the window while a person listens. Encoding runs
    // on its own thread behind a bounded queue and drops video frames, never
    // sound, when it cannot keep up; the encoders take their faster settings.
    bool live = false;
    std::string programName;  // for what it says on stderr
    int soundDelayMilliseconds = kShowSoundDelayMilliseconds;
};

// The containers and codecs --record writes, chosen by the file's extension.
struct VideoFormat {
    const char* extension;   // ".mp4"
    const char* container;   // libavformat's name
    const char* videoCodec;  // libavcodec encoder names
    const char* audioCodec;
    const char* codecs;  // "H.264 + AAC"
    const char* use;     // what it is good for, for --help
};
inline constexpr std::array<VideoFormat, 3> kVideoFormats{{
    {".mp4", "mp4", "libx264", "aac", "H.264 + AAC", "plays everywhere"},
    {".webm", "webm", "libvpx-vp9", "libopus", "VP9 + Opus", "for the web"},
    {".mkv", "matroska", "ffv1", "flac", "FFV1 + FLAC", "lossless, for editing"},
}};
// The format of `file` by its extension (any case); nullptr for another.
const VideoFormat* VideoFormatOf(const std::filesystem::path& file);

class Recording {
public:
    virtual ~Recording() = default;
    // The start of every vertical retrace: the frame that just ended is
    // complete. Throws pc::PowerOff when the file cannot be written (not
    // live: a live recording says why on stderr and Failed() turns true).
    virtual void Frame(const pc::Machine& machine) = 0;
    // Where the machine's sound goes while recording.
    virtual pc::AudioSink& Sound() = 0;
    // The recording ends now: the last (partial) frame and the rest of the
    // sound, the last picture shown `holdFrames` frames more, the sound
    // faded over its last kEndFadeMilliseconds. Nothing is taken after it.
    virtual void End(const pc::Machine& machine, int holdFrames) = 0;
    void End(const pc::Machine& machine) { End(machine, 0); }
    // True once everything handed over is in the file (Finish will not wait).
    virtual bool Written() const = 0;
    // Waits until the file is complete and in place. False with `why` when
    // any of it failed (`why` empty when Frame already told).
    virtual bool Finish(std::string& why) = 0;
    virtual bool Failed() const = 0;
    virtual std::uint64_t FramesEncoded() const = 0;
    virtual std::uint64_t FramesDropped() const = 0;
    // After End: "recorded show.mp4: 3:12.4, 13468 frames of 1440x1080 at
    // 70 per second, H.264 + AAC".
    virtual std::string Summary() const = 0;
};

// Opens a recording that starts at the machine's present moment; nullptr
// with `why` (one line) when it cannot start.
using RecordingOpener =
    std::function<std::unique_ptr<Recording>(const RecordSettings&, const pc::Machine&, std::string& why)>;

}  // namespace host
