// The data file's layout, its readable header, the guest book picture's
// rules, and the rules' own faults on small fixtures.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/content/content_fixture.h"
#include "tools/data_file/comment_picture.h"
#include "tools/data_file/data_file.h"

namespace {

// Checks the shipped data file against its fixed offsets and colours, then shows that the checkers
// can fail. The shipped tests pair the content checker, which answers with an empty string when it
// accepts, with direct assertions on the bytes. The fault tests start from input the checker
// accepts, alter it slightly and expect a complaint. The assembly test uses zero-filled pieces to
// try the song's size limit.
picture::Pixels ShippedPicture() {
    picture::Pixels pixels{};
    const auto piece = content_test::Piece(content::kPictureOffset, content::kPictureSize);
    // If the sizes differ the picture stays all zero, which the tests for colour 240 then reject.
    if (piece.size() == pixels.size()) std::copy(piece.begin(), piece.end(), pixels.begin());
    return pixels;
}

TEST(ShippedDataFile, HasTheFixedLayoutAndKeepsEveryRule) {
    const auto& file = content_test::DataFile();
    // The pieces lie end to end: 485 + 6381 = 6866, + 2949 = 9815, + 150641 for the song slot =
    // 160456, + 64000 = 224456. Asserting the size first keeps the iterator ranges below inside
    // the file.
    ASSERT_EQ(file.size(), 224456u);
    EXPECT_EQ(content::CheckDataFile(file, content_test::ScrollCharacters()), "");
    // The song in its slot is the standalone module, then zeros to the picture.
    const auto& song = content_test::DemoSong();
    ASSERT_GT(song.size(), 1084u);
    // The slot runs from 9815 up to 160456. A song of exactly 150641 bytes fills it and leaves the
    // padding range empty; a longer one would turn that range backwards.
    ASSERT_LE(song.size(), 150641u);
    EXPECT_TRUE(std::equal(song.begin(), song.end(), file.begin() + 9815));
    EXPECT_TRUE(std::all_of(file.begin() + std::ptrdiff_t(9815 + song.size()), file.begin() + 160456,
                            [](std::uint8_t b) { return b == 0; }));
}

TEST(ShippedDataFile, HeaderSaysWhatItHoldsAndWhere) {
    const auto& file = content_test::DataFile();
    ASSERT_GE(file.size(), 485u);
    // Built from a range, so the zeros after the text are kept and can be checked at the end.
    const std::string header(file.begin(), file.begin() + 485);
    EXPECT_EQ(header.rfind("KORVAN II DATA FILE\r\n", 0), 0u);
    EXPECT_NE(header.find("VERSION "), std::string::npos);
    // Each piece's line gives its offset and size.
    struct Line {
        const char* label;
        std::size_t offset, size;
    };
    for (const Line& line :
         {Line{"SCROLL FONT", 485, 6381}, Line{"SMALL FONT", 6866, 2949},
          Line{"DEMO SONG", 9815, content_test::DemoSong().size()}, Line{"GUEST BOOK", 160456, 64000}}) {
        const std::size_t at = header.find(line.label);
        ASSERT_NE(at, std::string::npos) << line.label;
        std::size_t offset = 0, size = 0;
        // Scanning starts just past the label, and %zu skips the blanks before each number. Both
        // must convert, hence the 2.
        ASSERT_EQ(std::sscanf(header.c_str() + at + std::string(line.label).size(), "%zu %zu", &offset, &size), 2);
        EXPECT_EQ(offset, line.offset) << line.label;
        EXPECT_EQ(size, line.size) << line.label;
    }
    // Readable text up to the end-of-file mark, zeros after it.
    const std::size_t end = header.find('\x1A');
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(std::all_of(header.begin(), header.begin() + std::ptrdiff_t(end),
                            [](char c) { return (c >= 32 && c < 127) || c == '\r' || c == '\n'; }));
    // The + 1 steps over the mark itself, which is neither text nor zero.
    EXPECT_TRUE(std::all_of(header.begin() + std::ptrdiff_t(end) + 1, header.end(), [](char c) { return c == 0; }));
}

TEST(ShippedCommentPicture, KeepsFieldsWindowAndFrame) {
    const picture::Pixels pixels = ShippedPicture();
    EXPECT_EQ(content::CheckCommentPicture(pixels), "");
    // Rows of 320 pixels, top to bottom: (13, 90) is byte 90 * 320 + 13 = 28813.
    auto at = [&](int x, int y) { return pixels[std::size_t(y * 320 + x)]; };
    for (int y = 90; y <= 95; ++y) {
        for (int x = 13; x <= 119; ++x) ASSERT_EQ(at(x, y), 240) << x << "," << y;
        for (int x = 140; x <= 306; ++x) ASSERT_EQ(at(x, y), 240) << x << "," << y;
    }
    // Both bounds are inclusive, so the cleared window is 178 pixels wide and 54 high.
    for (int y = 139; y <= 192; ++y)
        for (int x = 134; x <= 311; ++x) ASSERT_EQ(at(x, y), 0) << x << "," << y;
    // Colours 252 to 255 are barred from the whole picture, not just from the fields.
    EXPECT_TRUE(std::none_of(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p >= 252; }));
    // The picture is artwork, not a blank: it uses many colours.
    std::vector<bool> seen(256);
    for (std::uint8_t p : pixels) seen[p] = true;
    EXPECT_GE(std::count(seen.begin(), seen.end(), true), 24);
}

