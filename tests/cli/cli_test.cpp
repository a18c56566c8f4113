// The player through the host runner, headless, with modules a test writes:
// what each argument does, what the host says about a module that cannot
// be played, how long a render lasts and what it holds.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/run/program.h"
#include "host/run/song_info.h"
#include "player/program.h"
#include "player/program_image.h"
#include "tests/player/mod_writer.h"
#include "tests/support/module_builder.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using player_test::Cell;
using player_test::ModWriter;

constexpr int kPeriodC2 = 428;
// One row at speed 6: 6 ticks of 244 samples.
constexpr std::size_t kRowSamples = 6 * 244;

host::ProgramInfo Player() {
    host::ProgramInfo info;
    info.name = "korvan2";
    info.title = "Korvan II";
    info.version = "test";
    info.summary = "test";
    info.playsModules = true;
    info.driveFiles = {"KORVAN2.DAT", "KORVAN2.CMT"};
    info.image = [] { return player::BuildProgramImage(); };
    info.entry = [](pc::Machine& machine, const pc::LoadedProgram& loaded) { player::RunKorvan2(machine, loaded); };
    return info;
}

class CliTest : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Runs the player with drive C: on the test's folder.
    int Run(std::vector<std::string> words) {
        words.insert(words.begin(), {"korvan2", "--headless", "--dir", dir_.string()});
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = host::RunProgram(Player(), int(words.size()), argv.data());
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        return code;
    }

    // The samples of an 8-bit WAV the runner wrote.
    std::vector<std::uint8_t> WavSamples(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.size() < 44) return {};
        const std::uint32_t count = std::uint32_t(bytes[40]) | std::uint32_t(bytes[41]) << 8 |
                                    std::uint32_t(bytes[42]) << 16 | std::uint32_t(bytes[43]) << 24;
        return {bytes.begin() + 44, bytes.begin() + 44 + std::min<std::size_t>(count, bytes.size() - 44)};
    }

    static std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    korvan_test::ScratchDirectory scratch_{"korvan-cli"};
    const fs::path dir_ = scratch_.Path();
    std::string out_, err_;
};

// A short song: two positions of one pattern, a looping note on row 0.
ModWriter ShortSong() {
    ModWriter song;
    song.LoopWhole().SetCell(0, 0, 0, Cell{1, kPeriodC2}).SetOrders({0, 0});
    return song;
}

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(CliTest, EachModuleIsOneRunAndTheLastScreenStays) {
    ShortSong().Write(Path("one.mod"));
    ShortSong().Write(Path("two three.mod"));
    // A name with a blank stays one name; the missing one fails on its own.
    EXPECT_EQ(Run({"one.mod", "missing.mod", "two three.mod"}), 0);
    EXPECT_EQ(Count(err_, "korvan2: played "), 2u) << err_;
    EXPECT_NE(err_.find("played two three.mod"), std::string::npos) << err_;
    EXPECT_NE(err_.find("missing.mod: no such file"), std::string::npos) << err_;
    // One exit screen: the last run's.
    EXPECT_EQ(Count(out_, "Korvan II"), 1u) << out_;
    EXPECT_EQ(out_.find("Unable to initialize"), std::string::npos);
}

struct BadModule {
    const char* name;
    const char* argument;
    std::function<void(const fs::path& dir)> make;
    const char* said;    // the stderr line holds this
    bool force = false;  // a file that cannot be a module is refused before the program runs
};

void PrintTo(const BadModule& c, std::ostream* os) { *os << c.name; }

// The short song with sample 1's length (in words) set to `words`.
std::vector<std::uint8_t> ModuleWithSampleWords(int words) {
    std::vector<std::uint8_t> bytes = ShortSong().Bytes();
    bytes[20 + 22] = std::uint8_t(words >> 8);
    bytes[20 + 23] = std::uint8_t(words);
    return bytes;
}

class CliBadModule : public CliTest, public testing::WithParamInterface<BadModule> {};

