/*
 * Decodes a recorded file with FFmpeg's libraries so that tests can compare its pictures and sound
 * with what they expect. The container is opened, the best video and audio streams each get a
 * decoder, and every packet of those two goes to its decoder, which is drained before the next
 * packet is read. One owner object holds the library's handles and lends the same frame and packet
 * to the whole loop. Setup failures come back as text in the result. A separate helper samples an
 * enlarged frame back down to the picture it shows.
 */
#include "decoded_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace record_test {
namespace {

// Frees everything on each return path of DecodeVideo. The library's free functions accept handles
// that are still null, so a half-filled object is fine. A copy would free the same handles twice.
struct Input {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    ~Input() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avformat_close_input(&format);
    }
};

// The caller owns the returned context. Null means that no decoder exists or that it would not
// open.
AVCodecContext* OpenDecoder(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    // Tells the decoder the unit of the packets' timestamps, which the copied codec parameters do
    // not include.
    context->pkt_timebase = stream->time_base;
    // Freeing also sets the pointer to null, so the return below reports the failure.
    if (avcodec_open2(context, codec, nullptr) < 0) avcodec_free_context(&context);
    return context;
}

// Appends the first channel only. Packed formats interleave the channels, so in stereo its sample
// 3 is at index 6; planar formats give each channel its own plane, and it is at index 3. Integers
// are divided by their full scale, so a 16-bit 16384 becomes 0.5; floats are taken unchanged.
void TakeSound(const AVFrame* frame, DecodedVideo& out) {
    const int count = frame->nb_samples;
    for (int i = 0; i < count; ++i) {
        float value = 0;
        switch (frame->format) {
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
                value =
                    float(reinterpret_cast<const std::int16_t*>(
                        frame->data[0])[frame->format == AV_SAMPLE_FMT_S16 ? i * frame->ch_layout.nb_channels : i]) /
                    32768.0f;
                break;
            case AV_SAMPLE_FMT_S32:
            case AV_SAMPLE_FMT_S32P:
                value =
                    float(reinterpret_cast<const std::int32_t*>(
                        frame->data[0])[frame->format == AV_SAMPLE_FMT_S32 ? i * frame->ch_layout.nb_channels : i]) /
                    2147483648.0f;
                break;
            case AV_SAMPLE_FMT_FLT:
                value = reinterpret_cast<const float*>(frame->data[0])[i * frame->ch_layout.nb_channels];
                break;
            case AV_SAMPLE_FMT_FLTP: value = reinterpret_cast<const float*>(frame->data[0])[i]; break;
            default: out.error = "unexpected sample format"; return;
        }
        out.sound.push_back(value);
    }
}

}  // namespace

