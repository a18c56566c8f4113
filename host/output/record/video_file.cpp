/*
 * Encodes pictures and mono float sound with FFmpeg and muxes both into a temporary file, which
 * Finish renames to the target. Open sets up the two encoders and then the output; AddPicture and
 * AddSound feed them, and both reach the muxer through Send. The muxer's bytes come back through
 * WritePacket and Seek, which keep their own position in the file. The first failure is kept in
 * error_, and from then on AddPicture and AddSound refuse further input. Finish drains the
 * encoders and writes the trailer, and it works once per object.
 */
#include "host/output/record/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace host {
namespace {

// Two seconds between key frames: a fragment of the .mp4 each, and seeking
// that stays quick.
constexpr int kKeyFrameSeconds = 2;
constexpr int kIoBufferBytes = 1 << 16;
// Each encoder thread holds frames of its own: more than a few buys little
// speed for much memory.
int EncoderThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)); }

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Planar float comes first because the sound arrives as float, so little or nothing is lost on the
// way. An encoder that offers none of the listed formats gets the first of its own; one without a
// list is taken to accept planar float.
AVSampleFormat ChooseSampleFormat(const AVCodec* codec) {
    if (codec->sample_fmts == nullptr) return AV_SAMPLE_FMT_FLTP;
    for (AVSampleFormat format :
         {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S32})
        for (const AVSampleFormat* offered = codec->sample_fmts; *offered != AV_SAMPLE_FMT_NONE; ++offered)
            if (*offered == format) return format;
    return codec->sample_fmts[0];
}

// Reaches the options private to one encoder, so it has to run after avcodec_alloc_context3 and
// before avcodec_open2, which reads them.
void SetOption(AVCodecContext* context, const char* name, const char* value) {
    av_opt_set(context->priv_data, name, value, 0);
}

}  // namespace

VideoFile::VideoFile() = default;

// Close comes first so that the descriptor is shut before the file goes. Finish empties
// temporary_, so a recording already put in place is not touched here.
VideoFile::~VideoFile() {
    Close();
    // Never finished: nothing of it stays.
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

// Keeps the first message, since later failures mostly follow from it. It returns false so that
// callers can fail in one statement; a code of 0 means FFmpeg gave no reason and leaves the text
// as it is.
bool VideoFile::Fail(const std::string& what, int code) {
    if (error_.empty()) error_ = code != 0 ? what + ": " + AvError(code) : what;
    return false;
}

bool VideoFile::Open(const std::filesystem::path& target, const VideoSettings& settings, std::string& why) {
    settings_ = settings;
    target_ = target;
    // What goes wrong is said in one line of ours; the libraries' own
    // chatter (encoder banners, statistics) stays out of the terminal.
    av_log_set_level(AV_LOG_QUIET);
    const VideoFormat* format = VideoFormatOf(target);
    if (format != nullptr) container_ = format->container;
    // The steps run inside a lambda so that every early return ends in the one cleanup below.
    const bool ok = [&] {
        if (format == nullptr) {
            error_ = target.string() + ": unknown video format (use .mp4, .webm or .mkv)";
            return false;
        }
        // 4:2:0 colour planes have half the size each way: 1440 x 1080 needs planes of 720 x 540,
        // and an odd size would not divide.
        if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 != 0 || settings.height % 2 != 0) {
            error_ = "the video size must be even in both directions";
            return false;
        }
        const int made = avformat_alloc_output_context2(&format_, nullptr, format->container, nullptr);
        if (made < 0 || format_ == nullptr) return Fail(std::string("no ") + format->container + " writer", made);
        // The order matters: writing the header in OpenOutput needs both streams, with the
        // parameters of their opened encoders.
        return OpenVideo(*format) && OpenAudio(*format) && OpenOutput();
    }();
    if (!ok) {
        why = error_;
        Close();
        if (!temporary_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary_, ignored);
            temporary_.clear();
        }
    }
    return ok;
}

