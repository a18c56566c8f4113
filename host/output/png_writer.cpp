#include "host/output/png_writer.h"

#include "host/output/media.h"
#include "host/output/output_file.h"

namespace host {

bool WritePng(const std::filesystem::path& file, const RgbImage& image, std::string& why) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != std::size_t(image.width) * std::size_t(image.height) * 3) {
        why = "no picture to write";
        return false;
    }
    const MediaLibrary* media = Media(why);
    if (!media) return false;
    // Encoded in memory, then written whole: a failed write never leaves half
    // a picture in place of the file.
    std::string bytes;
    if (!media->encodePng(image, bytes, why)) return false;
    return WriteWholeFile(file, bytes, why);
}

RgbImage ReadPng(const std::filesystem::path& file, std::string& why) {
    const MediaLibrary* media = Media(why);
    return media ? media->decodePng(file, why) : RgbImage{};
}

}  // namespace host