// Fields filled before a failure keep their values, so check the error first. Without pictures,
// the count and the timestamps are still recorded.
DecodedVideo DecodeVideo(const std::filesystem::path& file, bool pictures) {
    DecodedVideo out;
    // A file cut short is read as far as it goes, without the library's notes.
    av_log_set_level(AV_LOG_QUIET);
    Input in;
    if (avformat_open_input(&in.format, file.c_str(), nullptr, nullptr) < 0) {
        out.error = "cannot open " + file.string();
        return out;
    }
    // Reads ahead to fill in parameters the header may lack; the packets read are buffered and
    // still reach the loop below.
    if (avformat_find_stream_info(in.format, nullptr) < 0) {
        out.error = "no stream info";
        return out;
    }
    int videoIndex = av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audioIndex = av_find_best_stream(in.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Both streams are required: a file without sound is an error too.
    if (videoIndex < 0 || audioIndex < 0) {
        out.error = "a stream is missing";
        return out;
    }
    AVStream* videoStream = in.format->streams[videoIndex];
    AVStream* audioStream = in.format->streams[audioIndex];
    out.videoCodec = avcodec_get_name(videoStream->codecpar->codec_id);
    out.audioCodec = avcodec_get_name(audioStream->codecpar->codec_id);
    out.width = videoStream->codecpar->width;
    out.height = videoStream->codecpar->height;
    out.frameRate = av_q2d(videoStream->avg_frame_rate);
    out.sampleRate = audioStream->codecpar->sample_rate;
    out.channels = audioStream->codecpar->ch_layout.nb_channels;
    in.video = OpenDecoder(videoStream);
    in.audio = OpenDecoder(audioStream);
    if (in.video == nullptr || in.audio == nullptr) {
        out.error = "no decoder";
        return out;
    }
    // The length of one frame, 1/70 s at 70 frames a second, is the unit of the recorded
    // timestamps.
    const AVRational frameTime = av_inv_q(videoStream->avg_frame_rate);
    auto drain = [&](AVCodecContext* context) {
        // A negative result means either that more input is needed or that the stream has ended;
        // both finish this round.
        while (avcodec_receive_frame(context, in.frame) >= 0) {
            if (context == in.audio) {
                TakeSound(in.frame, out);
            } else {
                ++out.frameCount;
                // Rounds to the nearest frame. With a time base of 1/1000, frame 1 stamped 14
                // gives 0.98 and so 1.
                out.pts.push_back(av_rescale_q(in.frame->best_effort_timestamp, videoStream->time_base, frameTime));
                if (pictures) {
                    host::RgbImage image{
                        in.frame->width, in.frame->height,
                        std::vector<std::uint8_t>(std::size_t(in.frame->width) * in.frame->height * 3)};
                    // The context is reused while size and format stay the same, and replaced
                    // otherwise, so the result must be stored back.
                    in.sws = sws_getCachedContext(in.sws, in.frame->width, in.frame->height,
                                                  AVPixelFormat(in.frame->format), image.width, image.height,
                                                  AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
                    // Back from the colours the stream says it holds.
                    if (in.frame->colorspace == AVCOL_SPC_BT709) {
                        // Without this the scaler would assume its default BT.601 matrix and shift
                        // the colours. The output is full-range RGB; 0 and the two values of 1 <<
                        // 16 leave brightness, contrast and saturation unchanged.
                        const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
                        sws_setColorspaceDetails(in.sws, matrix, in.frame->color_range == AVCOL_RANGE_JPEG, matrix, 1,
                                                 0, 1 << 16, 1 << 16);
                    }
                    std::uint8_t* planes[1] = {image.rgb.data()};
                    const int strides[1] = {image.width * 3};
                    sws_scale(in.sws, in.frame->data, in.frame->linesize, 0, in.frame->height, planes, strides);
                    out.frames.push_back(std::move(image));
                }
            }
            av_frame_unref(in.frame);
        }
    };
    while (av_read_frame(in.format, in.packet) >= 0) {
        AVCodecContext* context = in.packet->stream_index == videoIndex   ? in.video
                                  : in.packet->stream_index == audioIndex ? in.audio
                                                                          : nullptr;
        // Draining after each packet leaves the decoder ready to accept the next one. A packet it
        // rejects is passed over.
        if (context != nullptr && avcodec_send_packet(context, in.packet) >= 0) drain(context);
        av_packet_unref(in.packet);
    }
    // A null packet marks the end of input and makes the decoder release frames it still holds
    // back; without it the last pictures could be missing.
    avcodec_send_packet(in.video, nullptr);
    drain(in.video);
    avcodec_send_packet(in.audio, nullptr);
    drain(in.audio);
    return out;
}

host::RgbImage ScaleBack(const host::RgbImage& frame, int width, int height) {
    host::RgbImage picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        // The centre of row y, (y + 0.5) * frame.height / height, in whole numbers. From 1080 rows
        // to 200, row 0 reads 1080 / 400 = 2 and row 199 reads 1077. As 2y + 1 is less than 2 *
        // height, the index stays inside the frame.
        const int from = int((std::int64_t(2 * y + 1) * frame.height) / (2 * height));
        for (int x = 0; x < width; ++x) {
            const int column = int((std::int64_t(2 * x + 1) * frame.width) / (2 * width));
            const auto pixel = frame.Pixel(column, from);
            std::copy(pixel.begin(), pixel.end(), picture.rgb.begin() + (std::ptrdiff_t(y) * width + x) * 3);
        }
    }
    return picture;
}

}  // namespace record_test
