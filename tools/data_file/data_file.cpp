/*
 * Puts the pieces at their fixed offsets in a zeroed file and checks a finished file by cutting
 * them out again at the same offsets. The checks thus see the bytes as written, not the pieces
 * they came from. The song is the one piece of variable length, so its end is worked out from the
 * module's own headers, and the rest of its slot has to be zero. The checks return the first fault
 * as text, or an empty string when there is none.
 */
#include "tools/data_file/data_file.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "tools/data_file/comment_picture.h"
#include "tools/demo_song/module_file.h"

namespace content {
namespace {

constexpr double kMinSongSeconds = 90.0;
constexpr std::size_t kMinShownEffects = 12;

// Clamped to the end of the file, and empty when the offset lies past it, so SongOf can take a
// file of any size.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& file, std::size_t offset, std::size_t size) {
    if (offset >= file.size()) return {};
    return {file.begin() + std::ptrdiff_t(offset), file.begin() + std::ptrdiff_t(std::min(file.size(), offset + size))};
}

// Length of the module that starts at the song slot: header, the patterns
// its order list names, and the sample lengths of its headers.
std::size_t ModuleSize(const std::vector<std::uint8_t>& module) {
    // 1084 is the fixed part of a 31-sample module: 20 bytes of title, 31 headers of 30, two
    // single bytes, 128 orders and the four-byte mark.
    if (module.size() < 1084) return 0;
    int highest = 0;
    // All 128 orders count, even those past the song's played length, because patterns named there
    // are stored too. Patterns are numbered from 0, so a highest number of 9 means ten patterns of
    // 1024 bytes.
    for (std::size_t i = 0; i < 128; ++i) highest = std::max<int>(highest, module[952 + i]);
    std::size_t size = 1084 + 1024 * std::size_t(highest + 1);
    for (std::size_t slot = 0; slot < 31; ++slot) {
        const std::size_t at = 20 + 30 * slot + 22;
        // Sample lengths are big-endian and in words: the bytes 01 80 are 384 words, or 768 bytes.
        size += 2 * std::size_t((module[at] << 8) | module[at + 1]);
    }
    return size;
}

}  // namespace

std::vector<std::uint8_t> DataFileHeader(const std::string& version, std::size_t songSize) {
    char text[kHeaderSize];
    const int length =
        std::snprintf(text, sizeof text,
                      "KORVAN II DATA FILE\r\n"
                      "VERSION %s\r\n"
                      "\r\n"
                      "PIECE          OFFSET    SIZE\r\n"
                      "SCROLL FONT    %6zu  %6zu\r\n"
                      "SMALL FONT     %6zu  %6zu\r\n"
                      "DEMO SONG      %6zu  %6zu\r\n"
                      "GUEST BOOK     %6zu  %6zu\r\n"
                      "\r\n"
                      "FONTS, SONG AND PICTURES MADE BY THE KORVAN CREW. PLAY IT LOUD.\r\n"
                      "\x1A",
                      version.c_str(), std::size_t(kScrollFontOffset), std::size_t(kScrollFontSize),
                      std::size_t(kSmallFontOffset), std::size_t(kSmallFontSize), std::size_t(kSongOffset), songSize,
                      std::size_t(kPictureOffset), std::size_t(kPictureSize));
    std::vector<std::uint8_t> header(kHeaderSize, 0);
    // snprintf returns the length the whole text would have had, or a negative number on failure,
    // so it is clamped both ways. The last byte of `text` is at most its terminator, which leaves
    // the header's final byte zero.
    std::copy_n(text, std::min<std::size_t>(std::size_t(std::max(length, 0)), kHeaderSize - 1), header.begin());
    return header;
}

bool AssembleDataFile(const DataPieces& pieces, std::vector<std::uint8_t>& file, std::string& error) {
    // Fonts must fill their slots exactly, while the song may be shorter. The picture needs no
    // test because its type fixes its size. `file` is not touched until the pieces have passed.
    if (pieces.scrollFont.size() != kScrollFontSize || pieces.smallFont.size() != kSmallFontSize) {
        error = "a font block has the wrong size";
        return false;
    }
    if (pieces.song.size() > kSongMaxSize) {
        error = "the song is " + std::to_string(pieces.song.size()) + " bytes, its slot holds " +
                std::to_string(kSongMaxSize);
        return false;
    }
    // The zeros become the padding after the song that CheckDataFile looks for.
    file.assign(kDataFileSize, 0);
    const auto header = DataFileHeader(pieces.version, pieces.song.size());
    std::copy(header.begin(), header.end(), file.begin());
    std::copy(pieces.scrollFont.begin(), pieces.scrollFont.end(), file.begin() + std::ptrdiff_t(kScrollFontOffset));
    std::copy(pieces.smallFont.begin(), pieces.smallFont.end(), file.begin() + std::ptrdiff_t(kSmallFontOffset));
    std::copy(pieces.song.begin(), pieces.song.end(), file.begin() + std::ptrdiff_t(kSongOffset));
    std::copy(pieces.picture.begin(), pieces.picture.end(), file.begin() + std::ptrdiff_t(kPictureOffset));
    return true;
}