bool VideoFile::OpenVideo(const VideoFormat& format) {
    const AVCodec* codec = avcodec_find_encoder_by_name(format.videoCodec);
    if (codec == nullptr) {
        error_ = std::string("this FFmpeg has no ") + format.videoCodec + " encoder, needed for " + format.extension;
        return false;
    }
    videoStream_ = avformat_new_stream(format_, nullptr);
    video_ = avcodec_alloc_context3(codec);
    if (videoStream_ == nullptr || video_ == nullptr) return Fail("out of memory", 0);
    const bool lossless = std::strcmp(format.videoCodec, "ffv1") == 0;
    video_->width = settings_.width;
    video_->height = settings_.height;
    // Timestamps therefore count video frames: at 70 frames a second, pts 70 stands for one
    // second.
    video_->time_base = AVRational{1, settings_.frameRate};
    video_->framerate = AVRational{settings_.frameRate, 1};
    video_->sample_aspect_ratio = AVRational{1, 1};
    video_->thread_count = EncoderThreads();
    if (lossless) {
        // Packed RGB pixels go in without conversion to YUV or halved colour planes, so the
        // picture's colours survive exactly. Each frame is a key frame, and level 3 picks the FFV1
        // version that has checksums per slice.
        video_->pix_fmt = AV_PIX_FMT_BGR0;
        video_->gop_size = 1;
        video_->level = 3;
        SetOption(video_, "slicecrc", "1");
        SetOption(video_, "slices", "16");
        video_->color_range = AVCOL_RANGE_JPEG;
        video_->colorspace = AVCOL_SPC_RGB;
    } else {
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        // At 70 frames a second this is a key frame at least every 140 frames.
        video_->gop_size = settings_.frameRate * kKeyFrameSeconds;
        video_->color_range = AVCOL_RANGE_MPEG;
        video_->colorspace = AVCOL_SPC_BT709;
        video_->color_primaries = AVCOL_PRI_BT709;
        video_->color_trc = AVCOL_TRC_BT709;
        if (std::strcmp(format.videoCodec, "libx264") == 0) {
            // Measured on the show at 1440x1080 against the lossless file:
            // "veryfast" takes 40 % less time than "medium" for 0.4 dB less
            // at the same rate factor; the tunes for animation and stills
            // only made the files larger. A short lookahead and at most
            // four threads keep the memory under 250 MB.
            SetOption(video_, "preset", settings_.live ? "superfast" : "veryfast");
            SetOption(video_, "crf", "18");
            SetOption(video_, "x264-params", "rc-lookahead=10");
        } else {
            // With libvpx, crf means constant quality when the bit rate is 0; with a rate set it
            // would only limit the quality within that rate.
            video_->bit_rate = 0;
            SetOption(video_, "crf", "30");
            // VP9's "good" mode is four times slower for a few percent of
            // size on pictures like these; its real-time mode keeps a long
            // recording to minutes.
            SetOption(video_, "deadline", "realtime");
            SetOption(video_, "cpu-used", settings_.live ? "8" : "6");
            SetOption(video_, "row-mt", "1");
            SetOption(video_, "tile-columns", "2");
        }
    }
    // Such containers keep the codec's setup data in their own header instead of in the stream.
    // The flag has to be set before avcodec_open2, which produces that data.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(video_, codec, nullptr);
    if (result < 0) return Fail(std::string("cannot start the ") + format.videoCodec + " encoder", result);
    // Copied after the encoder is open, because opening fills in the setup data the muxer needs.
    result = avcodec_parameters_from_context(videoStream_->codecpar, video_);
    if (result < 0) return Fail("video stream", result);
    videoStream_->time_base = video_->time_base;
    videoStream_->avg_frame_rate = video_->framerate;

    picture_ = av_frame_alloc();
    if (picture_ == nullptr) return Fail("out of memory", 0);
    picture_->format = video_->pix_fmt;
    picture_->width = settings_.width;
    picture_->height = settings_.height;
    // Needs the format and both sizes set above. FFmpeg chooses the alignment, so a row may be
    // longer than its pixels, and AddPicture passes linesize as the stride.
    result = av_frame_get_buffer(picture_, 0);
    if (result < 0) return Fail("picture buffer", result);
    // The layout must agree with the pixel format chosen above, because AddPicture picks the
    // planes it reads by pix_fmt.
    planes_ = std::make_unique<PicturePlanes>(lossless ? PlaneLayout::Bgr0 : PlaneLayout::Yuv709);
    return true;
}

