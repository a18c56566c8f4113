// The demo's part of the program image: file names, the guest-book fields,
// its messages and the scroll message, all where DOS and the drawing code
// read them. Placed on a paragraph at the segment the program gives.
//
//   000h  "KORVAN2.DAT", NUL
//   010h  "KORVAN2.CMT", NUL
//   020h  51 "$" bytes: the fill that pads a damaged comment file's last
//         record, written in one piece with the record behind it
//   053h  NameField (21 bytes), CommentField (31 bytes) right behind it:
//         together the 52-byte record as the comment file holds it
//   090h  "Error opening data file - program terminated!", LF CR LF CR, "$"
//   0D0h  "Error reading data file - file is corrupt!", LF CR LF CR, "$"
//   110h  the scroll message, NUL-terminated
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace demo {

struct DemoData {
    static constexpr std::uint16_t kDataFileName = 0x000;
    static constexpr std::uint16_t kCommentFileName = 0x010;
    static constexpr std::uint16_t kRecordBytes = 52;
    static constexpr std::uint16_t kNameBytes = 21;
    static constexpr std::uint16_t kCommentBytes = 31;
    static constexpr std::uint16_t kRecordFill = 0x020;
    static constexpr std::uint16_t kNameField = kRecordFill + kRecordBytes - 1;
    static constexpr std::uint16_t kCommentField = kNameField + kNameBytes;
    static constexpr std::uint16_t kOpenErrorText = 0x090;
    static constexpr std::uint16_t kReadErrorText = 0x0D0;
    static constexpr std::uint16_t kScrollText = 0x110;

    // The image for `scrollText` (a NUL is added when it lacks one).
    static std::vector<std::uint8_t> Image(std::string_view scrollText);
    // Its size in paragraphs.
    static std::uint16_t Paragraphs(std::string_view scrollText);
};

}  // namespace demo
