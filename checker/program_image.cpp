#include "checker/program_image.h"

#include <algorithm>

namespace checker {

StoredStamp ScrambleStamp(const std::array<std::uint8_t, 8>& digits) {
    StoredStamp stored{};
    std::transform(digits.begin(), digits.end(), stored.begin(),
                   [](std::uint8_t c) { return std::uint8_t(c + kStampOffset); });
    return stored;
}

pc::ProgramImage BuildProgramImage(const StoredStamp& stamp) {
    pc::ProgramImage image;
    image.bytes.assign(ImageLayout::kDataBytes, 0);
    std::copy(stamp.begin(), stamp.end(), image.bytes.begin() + ImageLayout::kStoredSums);
    image.extraParagraphs = ImageLayout::kStackBytes / 16;
    return image;
}

}  // namespace checker