bool VideoFile::OpenAudio(const VideoFormat& format) {
    const AVCodec* codec = avcodec_find_encoder_by_name(format.audioCodec);
    if (codec == nullptr) {
        error_ = std::string("this FFmpeg has no ") + format.audioCodec + " encoder, needed for " + format.extension;
        return false;
    }
    audioStream_ = avformat_new_stream(format_, nullptr);
    audio_ = avcodec_alloc_context3(codec);
    if (audioStream_ == nullptr || audio_ == nullptr) return Fail("out of memory", 0);
    audio_->sample_rate = settings_.sampleRate;
    audio_->sample_fmt = ChooseSampleFormat(codec);
    av_channel_layout_default(&audio_->ch_layout, 1);
    audio_->time_base = AVRational{1, settings_.sampleRate};
    if (std::strcmp(format.audioCodec, "aac") == 0) audio_->bit_rate = 160000;
    if (std::strcmp(format.audioCodec, "libopus") == 0) audio_->bit_rate = 128000;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(audio_, codec, nullptr);
    if (result < 0) return Fail(std::string("cannot start the ") + format.audioCodec + " encoder", result);
    result = avcodec_parameters_from_context(audioStream_->codecpar, audio_);
    if (result < 0) return Fail("sound stream", result);
    audioStream_->time_base = audio_->time_base;
    // An encoder with a fixed frame size must get blocks of just that many samples, 1024 for
    // example. Where the size is free or given as 0, blocks of 4096 are used.
    soundFrameSize_ =
        audio_->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? audio_->frame_size : 4096;

    sound_ = av_frame_alloc();
    if (sound_ == nullptr) return Fail("out of memory", 0);
    sound_->format = audio_->sample_fmt;
    sound_->sample_rate = audio_->sample_rate;
    // This sets the room in the buffer, so SendSound may pass at most soundFrameSize_ samples at a
    // time.
    sound_->nb_samples = soundFrameSize_;
    result = av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
    if (result >= 0) result = av_frame_get_buffer(sound_, 0);
    if (result < 0) return Fail("sound buffer", result);
    // Only the sample format changes here; the rate is the file's already.
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // With the same rate and one channel on both sides, the converter gives back as many samples
    // as it gets, which SendSound checks.
    result = swr_alloc_set_opts2(&swr_, &audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate, &mono,
                                 AV_SAMPLE_FMT_FLT, settings_.sampleRate, 0, nullptr);
    if (result >= 0) result = swr_init(swr_);
    if (result < 0) return Fail("sound conversion", result);
    return true;
}

bool VideoFile::OpenOutput() {
    // Through a link to a file, as the other outputs write: the file is
    // replaced, the link stays.
    std::error_code linkError;
    if (std::filesystem::is_symlink(target_, linkError)) {
        const std::filesystem::path real = std::filesystem::canonical(target_, linkError);
        if (!linkError) place_ = real;
    }
    if (place_.empty()) place_ = target_;
    // A temporary file beside the target, so the target is never half
    // written; O_EXCL, so it is never someone else's file.
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        // For show.mp4 and process 42 the first try is .show.mp4.42-0.part. Being in the same
        // directory also keeps it on the same file system, which the rename in Finish needs.
        const std::string name = "." + place_.filename().string() + "." + std::to_string(::getpid()) + "-" +
                                 std::to_string(attempt) + ".part";
        temporary_ = place_.parent_path() / name;
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already in use is worth another number; other errors, such as a missing
        // directory, would come back each time.
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error_ = "cannot create " + target_.string() + ": " + std::strerror(errno);
        // The file at this path was not created here, so the cleanup in Open and the destructor
        // must not remove it.
        temporary_.clear();
        return false;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) return Fail("out of memory", 0);
    // The callbacks get `this` as their opaque pointer, so the object must stay at its address
    // while the file is open. The 1 makes the context writable; there is no read callback.
    io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &VideoFile::WritePacket, &VideoFile::Seek);
    if (io_ == nullptr) {
        av_free(buffer);
        return Fail("out of memory", 0);
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The .mp4's index goes to the front at the end (players can start at
    // once, also over the web); the muxer reads the file back for that.
    av_freep(&format_->url);
    // The prefix keeps a colon in the path from being taken for a protocol name.
    format_->url = av_strdup(("file:" + temporary_.string()).c_str());
    AVDictionary* options = nullptr;
    if (std::strcmp(format_->oformat->name, "mp4") == 0) {
        av_dict_set(&options, "movflags", "+faststart", 0);
    }
    const int result = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (result < 0) return Fail("cannot write " + target_.string(), result);
    // Finish looks at this before it writes a trailer, which FFmpeg allows only after a successful
    // header.
    headerWritten_ = true;
    return true;
}

