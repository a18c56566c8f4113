// Sound files in the formats people keep music in, on libsndfile: 16-bit
// WAV, 16-bit FLAC and Ogg Vorbis, mono, at any rate. The format comes from
// the name's extension; the name "-" writes a WAV to standard output.
//
// libsndfile cannot write a WAV into a pipe (it seeks back for the sizes),
// so "-" is written here with a streaming header: both RIFF sizes are
// 0xFFFFFFFF, which readers take as "until the end of the data", and the
// samples follow as they come. A file is written by libsndfile into an
// OutputFile (a temporary file beside the target, put in place by Close), so
// a failed or abandoned render never replaces a good file. libsndfile is the
// media module's (host/output/media.h): a WAV on standard output needs none of it.
//
//     SoundFileWriter writer;
//     std::string why;
//     if (!writer.Open("song.flac", *SoundFormatOfName("song.flac"), 48000, why)) ...
//     writer.Write(samples);            // floats in [-1, 1], clipped
//     if (!writer.Close(why)) ...       // false when any write failed
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/output/output_file.h"

namespace host {

class SoundEncoding;

enum class SoundFormat { Wav, Flac, OggVorbis };

// The format a name asks for: .wav, .flac, .ogg/.oga (any case), or "-"
// for WAV on standard output. Nothing for any other name.
std::optional<SoundFormat> SoundFormatOfName(const std::filesystem::path& name);
// "16-bit WAV", "16-bit FLAC", "Ogg Vorbis": for messages.
std::string_view SoundFormatName(SoundFormat format);
// True for the name that means standard output.
inline bool IsStandardOutput(const std::filesystem::path& name) { return name == "-"; }

class SoundFileWriter {
public:
    SoundFileWriter();
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // Creates `file` (or takes standard output for "-"); `why` says what failed.
    bool Open(const std::filesystem::path& file, SoundFormat format, int rate, std::string& why);
    // Appends mono samples. A failed write is remembered for Close.
    void Write(std::span<const float> samples);
    // Completes and closes the file, puts it in place: false when anything
    // failed on the way (then the target is left as it was).
    bool Close(std::string& why);
    // Closes without keeping anything: the target is left as it was.
    void Abandon();

    std::uint64_t Frames() const { return frames_; }
    int Rate() const { return rate_; }
    bool IsOpen() const { return encoding_ != nullptr || stdout_; }

private:
    void WriteStandardOutput(std::span<const float> samples);

    std::unique_ptr<SoundEncoding> encoding_;
    std::unique_ptr<OutputFile> output_;
    bool stdout_ = false;
    std::filesystem::path path_;
    int rate_ = 0;
    std::uint64_t frames_ = 0;
    bool failed_ = false;
    std::string error_;
    std::vector<std::uint8_t> bytes_;
};

// The 44-byte header of a 16-bit mono PCM WAV of unknown length.
std::vector<std::uint8_t> StreamingWavHeader(int rate);

}  // namespace host
