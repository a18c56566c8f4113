// A video file with one picture track and one sound track, written through
// the FFmpeg libraries. The container and codecs follow the file's extension:
//
//   .mp4   H.264 (yuv420p, BT.709) + AAC, its index at the front
//   .webm  VP9 (yuv420p, BT.709) + Opus
//   .mkv   FFV1 (RGB, lossless) + FLAC (lossless)
//
// Pictures come as RGB at the VGA's own size with a presentation time in
// frames, and are converted there and scaled up with sharp pixels;
// sound as mono float samples at the file's rate, in order. Nothing reaches
// the target name until Finish: the bytes go to a temporary file beside it
// that is renamed at the end. After a write error (a full disk) a .webm or
// .mkv still takes the target's name, as players read such a file up to
// where it was cut; an .mp4 without its index plays nowhere and is removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/output/record/picture_planes.h"
#include "host/output/record/sharp_scale.h"
#include "host/output/recording.h"
#include "host/output/vga_render.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct AVIOContext;

namespace host {

struct VideoSettings {
    int width = 1440;
    int height = 1080;
    int frameRate = 70;
    int sampleRate = 48000;
    bool live = false;  // faster encoder settings
};

class VideoFile {
public:
    VideoFile();
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // Creates the encoders and the file. False with `why` for an unknown
    // extension, an encoder this FFmpeg lacks, or a file that cannot be made.
    bool Open(const std::filesystem::path& target, const VideoSettings& settings, std::string& why);
    // A picture of the VGA's (any size; it fills the frame's 4:3 area),
    // shown from frame `pts` on.
    bool AddPicture(const RgbImage& picture, std::int64_t pts);
    bool AddSound(std::span<const float> samples);
    // Drains the encoders, writes the index and puts the file in place.
    bool Finish(std::string& why);

    // The first failure, empty while all is well.
    const std::string& Error() const { return error_; }
    std::uint64_t PicturesWritten() const { return pictures_; }
    std::uint64_t SamplesWritten() const { return samplesSent_; }
    const VideoSettings& Settings() const { return settings_; }

private:
    bool Fail(const std::string& what, int code);
    bool OpenVideo(const VideoFormat& format);
    bool OpenAudio(const VideoFormat& format);
    bool OpenOutput();
    bool SendSound(const float* samples, int count);
    bool Send(AVCodecContext* context, AVStream* stream, AVFrame* frame);
    void Close();
    static int WritePacket(void* opaque, std::uint8_t* data, int size);
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

    VideoSettings settings_;
    std::filesystem::path target_;
    std::filesystem::path place_;  // the file a link as the target leads to, else the target
    const char* container_ = "";
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
    bool headerWritten_ = false;
    bool finished_ = false;
    std::string error_;

    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::unique_ptr<PicturePlanes> planes_;
    SharpScaler scaler_;
    SwrContext* swr_ = nullptr;
    std::vector<float> pendingSound_;
    std::uint64_t pictures_ = 0;
    std::uint64_t samplesSent_ = 0;
    int soundFrameSize_ = 0;
};

}  // namespace host