// pwrite takes its offset from position_, so a seek has to change only that field. A short write
// goes on from where it stopped. size_ keeps the furthest end reached: after 1000 bytes, a seek to
// 40 and 8 bytes more, position_ is 48 and size_ still 1000.
int VideoFile::WritePacket(void* opaque, std::uint8_t* data, int size) {
    auto* self = static_cast<VideoFile*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t wrote = ::pwrite(self->fd_, data + done, std::size_t(size - done), off_t(self->position_));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        // Without this a write that makes no progress would loop forever.
        if (wrote == 0) return AVERROR(ENOSPC);
        done += int(wrote);
        self->position_ += wrote;
    }
    self->size_ = std::max(self->size_, self->position_);
    return size;
}

std::int64_t VideoFile::Seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<VideoFile*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
        // A question for the size, not a move: position_ stays as it is.
        case AVSEEK_SIZE: return self->size_;
        case SEEK_SET: break;
        case SEEK_CUR: offset += self->position_; break;
        case SEEK_END: offset += self->size_; break;
        default: return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    self->position_ = offset;
    return offset;
}

// Hands one frame to an encoder and writes out the packets that are ready, which may be none or
// several. EAGAIN means it wants more input. A null frame starts the draining, and then the loop
// runs until AVERROR_EOF.
bool VideoFile::Send(AVCodecContext* context, AVStream* stream, AVFrame* frame) {
    int result = avcodec_send_frame(context, frame);
    if (result < 0) return Fail("encoding failed", result);
    while (true) {
        result = avcodec_receive_packet(context, packet_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return Fail("encoding failed", result);
        // The muxer may have replaced the stream's time base when it wrote the header. At 1/1000,
        // picture 35 of 70 a second becomes 500.
        av_packet_rescale_ts(packet_, context->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves packet_ blank for the next round. It
        // also orders the packets of both streams by time, so pictures and sound need not arrive
        // in step.
        result = av_interleaved_write_frame(format_, packet_);
        if (result < 0) return Fail("cannot write " + target_.string(), result);
    }
}

// `pts` counts frames and must grow from call to call; a jump leaves the picture before it on
// screen for longer.
bool VideoFile::AddPicture(const RgbImage& picture, std::int64_t pts) {
    if (!error_.empty() || video_ == nullptr) return false;
    if (picture.width <= 0 || picture.height <= 0) return Fail("an empty picture", 0);
    if (packet_ == nullptr && (packet_ = av_packet_alloc()) == nullptr) return Fail("out of memory", 0);
    // The encoder may still hold the previous picture's buffer. Drawing into it would change a
    // frame not yet encoded, so FFmpeg supplies a fresh buffer in that case.
    const int result = av_frame_make_writable(picture_);
    if (result < 0) return Fail("picture buffer", result);
    planes_->Convert(picture);
    scaler_.Prepare(picture.width, picture.height, settings_.width, settings_.height);
    if (video_->pix_fmt == AV_PIX_FMT_BGR0) {
        scaler_.ScalePlane(planes_->Pixels(), reinterpret_cast<std::uint32_t*>(picture_->data[0]),
                           picture_->linesize[0], std::uint32_t{0});
    } else {
        scaler_.ScalePlane(planes_->Plane(0), picture_->data[0], picture_->linesize[0], PicturePlanes::Outside(0));
        // 4:2:0 keeps its two colour planes at half the size each way.
        for (int plane = 1; plane < 3; ++plane) {
            scaler_.ScaleHalfPlane(planes_->Plane(plane), picture_->data[plane], picture_->linesize[plane],
                                   PicturePlanes::Outside(plane));
        }
    }
    picture_->pts = pts;
    if (!Send(video_, videoStream_, picture_)) return false;
    ++pictures_;
    return true;
}

// Gathers samples until a full block is there and keeps the rest for the next call. With blocks of
// 1024, two calls of 685 samples send one block and leave 346.
bool VideoFile::AddSound(std::span<const float> samples) {
    if (!error_.empty() || audio_ == nullptr) return false;
    if (packet_ == nullptr && (packet_ = av_packet_alloc()) == nullptr) return Fail("out of memory", 0);
    pendingSound_.insert(pendingSound_.end(), samples.begin(), samples.end());
    std::size_t used = 0;
    bool ok = true;
    while (ok && pendingSound_.size() - used >= std::size_t(soundFrameSize_)) {
        ok = SendSound(pendingSound_.data() + used, soundFrameSize_);
        used += std::size_t(soundFrameSize_);
    }
    pendingSound_.erase(pendingSound_.begin(), pendingSound_.begin() + std::ptrdiff_t(used));
    return ok;
}

bool VideoFile::SendSound(const float* samples, int count) {
    int result = av_frame_make_writable(sound_);
    if (result < 0) return Fail("sound buffer", result);
    // Set after av_frame_make_writable, which sizes a new buffer by the old count. Only the last
    // block, sent by Finish, may be shorter.
    sound_->nb_samples = count;
    const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
    result = swr_convert(swr_, sound_->data, count, in, count);
    if (result != count) return Fail("sound conversion", result < 0 ? result : 0);
    // The time base is one sample, so the number of samples sent so far is this block's start
    // time.
    sound_->pts = std::int64_t(samplesSent_);
    if (!Send(audio_, audioStream_, sound_)) return false;
    samplesSent_ += std::uint64_t(count);
    return true;
}

bool VideoFile::Finish(std::string& why) {
    if (finished_) {
        why = "already finished";
        return false;
    }
    finished_ = true;
    if (format_ == nullptr || !headerWritten_) {
        why = error_.empty() ? "no video file open" : error_;
        return false;
    }
    // Draining needs a packet even if no picture or sound was ever added.
    if (error_.empty() && packet_ == nullptr && (packet_ = av_packet_alloc()) == nullptr) Fail("out of memory", 0);
    // The last, short block of sound; then both encoders drained.
    if (error_.empty() && !pendingSound_.empty()) {
        if (SendSound(pendingSound_.data(), int(pendingSound_.size()))) pendingSound_.clear();
    }
    if (error_.empty()) Send(video_, videoStream_, nullptr);
    if (error_.empty()) Send(audio_, audioStream_, nullptr);
    // The index is worth writing after a failure too: the container may
    // then still be read up to it.
    const int trailer = av_write_trailer(format_);
    if (trailer < 0) Fail("cannot write " + target_.string(), trailer);
    if (io_ != nullptr) {
        // Pushes out the bytes still in the buffer, so that a full disk shows up here and not
        // after the rename.
        avio_flush(io_);
        if (io_->error < 0) Fail("cannot write " + target_.string(), io_->error);
    }
    // The data should be on disk before the file takes the target's name. EINVAL comes from files
    // that cannot be synced and does not count as a failure.
    if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL)
        Fail("cannot write " + target_.string() + ": " + std::strerror(errno), 0);
    // Taken before the rename, because error_ may still grow below. Close leaves temporary_,
    // place_ and size_ alone, and they are needed here.
    const bool wrote = error_.empty();
    Close();
    if (temporary_.empty()) {
        why = error_;
        return false;
    }
    // After a failure the part written so far still takes the target's
    // place where players read a file cut short: Matroska and WebM.
    const bool readableWhenCut = std::strcmp(container_, "mp4") != 0;
    std::error_code renamed;
    if (wrote || (size_ > 0 && readableWhenCut)) {
        // Replaces an existing target in one step; until then the old file stays as it was.
        std::filesystem::rename(temporary_, place_, renamed);
        if (!wrote && !renamed) error_ += " (" + target_.string() + " holds what was written up to then)";
    } else {
        std::filesystem::remove(temporary_, renamed);
        if (!wrote) error_ += " (nothing was kept: an .mp4 cut short plays nowhere)";
    }
    temporary_.clear();
    if (renamed && wrote) Fail("cannot put " + target_.string() + " in place: " + renamed.message(), 0);
    why = error_;
    return error_.empty();
}

// May run more than once: what is freed is also set to null and fd_ to -1, so Open, Finish and the
// destructor can each call it.
void VideoFile::Close() {
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
    swr_free(&swr_);
    if (format_ != nullptr) {
        // The I/O context belongs to this class and is freed below, so the format context lets go
        // of it first.
        format_->pb = nullptr;
        avformat_free_context(format_);
        format_ = nullptr;
    }
    if (io_ != nullptr) {
        // The buffer is freed through io_ because FFmpeg may have swapped the one allocated in
        // OpenOutput for another, and avio_context_free does not release it.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace host
