// Rate conversion on libsoxr.
#include <soxr.h>

#include "host/output/media/media_parts.h"

namespace host::media {
namespace {

class SoxrConversion final : public RateConversion {
public:
    explicit SoxrConversion(soxr_t soxr) : soxr_(soxr) {}
    ~SoxrConversion() override { soxr_delete(soxr_); }
    SoxrConversion(const SoxrConversion&) = delete;
    SoxrConversion& operator=(const SoxrConversion&) = delete;

    bool Convert(const float* input, std::size_t frames, std::size_t& used, float* output, std::size_t room,
                 std::size_t& produced, std::string& error) override {
        used = produced = 0;
        const soxr_error_t failed = soxr_process(soxr_, input, frames, &used, output, room, &produced);
        if (!failed) return true;
        error = failed;
        return false;
    }

private:
    soxr_t soxr_;
};

}  // namespace

RateConversion* StartSoxrConversion(double inputRate, double outputRate, std::string& why) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // Very high quality: the rates are irrational to each other and the
    // streams are short; the cost does not matter, the pass band does.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    soxr_t soxr = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
    if (error || !soxr) {
        soxr_delete(soxr);
        why = error ? error : "unknown error";
        return nullptr;
    }
    return new SoxrConversion(soxr);
}

}  // namespace host::media
