#include "host/run/song_info.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(SongInfo, TheNameIsBuiltAsThePlayerBuildsIt) {
    struct Case {
        const char* tail;
        const char* name;
        bool modAdded;
    };
    const Case cases[] = {
        {" song", "song.MOD", true},          {"   song.nst", "song.nst", false},
        {" a.b\\song", "a.b\\song", false},   {" my song", "my song.MOD", true},
        {" song.", "song.", false},
    };
    for (const Case& c : cases) {
        const auto name = ModuleNameOfTail(c.tail);
        ASSERT_TRUE(name) << c.tail;
        EXPECT_EQ(name->dosName, c.name) << c.tail;
        EXPECT_EQ(name->modAdded, c.modAdded) << c.tail;
    }
    EXPECT_FALSE(ModuleNameOfTail(""));
    EXPECT_FALSE(ModuleNameOfTail("   "));
    // At most 80 characters of name, then ".MOD".
    EXPECT_EQ(ModuleNameOfTail(" " + std::string(100, 'x'))->dosName, std::string(80, 'x') + ".MOD");
}

std::vector<std::uint8_t> Head(std::size_t offset, std::string_view text) {
    std::vector<std::uint8_t> head(1084, 0x20);
    std::copy(text.begin(), text.end(), head.begin() + std::ptrdiff_t(offset));
    return head;
}

TEST(SongInfo, ForeignFormatsAreNamedBySignature) {
    const std::pair<std::vector<std::uint8_t>, const char*> named[] = {
        {Head(0, "Extended Module: "), "an XM module"}, {Head(44, "SCRM"), "an S3M module"},
        {Head(0, "IMPM"), "an IT module"},                {Head(1080, "8CHN"), "a module of 8 channels"},
        {Head(1080, "16CH"), "a module of 16 channels"},      {Head(0, "PK\x03\x04"), "a ZIP archive"},
    };
    for (const auto& [head, name] : named) {
        const auto format = ForeignFormat(head);
        ASSERT_TRUE(format) << name;
        EXPECT_EQ(format->rfind(name, 0), 0u) << *format;
    }
    // Four channels are this player's: no foreign format.
    EXPECT_FALSE(ForeignFormat(Head(1080, "M.K.")));
    EXPECT_FALSE(ForeignFormat(Head(1080, "4CHN")));
}

TEST(SongInfo, AFileThatCannotBeReadIsSaidSo) {
    // Built by hand: a test run as root can read every file.
    SongInfo song;
    song.name = {"LOCKED.MOD", false};
    song.hostPath = "/music/LOCKED.MOD";
    song.exists = true;
    song.readable = false;
    EXPECT_EQ(LoadFailureReason(song, 1), "LOCKED.MOD: cannot be read (permission denied)");
}

TEST(SongInfo, PlayingTime) {
    EXPECT_EQ(PlayingTime(0), "0:00.0");
    EXPECT_EQ(PlayingTime(84.94), "1:24.9");
    EXPECT_EQ(PlayingTime(3599.96), "60:00.0");
}

}  // namespace
}  // namespace host
