// Sound files on libsndfile.
#include <sndfile.h>

#include "host/output/media/media_parts.h"

namespace host::media {
namespace {

// Owns the libsndfile handle from construction until Finish or destruction. Finish gives the
// handle up, so it must be the last call.
class SndfileEncoding final : public SoundEncoding {
public:
    explicit SndfileEncoding(SNDFILE* file) : file_(file) {}
    ~SndfileEncoding() override {
        if (file_) sf_close(file_);
    }
    SndfileEncoding(const SndfileEncoding&) = delete;
    SndfileEncoding& operator=(const SndfileEncoding&) = delete;

    bool Write(std::span<const float> samples, std::string& error) override {
        // The file is mono, so one frame is one sample and the span's size serves as the frame
        // count. A smaller count back means the write failed.
        const sf_count_t written = sf_writef_float(file_, samples.data(), sf_count_t(samples.size()));
        if (written == sf_count_t(samples.size())) return true;
        error = sf_strerror(file_);
        return false;
    }

    bool Finish(std::string& error) override {
        const int closed = sf_close(file_);
        // Cleared whatever the close returned, so the destructor does not close the handle again.
        file_ = nullptr;
        if (closed == 0) return true;
        // The handle is gone by now; null asks libsndfile for its general error instead.
        error = sf_strerror(nullptr);
        return false;
    }

private:
    SNDFILE* file_;
};

}  // namespace

SoundEncoding* StartSndfileEncoding(int descriptor, SoundFormat format, int rate, std::string& why) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    switch (format) {
        case SoundFormat::Wav: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
        case SoundFormat::Flac: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; break;
        case SoundFormat::OggVorbis: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    }
    // SF_FALSE tells libsndfile not to close the descriptor with the file, so it remains the
    // caller's.
    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        why = sf_strerror(nullptr);
        return nullptr;
    }
    // Without clipping libsndfile wraps a sample past full scale into the
    // opposite sign: a loud click instead of a flat top.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The caller takes ownership and must delete the object.
    return new SndfileEncoding(file);
}

}  // namespace host::media