TEST_P(CliBadModule, KeepsTheProgramsMessageAndSaysWhyOnStderr) {
    GetParam().make(dir_);
    if (GetParam().force) {
        Run({"--force", GetParam().argument});
    } else {
        Run({GetParam().argument});
    }
    // The program's own message stays on the text screen.
    EXPECT_NE(out_.find("Unable to initialize music data - program terminated!"), std::string::npos) << out_;
    EXPECT_NE(err_.find(GetParam().said), std::string::npos) << err_;
    EXPECT_EQ(Count(err_, "\n"), 1u) << err_;  // one line
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CliBadModule,
    testing::Values(BadModule{"MissingModAdded", "nosuch", [](const fs::path&) {}, "nosuch.MOD: no such file (tried "},
                    BadModule{"MissingWithItsOwnExtension", "nosuch.nst", [](const fs::path&) {},
                              "nosuch.nst: no such file"},
                    BadModule{"Folder", "songs.mod", [](const fs::path& d) { fs::create_directory(d / "songs.mod"); },
                              "songs.mod: is a folder"},
                    BadModule{"ExtendedModule", "song.xm",
                              [](const fs::path& d) {
                                  std::vector<std::uint8_t> bytes(4000, 0xFF);
                                  const std::string id = "Extended Module: ";
                                  std::copy(id.begin(), id.end(), bytes.begin());
                                  WriteBytes(d / "song.xm", bytes);
                              },
                              "song.xm: is an XM module", true},
                    BadModule{"ScreamTracker3", "song.s3m",
                              [](const fs::path& d) {
                                  std::vector<std::uint8_t> bytes(4000, 0xFF);
                                  std::copy_n("SCRM", 4, bytes.begin() + 44);
                                  WriteBytes(d / "song.s3m", bytes);
                              },
                              "song.s3m: is an S3M module", true},
                    BadModule{"LongerThanAModule", "big.mod",
                              [](const fs::path& d) {
                                  std::vector<std::uint8_t> bytes(host::kLongestModule + 1, 0x7F);
                                  WriteBytes(d / "big.mod", bytes);
                              },
                              "big.mod: is longer than a module can be", true},
                    BadModule{"SampleTooLong", "long.mod",
                              [](const fs::path& d) { WriteBytes(d / "long.mod", ModuleWithSampleWords(0x8000)); },
                              "long.mod: a sample is longer than 65534 bytes", true},
                    BadModule{"TooManyPatterns", "many.mod",
                              [](const fs::path& d) {
                                  std::vector<std::uint8_t> bytes = ShortSong().Bytes();
                                  bytes[952 + 1] = 100;  // the order list names pattern 100
                                  WriteBytes(d / "many.mod", bytes);
                              },
                              "many.mod: its order list names pattern 100 (at most 63)", true}),
    [](const testing::TestParamInfo<BadModule>& info) { return std::string(info.param.name); });

TEST_F(CliTest, AFileThatLoadsButIsNoModulePlaysWithAWarning) {
    // No signature, and as a 15-sample module its song length is 0.
    WriteBytes(Path("noise.bin"), std::vector<std::uint8_t>(3000, 0));
    EXPECT_EQ(Run({"--force", "--until", "1", "noise.bin"}), 124);
    EXPECT_NE(err_.find("warning: noise.bin: does not look like a module"), std::string::npos) << err_;
    EXPECT_EQ(err_.find("Unable"), std::string::npos);
    // A real module: no warning.
    ShortSong().Write(Path("fine.mod"));
    Run({"--until", "1", "fine.mod"});
    EXPECT_EQ(err_.find("warning"), std::string::npos) << err_;
}

// Before the machine starts: the reason, exit 1, nothing written, and a
// list goes on with the next module.
TEST_F(CliTest, AFileThatCannotBeAModuleIsRefusedAndTheListGoesOn) {
    WriteBytes(Path("empty.mod"), {});
    std::vector<std::uint8_t> cut = ShortSong().Bytes();
    cut.resize(2000);
    WriteBytes(Path("cut.mod"), cut);
    ShortSong().Write(Path("good.mod"));
    EXPECT_EQ(Run({"--wav", Path("out.wav"), "empty.mod"}), 1);
    EXPECT_EQ(err_, "korvan2: empty.mod: is empty; not played (--force plays it all the same)\n");
    EXPECT_EQ(out_.find("Korvan II"), std::string::npos) << "the program never ran";
    EXPECT_FALSE(fs::exists(Path("out.wav")));

    EXPECT_EQ(Run({"empty.mod", "cut.mod", "good.mod"}), 0);
    EXPECT_NE(err_.find("korvan2: empty.mod: is empty"), std::string::npos) << err_;
    EXPECT_NE(err_.find("korvan2: cut.mod: is 2000 bytes, but its 1 pattern ends at byte 2108"), std::string::npos)
        << err_;
    EXPECT_NE(err_.find("played good.mod"), std::string::npos) << err_;

    // --force plays it all the same: 16 minutes of silence are the user's call.
    EXPECT_EQ(Run({"--force", "--until", "1", "empty.mod"}), 124);
    EXPECT_NE(err_.find("warning: empty.mod: is empty; played all the same"), std::string::npos) << err_;
}

