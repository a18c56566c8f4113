/*
 * Builds the demo's data segment as one byte image. Paragraphs rounds the total up to whole
 * 16-byte units; Image allocates that many zero bytes and copies each piece to its fixed offset.
 * The zeros left between the pieces end the file names and, where it lacks its own NUL, the scroll
 * text.
 */
#include "demo/demo_data.h"

#include <algorithm>

namespace demo {
namespace {

constexpr std::string_view kDataFile = "KORVAN2.DAT";
constexpr std::string_view kCommentFile = "KORVAN2.CMT";
constexpr std::string_view kOpenError = "Error opening data file - program terminated!\n\r\n\r$";
constexpr std::string_view kReadError = "Error reading data file - file is corrupt!\n\r\n\r$";

// Image copies without a bounds check, so these asserts keep the record and both messages from
// running into what follows them.
static_assert(DemoData::kCommentField + DemoData::kCommentBytes <= DemoData::kOpenErrorText);
static_assert(DemoData::kOpenErrorText + kOpenError.size() <= DemoData::kReadErrorText);
static_assert(DemoData::kReadErrorText + kReadError.size() <= DemoData::kScrollText);

std::size_t TextBytes(std::string_view scrollText) {
    const bool ended = !scrollText.empty() && scrollText.back() == '\0';
    return scrollText.size() + (ended ? 0 : 1);
}

}  // namespace

std::uint16_t DemoData::Paragraphs(std::string_view scrollText) {
    // A 2899-byte text, NUL included, gives 272 + 2899 + 15 = 3186, hence 199 paragraphs or 3184
    // bytes.
    return std::uint16_t((kScrollText + TextBytes(scrollText) + 15) / 16);
}

std::vector<std::uint8_t> DemoData::Image(std::string_view scrollText) {
    std::vector<std::uint8_t> image(std::size_t(Paragraphs(scrollText)) * 16u, 0);
    auto place = [&image](std::size_t offset, std::string_view text) {
        std::copy(text.begin(), text.end(), image.begin() + std::ptrdiff_t(offset));
    };
    place(kDataFileName, kDataFile);
    place(kCommentFileName, kCommentFile);
    // The fill, then both fields all "$", as at program start.
    std::fill_n(image.begin() + kRecordFill, kRecordBytes - 1 + kRecordBytes, std::uint8_t('$'));
    place(kOpenErrorText, kOpenError);
    place(kReadErrorText, kReadError);
    place(kScrollText, scrollText);
    return image;
}

}  // namespace demo
