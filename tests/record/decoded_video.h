// A video file read back with libavformat/libavcodec, for the tests: what
// its streams say, every picture as RGB and the sound as float samples.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/output/vga_render.h"

namespace record_test {

struct DecodedVideo {
    std::string error;  // empty when the file was read
    std::string videoCodec, audioCodec;
    int width = 0, height = 0;
    double frameRate = 0;  // the stream's average rate
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int64_t> pts;       // of each picture, in frames
    std::vector<host::RgbImage> frames;  // only when pictures were asked for
    std::uint64_t frameCount = 0;
    std::vector<float> sound;  // the first channel
};

// `pictures`: keep every decoded picture (else only count them).
DecodedVideo DecodeVideo(const std::filesystem::path& file, bool pictures);

// The picture of `width` x `height` that a frame scaled with sharp pixels
// shows, read at the centre of each picture pixel.
host::RgbImage ScaleBack(const host::RgbImage& frame, int width, int height);

}  // namespace record_test