// A FIFO would hold the run before it starts, --until or not; the console
// device would wait for ever for a key nobody types.
TEST_F(CliTest, WhatIsNoFileIsRefusedBeforeAnythingWaits) {
    ASSERT_EQ(::mkfifo(Path("f.mod").c_str(), 0600), 0);
    EXPECT_EQ(Run({"--until", "1", "f.mod"}), 1);
    EXPECT_EQ(err_, "korvan2: f.mod: is a FIFO (named pipe), not a file; only a file can be played\n");
    EXPECT_EQ(Run({"--force", "--until", "1", "--tail", " CON"}), 1);
    EXPECT_NE(err_.find("korvan2: CON.MOD: is a DOS device"), std::string::npos) << err_;
}

// What the run reads or keeps is known by identity, the names resolved as
// the program resolves them: no output replaces it, --force or not.
TEST_F(CliTest, NoOutputReplacesWhatTheRunReadsOrKeeps) {
    ShortSong().Write(Path("song.mod"));
    const std::vector<std::uint8_t> song = ShortSong().Bytes();
    // The module named without ".mod", as the player adds it.
    EXPECT_EQ(Run({"--force", "--wav", Path("song.mod"), "song"}), 2);
    EXPECT_NE(err_.find("is a file this run reads; an output never replaces it"), std::string::npos) << err_;
    // Demo mode: the drive's own data file and guest book, through a link
    // too, and a guest book not made yet under any case.
    WriteBytes(Path("KORVAN2.DAT"), std::vector<std::uint8_t>(100, 1));
    WriteBytes(Path("KORVAN2.CMT"), std::vector<std::uint8_t>(52, '$'));
    fs::create_symlink(Path("KORVAN2.CMT"), Path("book.txt"));
    const std::vector<std::vector<std::string>> refused = {
        {"--force", "--wav", Path("KORVAN2.DAT")},
        {"--trace-rows", Path("KORVAN2.CMT")},
        {"--capture", "1:" + Path("book.txt")},
    };
    for (const auto& words : refused) {
        EXPECT_EQ(Run(words), 2) << words[1];
        EXPECT_NE(err_.find("this run reads"), std::string::npos) << err_;
    }
    fs::remove(Path("KORVAN2.CMT"));
    EXPECT_EQ(Run({"--trace-rows", Path("korvan2.cmt")}), 2);
    EXPECT_NE(err_.find("is where this run keeps KORVAN2.CMT"), std::string::npos) << err_;
    EXPECT_EQ(
        std::vector<std::uint8_t>(
            std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(Path("song.mod"), std::ios::binary)), {}),
        song);
    EXPECT_FALSE(fs::exists(Path("korvan2.cmt")));
}

// Two outputs onto one file, through a link: refused before either is written.
TEST_F(CliTest, TwoOutputsOntoOneFileAreRefused) {
    ShortSong().Write(Path("song.mod"));
    WriteBytes(Path("a.wav"), {});
    fs::create_symlink(Path("a.wav"), Path("b.wav"));
    EXPECT_EQ(Run({"--wav", Path("a.wav"), "--render", Path("b.wav"), "song.mod"}), 2);
    EXPECT_NE(err_.find("is also the file of --wav"), std::string::npos) << err_;
}

TEST_F(CliTest, AFailedLoadLeavesNoRecordingBehind) {
    EXPECT_EQ(Run({"--wav", Path("out.wav"), "--render", Path("out.flac"), "nosuch"}), 1);
    EXPECT_FALSE(fs::exists(Path("out.wav")));
    EXPECT_FALSE(fs::exists(Path("out.flac")));
    EXPECT_TRUE(fs::is_empty(dir_)) << "no temporary file either";
}

