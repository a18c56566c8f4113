// The host's parts on libsndfile, libsoxr and libpng (sound files, rate
// conversion, PNG pictures) live in the module lib/korvan2/modules/korvan2-media.so,
// loaded the first time a program writes a sound file, converts a rate or
// writes or reads a PNG: a run that does none of these maps none of those
// libraries (nor theirs: the codecs, libgomp, zlib). SoundFileWriter,
// Resampler and WritePng/ReadPng reach them through MediaLibrary; a program
// that links the module's objects in (the tests do) uses them directly.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "host/output/sound_file.h"
#include "host/output/vga_render.h"

namespace host {

// One stream of band-limited rate conversion (libsoxr's state).
class RateConversion {
public:
    virtual ~RateConversion() = default;
    // Converts up to `frames` of `input` (null: the stream has ended) into
    // up to `room` samples at `output`, saying how many it took and gave;
    // false with the reason when the converter fails.
    virtual bool Convert(const float* input, std::size_t frames, std::size_t& used, float* output, std::size_t room,
                         std::size_t& produced, std::string& error) = 0;
};

// One sound file being encoded (libsndfile's state) onto a descriptor that
// stays its caller's. Destroyed unfinished, it stops without completing.
class SoundEncoding {
public:
    virtual ~SoundEncoding() = default;
    // Appends mono samples in [-1, 1] (clipped); false with the reason.
    virtual bool Write(std::span<const float> samples, std::string& error) = 0;
    // Completes the file (sizes, last blocks); false with the reason.
    virtual bool Finish(std::string& error) = 0;
};

// The module's entries. Each returns null (or false) and says why.
struct MediaLibrary {
    RateConversion* (*startRateConversion)(double inputRate, double outputRate, std::string& why);
    SoundEncoding* (*startSoundEncoding)(int descriptor, SoundFormat format, int rate, std::string& why);
    // `image` as PNG file bytes.
    bool (*encodePng)(const RgbImage& image, std::string& bytes, std::string& why);
    RgbImage (*decodePng)(const std::filesystem::path& file, std::string& why);
};

// The library, loaded on first use and kept; null with `why` (naming the
// module and the loader's reason) when it cannot be loaded.
const MediaLibrary* Media(std::string& why);

}  // namespace host
