/*
 * Scrambles the expected digits and lays the stamp out at the offsets from which
 * Program::UnscrambleSums reads it; the rest of the data segment starts as zeros.
 */
#include "checker/program_image.h"

#include <algorithm>

namespace checker {

StoredStamp ScrambleStamp(const std::array<std::uint8_t, 8>& digits, const std::array<std::uint32_t, 2>& lengths) {
    StoredStamp stored;
    std::transform(digits.begin(), digits.end(), stored.sums.begin(),
                   [](std::uint8_t c) { return std::uint8_t(c + kStampOffset); });
    stored.lengths = lengths;
    return stored;
}

pc::ProgramImage BuildProgramImage(const StoredStamp& stamp) {
    pc::ProgramImage image;
    image.bytes.assign(ImageLayout::kDataBytes, 0);
    std::copy(stamp.sums.begin(), stamp.sums.end(), image.bytes.begin() + ImageLayout::kStoredSums);
    for (std::size_t file = 0; file < stamp.lengths.size(); ++file) {
        for (std::size_t i = 0; i < 4; ++i) {
            // Low byte first: 100000 (000186A0h) is stored as A0 86 01 00.
            image.bytes[ImageLayout::kStoredLengths + file * 4 + i] = std::uint8_t(stamp.lengths[file] >> (8 * i));
        }
    }
    // 4000h bytes make 400h paragraphs; the checksum frame within them ends at 3050h.
    image.extraParagraphs = ImageLayout::kStackBytes / 16;
    return image;
}

}  // namespace checker