TEST_F(CliTest, AHeadlessRunEndsAfterOnePassAndLoopTwoLastsTwice) {
    ShortSong().Write(Path("song.mod"));
    ASSERT_EQ(Run({"--wav", Path("one.wav"), "song.mod"}), 0);
    EXPECT_NE(err_.find("2 positions"), std::string::npos) << err_;
    EXPECT_NE(err_.find("1 pass\n"), std::string::npos) << err_;
    ASSERT_EQ(Run({"--loop", "2", "--wav", Path("two.wav"), "song.mod"}), 0);
    EXPECT_NE(err_.find("2 passes"), std::string::npos) << err_;
    const double one = double(WavSamples("one.wav").size());
    const double two = double(WavSamples("two.wav").size());
    // A pass: two positions of 64 rows. The runs differ by exactly that,
    // the start and the end of the show being the same.
    const double pass = 2 * 64 * double(kRowSamples);
    EXPECT_NEAR(two - one, pass, 0.01 * pass);
    EXPECT_GT(one, pass);
    EXPECT_LT(one, pass + 0.5 * pass);
}

TEST_F(CliTest, APatternLoopThatNeverEndsEndsThePassAndTheRunSaysSo) {
    // E60 at row 2, E61 at rows 3 and 5 on one channel: rows 2 to 5 for ever.
    korvan_test::ModuleBuilder song;
    song.Sample(1, {.length = 64, .loopStart = 0, .loopLength = 64})
        .Cell(0, 0, 0, {.sample = 1, .period = kPeriodC2})
        .Cell(0, 2, 1, {.effect = 0xE, .parameter = 0x60})
        .Cell(0, 3, 1, {.effect = 0xE, .parameter = 0x61})
        .Cell(0, 5, 1, {.effect = 0xE, .parameter = 0x61});
    WriteBytes(Path("loop.mod"), song.Build());
    ASSERT_EQ(Run({"--wav", Path("loop.wav"), "loop.mod"}), 0) << err_;
    EXPECT_NE(err_.find("1 pass, ended where a pattern loop repeats without end\n"), std::string::npos) << err_;
    // Rows 0 1 2 3 2 3 4 5: eight rows, and the show's start and end.
    const double rows = double(WavSamples("loop.wav").size()) / double(kRowSamples);
    EXPECT_GT(rows, 8.0);
    EXPECT_LT(rows, 8.0 + 64.0);
    // A song that comes round says nothing of it.
    ShortSong().Write(Path("song.mod"));
    ASSERT_EQ(Run({"--wav", Path("one.wav"), "song.mod"}), 0);
    EXPECT_EQ(err_.find("pattern loop"), std::string::npos) << err_;
}

TEST_F(CliTest, TheLastRowSoundsWholeBeforeTheRunEnds) {
    // Silence until the last row, which starts a looping note.
    ModWriter song;
    song.LoopWhole().SetCell(0, 63, 0, Cell{1, kPeriodC2}).SetOrders({0});
    song.Write(Path("last.mod"));
    ASSERT_EQ(Run({"--once", "--wav", Path("last.wav"), "last.mod"}), 0);
    const std::vector<std::uint8_t> samples = WavSamples("last.wav");
    std::size_t first = 0;
    while (first < samples.size() && samples[first] == samples.front()) ++first;
    ASSERT_LT(first, samples.size()) << "the note never sounded";
    // From the note's start to the end of the sound: at least the whole row.
    EXPECT_GE(samples.size() - first, kRowSamples);
}

