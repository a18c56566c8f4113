// The module's parts, one per library, gathered into its MediaLibrary by
// media_library.cpp.
#pragma once

#include "host/output/media.h"

namespace host::media {

RateConversion* StartSoxrConversion(double inputRate, double outputRate, std::string& why);
SoundEncoding* StartSndfileEncoding(int descriptor, SoundFormat format, int rate, std::string& why);
bool EncodePng(const RgbImage& image, std::string& bytes, std::string& why);
RgbImage DecodePng(const std::filesystem::path& file, std::string& why);

}  // namespace host::media