// The limit of twelve matches ScrollerFrame, which draws glyphs from row 145 down and clears row
// 157.
FontRules ScrollFontRules(std::string_view scrollText) {
    // Rows from the thirteenth on are never shown by the scroller.
    return FontRules{kScrollFontSize, 1, 12, 255, -1, scrollText, false};
}

FontRules SmallFontRules() {
    // Six rows shown per line; five columns and a blank fill a 6-pixel cell.
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ";
    return FontRules{kSmallFontSize, 6, 6, 5, 1, kLetters, true};
}

std::string CheckSong(const std::vector<std::uint8_t>& song) {
    if (song.size() > kSongMaxSize) return "the song is larger than its slot";
    // The size is tested first, so that the four bytes at 1080 exist.
    if (song.size() < 1084 || std::string(song.begin() + 1080, song.begin() + 1084) != "M.K.")
        return "the song is not an M.K. module";
    // Must come before the samples are walked below: their header lengths are used there as
    // positions in the song.
    if (ModuleSize(song) != song.size()) return "the song's headers do not account for its bytes";
    const ::song::SongFacts facts = ::song::MeasureModule(song);
    if (!facts.repeats) return "the song never comes back to its start";
    // The player ticks at a fixed rate: a tempo change would go unheard.
    if (facts.tempoCommands) return "the song sets a tempo (F20 or above); only speeds play";
    if (facts.Seconds() < kMinSongSeconds)
        return "the song's first pass lasts " + std::to_string(facts.Seconds()) + " s, under 90";
    static const std::set<std::string> kShown = {"0", "1", "2",  "3",  "4",  "7",  "9",  "A",  "B",
                                                 "D", "F", "E1", "E2", "E6", "E9", "EC", "ED", "EE"};
    std::size_t shown = 0;
    // Effects outside the list add nothing. Tempo changes were refused above, so an F counted here
    // stands for a speed.
    for (const std::string& effect : facts.effects) shown += kShown.count(effect);
    if (shown < kMinShownEffects) return "the song shows only " + std::to_string(shown) + " effects";
    // Sample data follows the patterns without gaps, in slot order, so `data` moves on by each
    // length. An empty slot takes up no bytes and leaves it in place.
    std::size_t data = 1084 + 1024 * std::size_t(facts.patterns);
    for (std::size_t slot = 0; slot < 31; ++slot) {
        const std::size_t at = 20 + 30 * slot + 22;
        const std::size_t length = 2 * std::size_t((song[at] << 8) | song[at + 1]);
        if (length == 0) continue;
        // The volume is the byte after the two length bytes and the finetune; 64 is the format's
        // loudest.
        if (song[at + 3] > 64) return "sample " + std::to_string(slot + 1) + " has a volume over 64";
        int low = 0, high = 0;
        for (std::size_t i = data; i < data + length; ++i) {
            // Samples are signed bytes, so 0xFF counts as -1 and not as 255.
            low = std::min<int>(low, std::int8_t(song[i]));
            high = std::max<int>(high, std::int8_t(song[i]));
        }
        // Reaching one end is enough: a sample from -90 to 127 passes, one from -126 to 126 does
        // not.
        if (high < 127 && low > -127) return "sample " + std::to_string(slot + 1) + " does not use the full range";
        data += length;
    }
    return {};
}

std::string CheckDataFile(const std::vector<std::uint8_t>& file, std::string_view scrollText) {
    // Comes first because the loops and copies below index the file without further tests.
    if (file.size() != kDataFileSize) return "the file is " + std::to_string(file.size()) + " bytes";
    if (std::string fault =
            CheckFontBlock(Slice(file, kScrollFontOffset, kScrollFontSize), ScrollFontRules(scrollText));
        !fault.empty())
        return "scroll font: " + fault;
    if (std::string fault = CheckFontBlock(Slice(file, kSmallFontOffset, kSmallFontSize), SmallFontRules());
        !fault.empty())
        return "small font: " + fault;
    const std::vector<std::uint8_t> song = SongOf(file);
    if (std::string fault = CheckSong(song); !fault.empty()) return fault;
    // Runs from the end the headers give up to the picture; a song that fills its slot leaves
    // nothing to test.
    for (std::size_t i = kSongOffset + song.size(); i < kPictureOffset; ++i)
        if (file[i] != 0) return "the song's slot is not zero after the song";
    picture::Pixels pixels;
    std::copy_n(file.begin() + std::ptrdiff_t(kPictureOffset), kPictureSize, pixels.begin());
    if (std::string fault = CheckCommentPicture(pixels); !fault.empty()) return "comment picture: " + fault;
    return {};
}

std::vector<std::uint8_t> SongOf(const std::vector<std::uint8_t>& file) {
    const std::vector<std::uint8_t> slot = Slice(file, kSongOffset, kSongMaxSize);
    const std::size_t size = ModuleSize(slot);
    // When the headers give no believable length, the whole slot is returned, and CheckSong then
    // reports the mismatch instead of reading past the slot.
    if (size == 0 || size > slot.size()) return slot;
    return {slot.begin(), slot.begin() + std::ptrdiff_t(size)};
}

}  // namespace content