struct RenderCase {
    const char* name;
    const char* file;
    int rate;
    int major;
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class CliRender : public CliTest, public testing::WithParamInterface<RenderCase> {};

TEST_P(CliRender, ReadableByLibsndfileAtTheRateAsked) {
    const RenderCase& c = GetParam();
    ShortSong().Write(Path("song.mod"));
    std::vector<std::string> words = {"--wav", Path("exact.wav"), "--render", Path(c.file)};
    if (c.rate != 0) words.insert(words.end(), {"--rate", std::to_string(c.rate)});
    words.push_back("song.mod");
    ASSERT_EQ(Run(words), 0) << err_;
    const int rate = c.rate == 0 ? 48000 : c.rate;
    SF_INFO info{};
    SNDFILE* file = sf_open(Path(c.file).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_close(file);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.major);
    EXPECT_EQ(info.samplerate, rate);
    EXPECT_EQ(info.channels, 1);
    // As long as the bit-exact capture at the timer's exact rate.
    const double seconds = double(WavSamples("exact.wav").size()) / (1193182.0 / 97.0);
    EXPECT_NEAR(double(info.frames) / rate, seconds, 0.01);
    // And a line saying what was written.
    EXPECT_NE(err_.find("korvan2: wrote " + Path(c.file) + ": "), std::string::npos) << err_;
    EXPECT_NE(err_.find(std::to_string(rate) + " Hz mono"), std::string::npos) << err_;
}

INSTANTIATE_TEST_SUITE_P(Formats, CliRender,
                         testing::Values(RenderCase{"WavDefaultRate", "out.wav", 0, SF_FORMAT_WAV},
                                         RenderCase{"Flac44100", "out.flac", 44100, SF_FORMAT_FLAC},
                                         RenderCase{"Vorbis22050", "out.ogg", 22050, SF_FORMAT_OGG}),
                         [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

TEST_F(CliTest, QuietLeavesTheScreenAndSummariesOut) {
    ShortSong().Write(Path("song.mod"));
    ASSERT_EQ(Run({"--quiet", "--render", Path("q.flac"), "song.mod"}), 0);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, "");
    EXPECT_TRUE(fs::exists(Path("q.flac")));
}

TEST_F(CliTest, StandardOutputRenderPipesIntoAReader) {
    ShortSong().Write(Path("song.mod"));
    const std::string command = std::string("cd '") + dir_.string() + "' && '" + KORVAN2_EXECUTABLE +
                                "' --render - --rate 32000 song.mod 2>'" + Path("err.txt") + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(::fileno(pipe), SFM_READ, &info, SF_FALSE);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> block(4096);
    std::size_t frames = 0;
    float loudest = 0;
    for (sf_count_t n; (n = sf_readf_float(file, block.data(), sf_count_t(block.size()))) > 0;) {
        frames += std::size_t(n);
        for (sf_count_t i = 0; i < n; ++i) loudest = std::max(loudest, std::fabs(block[std::size_t(i)]));
    }
    sf_close(file);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(info.samplerate, 32000);
    EXPECT_EQ(info.channels, 1);
    // One pass of two positions, and the note is heard.
    EXPECT_GT(double(frames) / 32000, 2 * 64 * double(kRowSamples) / 12300.8);
    EXPECT_GT(loudest, 0.1f);
    // The exit screen went to stderr, after the sound.
    std::ifstream err(Path("err.txt"));
    const std::string said{std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>()};
    EXPECT_NE(said.find("Korvan II"), std::string::npos) << said;
    EXPECT_NE(said.find("wrote standard output"), std::string::npos) << said;
}

// A minimal JSON reader, enough to tell a valid document from an invalid one.
class JsonCheck {
public:
    explicit JsonCheck(const std::string& text) : text_(text) {}
    bool Valid() {
        Space();
        if (!Value()) return false;
        Space();
        return at_ == text_.size();
    }

private:
    void Space() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool Take(char c) {
        Space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool String() {
        if (!Take('"')) return false;
        while (at_ < text_.size() && text_[at_] != '"') {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++at_ >= text_.size() || std::string("\"\\/bfnrtu").find(text_[at_]) == std::string::npos)
                    return false;
            }
            ++at_;
        }
        return Take('"');
    }
    bool Value() {
        Space();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '"') return String();
        if (c == '[' || c == '{') {
            const char close = c == '[' ? ']' : '}';
            ++at_;
            if (Take(close)) return true;
            do {
                if (close == '}' && !(String() && Take(':'))) return false;
                if (!Value()) return false;
            } while (Take(','));
            return Take(close);
        }
        for (const char* word : {"null", "true", "false"}) {
            if (text_.compare(at_, std::strlen(word), word) == 0) {
                at_ += std::strlen(word);
                return true;
            }
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && std::string("+-.eE0123456789").find(text_[at_]) != std::string::npos) ++at_;
        return at_ > start;
    }
    const std::string& text_;
    std::size_t at_ = 0;
};

