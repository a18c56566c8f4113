/*
 * Sends float samples along one of two routes picked by Open: raw WAV bytes straight to standard
 * output, or a media library encoder writing into an OutputFile. Write feeds the open route, and
 * the first failure stays in failed_ and error_, after which further samples are dropped. Close
 * reports that failure and commits the OutputFile; Abandon releases everything without committing.
 * The order is Open, then Writes, then Close or Abandon, after which the writer can be opened
 * again.
 */
#include "host/output/sound_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "host/output/media.h"

namespace host {
namespace {

std::string LowerExtension(const std::filesystem::path& name) {
    std::string extension = name.extension().string();
    // tolower is undefined for negative values other than EOF, which bytes from 0x80 up would be
    // where char is signed.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Least significant byte first, whatever the host's own order: 48000 (0xBB80) in 4 bytes becomes
// 80 BB 00 00.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(tag[i]));
}

std::int16_t ToInt16(float sample) {
    // Clamping comes before scaling so that the result fits 16 bits: 1.5 gives 32767 and -1.5
    // gives -32767.
    const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
    return std::int16_t(std::lrint(scaled));
}

// Writes all of `bytes` to standard output, through interrupted calls.
bool WriteAll(const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            // errno still holds the cause here; callers turn it into text at once, before another
            // call can change it.
            return false;
        }
        // A pipe may accept fewer bytes than asked, so the next round starts at the first byte not
        // yet taken.
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

}  // namespace

std::optional<SoundFormat> SoundFormatOfName(const std::filesystem::path& name) {
    // Tested first because "-" has no extension and would otherwise end as nullopt.
    if (IsStandardOutput(name)) return SoundFormat::Wav;
    const std::string extension = LowerExtension(name);
    if (extension == ".wav") return SoundFormat::Wav;
    if (extension == ".flac") return SoundFormat::Flac;
    if (extension == ".ogg" || extension == ".oga") return SoundFormat::OggVorbis;
    return std::nullopt;
}

std::string_view SoundFormatName(SoundFormat format) {
    switch (format) {
        case SoundFormat::Wav: return "16-bit WAV";
        case SoundFormat::Flac: return "16-bit FLAC";
        case SoundFormat::OggVorbis: return "Ogg Vorbis";
    }
    return "?";
}

std::vector<std::uint8_t> StreamingWavHeader(int rate) {
    std::vector<std::uint8_t> h;
    h.reserve(44);
    PutTag(h, "RIFF");
    PutLe(h, 0xFFFFFFFFu, 4);  // unknown length: read to the end
    PutTag(h, "WAVE");
    PutTag(h, "fmt ");
    PutLe(h, 16, 4);
    PutLe(h, 1, 2);  // PCM
    PutLe(h, 1, 2);  // mono
    PutLe(h, std::uint32_t(rate), 4);
    // One channel of two-byte samples: 48000 Hz gives 96000.
    PutLe(h, std::uint32_t(rate) * 2, 4);  // bytes per second
    PutLe(h, 2, 2);                        // block align
    PutLe(h, 16, 2);                       // bits per sample
    PutTag(h, "data");
    PutLe(h, 0xFFFFFFFFu, 4);
    return h;
}

SoundFileWriter::SoundFileWriter() = default;
SoundFileWriter::~SoundFileWriter() { Abandon(); }

bool SoundFileWriter::Open(const std::filesystem::path& file, SoundFormat format, int rate, std::string& why) {
    if (IsOpen()) {
        why = "a sound file is already open";
        return false;
    }
    if (rate <= 0) {
        why = "the sample rate must be positive";
        return false;
    }
    // Reset only after both checks, so an Open refused because another is running leaves that
    // recording's count and error alone.
    path_ = file;
    rate_ = rate;
    frames_ = 0;
    failed_ = false;
    error_.clear();
    if (IsStandardOutput(file)) {
        if (format != SoundFormat::Wav) {
            why = "standard output takes WAV only";
            return false;
        }
        stdout_ = true;
        const std::vector<std::uint8_t> header = StreamingWavHeader(rate);
        // A header that cannot be written does not fail Open: the error is kept, Write ignores its
        // samples and Close reports it.
        if (!WriteAll(header.data(), header.size())) {
            failed_ = true;
            error_ = std::strerror(errno);
        }
        return true;
    }
    const MediaLibrary* media = Media(why);
    if (!media) {
        why = "cannot write " + file.string() + ": " + why;
        return false;
    }
    output_ = std::make_unique<OutputFile>();
    if (!output_->Open(file, why)) {
        output_.reset();
        return false;
    }
    // The encoder works on output_'s descriptor, so output_ must outlive it. Close and Abandon
    // both release the encoder first.
    encoding_.reset(media->startSoundEncoding(output_->Descriptor(), format, rate, why));
    if (!encoding_) {
        why = "cannot write " + file.string() + ": " + why;
        output_.reset();
        return false;
    }
    return true;
}

void SoundFileWriter::WriteStandardOutput(std::span<const float> samples) {
    bytes_.clear();
    bytes_.reserve(samples.size() * 2);
    for (const float sample : samples) {
        // Going through the unsigned type keeps the bit pattern for the byte split: -2 becomes
        // 0xFFFE, sent as FE FF.
        const auto value = std::uint16_t(ToInt16(sample));
        bytes_.push_back(std::uint8_t(value));
        bytes_.push_back(std::uint8_t(value >> 8));
    }
    if (!WriteAll(bytes_.data(), bytes_.size())) {
        failed_ = true;
        error_ = std::strerror(errno);
    }
}

void SoundFileWriter::Write(std::span<const float> samples) {
    if (samples.empty() || failed_) return;
    if (stdout_) {
        WriteStandardOutput(samples);
    } else if (encoding_) {
        if (!encoding_->Write(samples, error_)) failed_ = true;
    } else {
        return;
    }
    frames_ += samples.size();
}

bool SoundFileWriter::Close(std::string& why) {
    // Taken now because stdout_ is cleared before the message at the end needs the name.
    const std::string name = stdout_ ? std::string("standard output") : path_.string();
    if (!IsOpen()) {
        why = "no sound file open";
        return false;
    }
    if (encoding_) {
        std::string error;
        // An earlier write error wins over one from Finish, so the first cause is the one
        // reported.
        if (!encoding_->Finish(error) && !failed_) {
            failed_ = true;
            error_ = error;
        }
        encoding_.reset();
    }
    stdout_ = false;
    if (output_) {
        // Must precede Commit, which otherwise would not learn of errors that only the encoder
        // saw.
        if (failed_) output_->MarkFailed(error_);
        const bool committed = output_->Commit(why);
        output_.reset();
        return committed;
    }
    // Only standard output gets this far; the file route has returned above.
    if (failed_) {
        why = "cannot write " + name + ": " + error_;
        return false;
    }
    return true;
}

void SoundFileWriter::Abandon() {
    encoding_.reset();
    output_.reset();  // its temporary file goes with it
    stdout_ = false;
}

}  // namespace host
