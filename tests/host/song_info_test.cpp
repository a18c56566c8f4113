/*
 * Checks what is learned about a song before the player runs: its name, its contents and the
 * reason to refuse it. ModuleNameOfTail turns a command tail into a DOS name. InspectSong looks a
 * tail up through a machine's DOS, while InspectFile takes a name and a host path. Both yield a
 * SongInfo, from which ModuleRefusal decides whether the run may start and LoadFailureReason words
 * why a load failed. The file tests use scratch directories, some of them as drive C:.
 */
#include "host/run/song_info.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "pc/machine.h"
#include "tests/support/module_builder.h"
#include "tests/support/scratch_directory.h"

namespace host {
namespace {

TEST(SongInfo, TheNameIsBuiltAsThePlayerBuildsIt) {
    struct Case {
        const char* tail;
        const char* name;
        bool modAdded;
    };
    // Leading blanks go, inner ones stay. A dot anywhere stops ".MOD" from being added, even one
    // in the folder part, as "a.b\\song" shows, or one at the very end.
    const Case cases[] = {
        {" song", "song.MOD", true},       {"   song.nst", "song.nst", false}, {" a.b\\song", "a.b\\song", false},
        {" my song", "my song.MOD", true}, {" song.", "song.", false},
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

// Builds a header of spaces with a signature at the given offset. The text must end within the
// 1084 bytes, as the copy checks no bound; a four-letter mark at 1080 just fits.
std::vector<std::uint8_t> Head(std::size_t offset, std::string_view text) {
    std::vector<std::uint8_t> head(1084, 0x20);
    std::copy(text.begin(), text.end(), head.begin() + std::ptrdiff_t(offset));
    return head;
}

TEST(SongInfo, ForeignFormatsAreNamedBySignature) {
    const std::pair<std::vector<std::uint8_t>, const char*> named[] = {
        {Head(0, "Extended Module: "), "an XM module"},
        {Head(44, "SCRM"), "an S3M module"},
        {Head(0, "IMPM"), "an IT module"},
        {Head(1080, "8CHN"), "a module of 8 channels"},
        {Head(1080, "16CH"), "a module of 16 channels"},
        {Head(0, "PK\x03\x04"), "a ZIP archive"},
    };
    for (const auto& [head, name] : named) {
        const auto format = ForeignFormat(head);
        ASSERT_TRUE(format) << name;
        // rfind with position 0 looks only at the start, so this is a prefix test and the format's
        // text may go on after the name.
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

// A small good module: one pattern and a sample of 512 bytes.
std::vector<std::uint8_t> GoodModule(int sampleCount = 31) {
    korvan_test::SampleDef sample;
    // The length counts words of two bytes, so 256 gives 512 bytes. With 31 samples the file is
    // 1084 + 1024 + 512 = 2620 bytes, with 15 it is 600 + 1024 + 512 = 2136; the sizes in the
    // cases below rest on these sums.
    sample.length = 256;
    return korvan_test::ModuleBuilder(sampleCount).Title("good one").Sample(1, sample).Orders({0}, 1).Build();
}

// The bytes are held as a function, so each file is built when its test runs and not while the
// suite is being registered.
struct RefusalCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
    const char* said;  // empty: played
};

// GoogleTest finds this by its parameter type and prints the case's name in place of the struct's
// raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class SongRefusal : public testing::TestWithParam<RefusalCase> {};

// Files that cannot be four-channel modules are refused before the program
// runs, each with its reason; --force lets them through.
TEST_P(SongRefusal, SaysWhyUnlessForced) {
    const RefusalCase& c = GetParam();
    korvan_test::ScratchDirectory scratch;
    const auto file = scratch.Write("IN.MOD", c.bytes());
    const SongInfo song = InspectFile({"IN.MOD", false}, file);
    const auto refusal = ModuleRefusal(song, false);
    if (std::string(c.said).empty()) {
        EXPECT_FALSE(refusal) << *refusal;
    } else {
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->rfind("IN.MOD: ", 0), 0u) << *refusal;
        EXPECT_NE(refusal->find(c.said), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find("--force plays it"), std::string::npos) << *refusal;
    }
    // Force lifts the refusal in each of these cases, even for the empty file. A FIFO or a device,
    // tested further down, stays refused.
    EXPECT_FALSE(ModuleRefusal(song, true));
}

// Takes the bytes by value, so the caller's vector keeps its length. A size above the present one
// would pad with zeros instead of cutting.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A sample cut a little short is still played: 2620 - 100 bytes leaves 412 of the 512 sample
// bytes. With only 100 of them the file is refused. The one pattern ends at 1084 + 1024 = 2108, so
// a file of 2000 bytes is cut inside it, and one of 900 bytes is longer than a 15-sample header
// but shorter than a 31-sample one.
INSTANTIATE_TEST_SUITE_P(
    Files, SongRefusal,
    testing::Values(RefusalCase{"Good31", [] { return GoodModule(31); }, ""},
                    RefusalCase{"Good15", [] { return GoodModule(15); }, ""},
                    RefusalCase{"LastSampleCutShort", [] { return Cut(GoodModule(), GoodModule().size() - 100); }, ""},
                    RefusalCase{"Empty", [] { return std::vector<std::uint8_t>{}; }, "is empty"},
                    RefusalCase{"ShorterThanAHeader", [] { return std::vector<std::uint8_t>(100, 0x20); },
                                "is 100 bytes, shorter than a module's header (600 bytes)"},
                    RefusalCase{"HeaderCutAt900", [] { return Cut(GoodModule(), 900); },
                                "a 31-sample header is 1084 bytes, so it may be one cut short"},
                    RefusalCase{"CutInsideItsPatterns", [] { return Cut(GoodModule(), 2000); },
                                "is 2000 bytes, but its 1 pattern ends at byte 2108"},
                    RefusalCase{"SamplesFarPastItsEnd", [] { return Cut(GoodModule(), 1084 + 1024 + 100); },
                                "holds 100 bytes of the 512 bytes of samples"},
                    RefusalCase{"Header15SongLengthZero", [] { return std::vector<std::uint8_t>(3000, 0); },
                                "as a 15-sample module its song length is 0"},
                    RefusalCase{"Header15VolumeOutOfRange",
                                [] {
                                    auto bytes = GoodModule(15);
                                    // The first sample's record starts after the 20-byte title,
                                    // and its volume is byte 25 of that record. A volume goes up
                                    // to 64, so 200 is out of range.
                                    bytes[20 + 25] = 200;
                                    return bytes;
                                },
                                "sample 1 has a volume or finetune no module has"},
                    RefusalCase{"ExtendedModule",
                                [] {
                                    // The rest is zero, so read as a 15-sample module this file
                                    // would have song length 0. Expecting the XM reason shows that
                                    // the signature is judged before the header's fields.
                                    std::vector<std::uint8_t> bytes(4000, 0);
                                    const std::string id = "Extended Module: ";
                                    std::copy(id.begin(), id.end(), bytes.begin());
                                    return bytes;
                                },
                                "is an XM module"},
                    RefusalCase{"EightChannels",
                                [] {
                                    auto bytes = GoodModule();
                                    // Exactly four bytes are copied: the string's closing zero
                                    // would overwrite the first byte of the pattern at 1084.
                                    std::copy_n("8CHN", 4, bytes.begin() + 1080);
                                    return bytes;
                                },
                                "a module of 8 channels"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A FIFO (or any file that is no regular file) is told apart before it is
// read, so nothing waits on it, and it is refused with --force too.
TEST(SongInfo, AFifoIsRefusedWithoutWaiting) {
    korvan_test::ScratchDirectory scratch;
    ASSERT_EQ(::mkfifo((scratch.Path() / "f.mod").c_str(), 0600), 0);
    pc::MachineConfig config;
    config.dosDirectory = scratch.Path();
    pc::Machine machine(config);
    // Opening a FIFO to read blocks until a writer comes, so the inspection runs on its own thread
    // and a hang becomes a failure after ten seconds.
    auto inspected = std::async(std::launch::async, [&] { return InspectSong(machine.dos, " f.mod"); });
    if (inspected.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Unblock the inspection so the test can end.
        const int fd = ::open((scratch.Path() / "f.mod").c_str(), O_WRONLY | O_NONBLOCK);
        // The future from std::async waits for its thread when destroyed, so a blocked reader must
        // be let go before the test returns. O_NONBLOCK makes the open fail at once, with a
        // negative descriptor, if no reader is there.
        if (fd >= 0) ::close(fd);
        FAIL() << "the inspection waited on the FIFO";
    }
    const std::optional<SongInfo> song = inspected.get();
    ASSERT_TRUE(song);
    for (const bool force : {false, true}) {
        const auto refusal = ModuleRefusal(*song, force);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(*refusal, "f.mod: is a FIFO (named pipe), not a file; only a file can be played");
    }
}

// Names the DOS does not open as files get their own reasons, not "no such folder".
TEST(SongInfo, NamesDriveCCannotOpenSayWhy) {
    korvan_test::ScratchDirectory outside("korvan-outside");
    korvan_test::ScratchDirectory scratch;
    const auto secret = outside.Write("secret.mod", GoodModule());
    std::filesystem::create_symlink(secret, scratch.Path() / "OUT.MOD");
    // This link points at itself, so following it never reaches a file.
    std::filesystem::create_symlink(scratch.Path() / "LOOP.MOD", scratch.Path() / "LOOP.MOD");
    pc::MachineConfig config;
    config.dosDirectory = scratch.Path();
    pc::Machine machine(config);
    const std::pair<const char*, const char*> cases[] = {
        {" out.mod", "out.mod: is a link that leads out of drive C:"},
        {" loop.mod", "loop.mod: is a link loop"},
        {" nowhere\\x.mod", "nowhere\\x.mod: no such folder on drive C:"},
    };
    for (const auto& [tail, said] : cases) {
        const std::optional<SongInfo> song = InspectSong(machine.dos, tail);
        ASSERT_TRUE(song) << tail;
        // None of these cases may leave bytes behind, above all not those of the file outside
        // drive C:.
        EXPECT_TRUE(song->bytes.empty()) << tail;
        EXPECT_EQ(LoadFailureReason(*song, 1).rfind(said, 0), 0u) << LoadFailureReason(*song, 1);
        EXPECT_FALSE(ModuleRefusal(*song, false)) << tail;  // the program says it cannot open it
    }
    // The console would wait for ever: refused before the run.
    const std::optional<SongInfo> console = InspectSong(machine.dos, " CON");
    // "CON" gets ".MOD" added like any name without a dot, and DOS still takes CON.MOD for the
    // console. The refusal holds even with force set.
    ASSERT_TRUE(console);
    const auto refusal = ModuleRefusal(*console, true);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->rfind("CON.MOD: is a DOS device", 0), 0u) << *refusal;
}

// While another thread swaps IN.MOD between a module of drive C: and a link
// to one outside it, the inspection never reads the outside file, and the
// bytes it keeps are the ones its title came from.
TEST(SongInfo, ALinkSwappedInNeverLeadsTheInspectionOut) {
    korvan_test::ScratchDirectory outside("korvan-outside");
    korvan_test::ScratchDirectory scratch;
    korvan_test::SampleDef sample;
    sample.length = 16;
    const auto secret =
        outside.Write("secret.mod", korvan_test::ModuleBuilder().Title("SECRET TITLE").Sample(1, sample).Build());
    const auto inside = scratch.Write("inside.mod", GoodModule());
    const auto name = scratch.Path() / "IN.MOD";
    const auto swapping = scratch.Path() / "IN.MOD.swap";
    std::filesystem::copy_file(inside, name);
    pc::MachineConfig config;
    config.dosDirectory = scratch.Path();
    pc::Machine machine(config);

    std::atomic<bool> stop{false};
    // Each new entry is made under a second name and then renamed over IN.MOD. The rename replaces
    // the old entry in one step, so the inspection finds either a link or a whole file, never a
    // gap or a half-written copy.
    std::thread swapper([&] {
        // The calls that take an error code do not throw for file system errors; an exception
        // leaving the thread would end the whole program.
        std::error_code error;
        for (int i = 0; !stop.load(); ++i) {
            std::filesystem::remove(swapping, error);
            if (i % 2 == 0) {
                std::filesystem::create_symlink(secret, swapping, error);
            } else {
                std::filesystem::copy_file(inside, swapping, error);
            }
            std::filesystem::rename(swapping, name, error);
        }
    });
    int seenInside = 0;
    for (int run = 0; run < 1000; ++run) {
        const std::optional<SongInfo> song = InspectSong(machine.dos, " in.mod");
        ASSERT_TRUE(song);
        EXPECT_NE(song->title, "SECRET TITLE") << "run " << run;
        // Empty bytes are a fair result here, since the link may be in place at that moment. When
        // bytes are kept, they and the title must both be the inside module's.
        if (!song->bytes.empty()) {
            EXPECT_EQ(song->bytes, GoodModule()) << "run " << run;
            EXPECT_EQ(song->title, "good one");
            ++seenInside;
        }
    }
    // The flag must be set before the join, or the thread would loop on and the join would not
    // return.
    stop.store(true);
    swapper.join();
    // Without at least one inspection that read the inside module, the checks on bytes and title
    // would have tested nothing.
    EXPECT_GT(seenInside, 0);
}

TEST(SongInfo, PlayingTime) {
    EXPECT_EQ(PlayingTime(0), "0:00.0");
    EXPECT_EQ(PlayingTime(84.94), "1:24.9");
    // The time is rounded to tenths before it is split: 3599.96 becomes 3600.0 seconds, so 60:00.0
    // and not 59:60.0. Minutes run past 59, with no hours.
    EXPECT_EQ(PlayingTime(3599.96), "60:00.0");
}

}  // namespace
}  // namespace host