TEST_F(CliTest, RenderIntoAFolderWritesOneFilePerModule) {
    ShortSong().Write(Path("a.mod"));
    ModWriter longer = ShortSong();
    longer.SetOrders({0, 0, 0, 0});
    longer.Write(Path("b.mod"));
    ASSERT_EQ(Run({"--render", Path("out") + "/", "--format", "flac", "--rate", "8000", "a.mod", "b.mod"}), 0) << err_;
    std::vector<sf_count_t> frames;
    for (const char* name : {"out/a.flac", "out/b.flac"}) {
        SF_INFO info{};
        SNDFILE* file = sf_open(Path(name).c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << name << ": " << err_;
        sf_close(file);
        EXPECT_EQ(info.samplerate, 8000);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
        frames.push_back(info.frames);
        EXPECT_NE(err_.find(std::string("wrote ") + Path(name) + ": "), std::string::npos) << err_;
    }
    // Four positions against two: about twice as long.
    EXPECT_GT(frames[1], frames[0] * 3 / 2);
    // A name with %n.
    ASSERT_EQ(Run({"--render", Path("%n-song.wav"), "a.mod"}), 0) << err_;
    EXPECT_TRUE(fs::is_regular_file(Path("a-song.wav")));
}

TEST_F(CliTest, InfoSaysWhatEachModuleHoldsAndPlaysNothing) {
    ModWriter song = ShortSong();
    song.SetCell(0, 1, 0, Cell{1, kPeriodC2, 0xA, 0x01}).SetCell(0, 2, 1, Cell{0, 0, 0xE, 0x62});
    std::vector<std::uint8_t> bytes = song.Bytes();
    const std::string name = "say \"hi\" \\ \x82";  // a quote, a backslash and a code page 437 e-acute
    std::copy(name.begin(), name.end(), bytes.begin() + 20);
    WriteBytes(dir_ / "odd.mod", bytes);
    WriteBytes(dir_ / "empty.mod", {});
    ASSERT_EQ(Run({"--info", "odd.mod"}), 0) << err_;
    EXPECT_NE(out_.find("odd.mod\n  title      \"player test\"\n  length     0:"), std::string::npos) << out_;
    EXPECT_NE(out_.find("  positions  2 (1 pattern)\n  samples    1 of 31\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find("say \"hi\" \\ \xC3\xA9"), std::string::npos) << out_;
    EXPECT_NE(out_.find("  effects    A volume slide, E6 pattern loop\n"), std::string::npos) << out_;
    // Nothing played: no summary, no exit screen.
    EXPECT_EQ(out_.find("Korvan II"), std::string::npos);
    EXPECT_EQ(err_.find("played"), std::string::npos) << err_;

    // Two modules, one of them no module at all: a block each, exit code 1.
    EXPECT_EQ(Run({"--info", "--json", "odd.mod", "empty.mod"}), 1);
    EXPECT_TRUE(JsonCheck(out_).Valid()) << out_;
    EXPECT_NE(out_.find("\"name\": \"say \\\"hi\\\" \\\\ \xC3\xA9\""), std::string::npos) << out_;
    EXPECT_NE(out_.find("{\"file\": \"empty.mod\", \"error\": \""), std::string::npos) << out_;
    EXPECT_NE(out_.find("{\"code\": \"E6\", \"name\": \"pattern loop\", \"cells\": 1}"), std::string::npos) << out_;
    // The length is the one a headless run of it plays.
    ASSERT_EQ(Run({"--info", "--json", "odd.mod"}), 0);
    const std::size_t at = out_.find("\"seconds\": ");
    ASSERT_NE(at, std::string::npos) << out_;
    const double seconds = std::stod(out_.substr(at + 11));
    ASSERT_EQ(Run({"odd.mod"}), 0);
    EXPECT_NE(err_.find(host::PlayingTime(seconds)), std::string::npos) << seconds << " " << err_;
}

TEST_F(CliTest, ANameWithoutExtensionThatExistsSaysTheFullStopPlaysIt) {
    ShortSong().Write(Path("noext"));
    EXPECT_EQ(Run({"noext"}), 1);
    EXPECT_NE(err_.find("noext is there: \"noext.\" plays it"), std::string::npos) << err_;
    EXPECT_EQ(Run({"noext."}), 0) << err_;
    EXPECT_NE(err_.find("played noext."), std::string::npos) << err_;
}

}  // namespace