// One pixel to overwrite, with a colour that breaks a rule at that spot.
struct PictureFault {
    const char* name;
    int x, y;
    std::uint8_t colour;
};

// Cases print by name in test listings.
void PrintTo(const PictureFault& value, std::ostream* out) { *out << value.name; }

class CommentPictureFaults : public ::testing::TestWithParam<PictureFault> {};

TEST_P(CommentPictureFaults, AreFound) {
    picture::Pixels pixels = content::DrawCommentPicture();
    // The untouched picture must pass first, so that a complaint afterwards can only come from the
    // one changed pixel.
    ASSERT_EQ(content::CheckCommentPicture(pixels), "");
    pixels[std::size_t(GetParam().y * 320 + GetParam().x)] = GetParam().colour;
    EXPECT_NE(content::CheckCommentPicture(pixels), "");
}

// The spots sit on the edges of the regions, to catch a check that stops one cell short. Colour 0
// is required inside the window but is a fault just outside it: row 138 is one above its top row
// 139, and column 312 is one past its last column 311.
INSTANTIATE_TEST_SUITE_P(
    Rules, CommentPictureFaults,
    ::testing::Values(PictureFault{"NameFieldFirstCell", 13, 90, 241}, PictureFault{"NameFieldLastCell", 119, 95, 0},
                      PictureFault{"CommentFieldLastCell", 306, 95, 1}, PictureFault{"WindowCorner", 311, 139, 5},
                      PictureFault{"EntryRow", 134, 192, 200}, PictureFault{"FrameGapAbove", 200, 138, 0},
                      PictureFault{"FrameGapRight", 312, 150, 0}, PictureFault{"FlashColour", 0, 0, 252}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataFileAssembly, RefusesASongLargerThanItsSlot) {
    content::DataPieces pieces;
    pieces.scrollFont.assign(content::kScrollFontSize, 0);
    pieces.smallFont.assign(content::kSmallFontSize, 0);
    pieces.song.assign(content::kSongMaxSize, 0);
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(content::AssembleDataFile(pieces, file, error)) << error;
    EXPECT_EQ(file.size(), 224456u);
    // The full slot was accepted above, so this single extra byte is what tips it over.
    pieces.song.push_back(0);
    EXPECT_FALSE(content::AssembleDataFile(pieces, file, error));
}

TEST(DataFileAssembly, CheckFindsAPieceOutOfPlace) {
    std::vector<std::uint8_t> file = content_test::DataFile();
    ASSERT_EQ(content::CheckDataFile(file, content_test::ScrollCharacters()), "");
    std::vector<std::uint8_t> shifted = file;
    shifted.insert(shifted.begin() + 485, 0);  // every piece one byte late
    // Dropping the last byte restores the original length, so the size alone cannot give the shift
    // away.
    shifted.pop_back();
    EXPECT_NE(content::CheckDataFile(shifted, content_test::ScrollCharacters()), "");
    std::vector<std::uint8_t> stray = file;
    // The last byte before the picture at 160456. It is padding as long as the shipped song is
    // shorter than its slot.
    stray[160455] = 7;  // a byte in the song slot's padding
    EXPECT_NE(content::CheckDataFile(stray, content_test::ScrollCharacters()), "");
    // A message with a character the scroll font lacks.
    EXPECT_NE(content::CheckDataFile(file, "HELLO #"), "");
}

}  // namespace
