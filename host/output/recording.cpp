/*
 * Finds the entry of kVideoFormats whose extension matches a file name's, ignoring case.
 */
#include "host/output/recording.h"

#include <algorithm>
#include <cctype>

namespace host {

const VideoFormat* VideoFormatOf(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // std::tolower is undefined for negative char values, hence the unsigned parameter.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const VideoFormat& format : kVideoFormats)
        if (extension == format.extension) return &format;
    return nullptr;
}

}  // namespace host
