// --render with a folder or a name with %n: one file per module, its format
// from --format or the name; what is refused before anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/run/options.h"
#include "host/run/program.h"
#include "tests/support/scratch_directory.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Runs ParseCommandLine as a program's main would, and hands back what it wrote to standard error
// in `said`, replacing the text of an earlier call. `words` is taken by value because the program
// name is added to it and argv points into its strings.
ParseResult Parse(std::vector<std::string> words, std::string& said) {
    ProgramInfo program;
    program.name = "korvan2";
    program.version = "test";
    program.summary = "test";
    program.playsModules = true;
    // The name goes in before argv is built: inserting later could move the strings and leave the
    // pointers dangling. It also makes words.size() the right argc, which does not count the
    // closing null pointer.
    words.insert(words.begin(), "korvan2");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    ParseResult result = ParseCommandLine(program, int(words.size()), argv.data());
    said = testing::internal::GetCapturedStderr();
    return result;
}

// One accepted command line and the files it must lead to. The number of `files` is also the
// expected length of the playlist, so a command line without a module still lists one entry,
// demo.wav.
struct RenderCase {
    const char* name;
    std::vector<std::string> words;  // OUT stands for the scratch folder
    std::vector<std::string> files;  // each run's render, relative to it
    SoundFormat format;
};
void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }

class RenderFiles : public testing::TestWithParam<RenderCase> {
protected:
    // A parameterized test gets a new fixture for each case, so no case sees a folder or file left
    // by another.
    korvan_test::ScratchDirectory scratch_{"korvan-render-files"};
};

TEST_P(RenderFiles, OneFilePerModule) {
    std::vector<std::string> words = GetParam().words;
    const std::string out = scratch_.Path().string();
    for (std::string& word : words) {
        // Only the first OUT in a word is replaced, which is enough for the table: "OUT/%n.ogg"
        // becomes the scratch path followed by "/%n.ogg".
        if (const auto at = word.find("OUT"); at != std::string::npos) word.replace(at, 3, out);
    }
    std::string said;
    const ParseResult r = Parse(words, said);
    // These are ASSERTs because the lines below dereference the options and index the playlist;
    // going on after a failure would read what is not there.
    ASSERT_TRUE(r.options) << said;
    ASSERT_EQ(r.options->playlist.size(), GetParam().files.size());
    for (std::size_t i = 0; i < GetParam().files.size(); ++i) {
        ASSERT_TRUE(r.options->playlist[i].render) << i;
        EXPECT_EQ(*r.options->playlist[i].render, fs::path(out) / GetParam().files[i]) << i;
    }
    // The first run's file is the one the options carry, as its tail is.
    EXPECT_EQ(*r.options->render, fs::path(out) / GetParam().files.front());
    // The format is checked apart from the names, since it can come from --format, from the
    // extension or, for a bare folder, from the default of WAV.
    EXPECT_EQ(r.options->renderFormat, GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, RenderFiles,
    testing::Values(
        RenderCase{"FolderGivesWavsNamedAfterTheModules",
                   {"--render", "OUT/", "a.mod", "dir/b.MOD"},
                   {"a.wav", "b.wav"},
                   SoundFormat::Wav},
        RenderCase{"FolderWithoutSlash", {"--render", "OUT", "a.mod", "b.mod"}, {"a.wav", "b.wav"}, SoundFormat::Wav},
        RenderCase{"FolderWithFormat",
                   {"--render", "OUT/", "--format", "flac", "a.mod", "b.mod"},
                   {"a.flac", "b.flac"},
                   SoundFormat::Flac},
        RenderCase{"NameWithItsExtension",
                   {"--render", "OUT/%n.ogg", "a.mod", "b.mod"},
                   {"a.ogg", "b.ogg"},
                   SoundFormat::OggVorbis},
        RenderCase{"NameWithoutExtensionTakesTheFormats",
                   {"--render", "OUT/song-%n", "--format", "flac", "a.mod"},
                   {"song-a.flac"},
                   SoundFormat::Flac},
        RenderCase{"NameUsedTwice", {"--render", "OUT/%n-%n.wav", "x.mod"}, {"x-x.wav"}, SoundFormat::Wav},
        RenderCase{"DemoIsDemo", {"--render", "OUT/"}, {"demo.wav"}, SoundFormat::Wav}),
    [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

// TEST does not use the fixture of the same name, so this test makes its own scratch folder.
// Parsing alone creates the output folder; no program is run here.
TEST(RenderFiles, AFolderEndingInASlashIsMadeWhenItsParentExists) {
    korvan_test::ScratchDirectory scratch("korvan-render-folder");
    std::string said;
    const ParseResult r = Parse({"--render", (scratch.Path() / "new").string() + "/", "a.mod", "b.mod"}, said);
    ASSERT_TRUE(r.options) << said;
    EXPECT_TRUE(fs::is_directory(scratch.Path() / "new"));
    // Only the last level is made. Here "no" is missing as well, so the command line is refused
    // instead of a whole path being created from what may be a typing error.
    const ParseResult deeper = Parse({"--render", (scratch.Path() / "no" / "new").string() + "/", "a.mod"}, said);
    EXPECT_FALSE(deeper.options);
    EXPECT_NE(said.find("does not exist"), std::string::npos) << said;
}

// One refused command line. `line` is a part of the message, not the whole of it, so the wording
// around it may change without breaking the case.
struct Refusal {
    const char* name;
    std::vector<std::string> words;
    const char* line;
};
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class RenderRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(RenderRefusals, ExitTwoWithALine) {
    std::string said;
    const ParseResult r = Parse(GetParam().words, said);
    // A refusal leaves the options empty and sets the exit code, so a caller must look at
    // `options` before it uses them.
    EXPECT_FALSE(r.options);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(said.find(GetParam().line), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, RenderRefusals,
    testing::Values(
        Refusal{"OneFileForTwoModules",
                {"--render", "x.wav", "a.mod", "b.mod"},
                "give --render a folder or a name with %n"},
        Refusal{"TwoModulesOneName", {"--render", "%n.wav", "a.mod", "sub/a.mod"}, "would both be a.wav"},
        Refusal{
            "FormatAgainstTheName", {"--render", "x.wav", "--format", "flac", "a.mod"}, "ask for different formats"},
        Refusal{"UnknownFormat", {"--render", "x", "--format", "mp3", "a.mod"}, "--format 'mp3': wav, flac or ogg"},
        Refusal{"NameWithoutFormat", {"--render", "x", "a.mod"}, "(or use --format)"},
        Refusal{"FormatWithoutRender", {"--format", "flac", "a.mod"}, "goes with --render"},
        Refusal{"StandardOutputIsAWav", {"--render", "-", "--format", "ogg", "a.mod"}, "streams a WAV"},
        Refusal{
            "RepeatRendersForEver", {"--render", "%n.wav", "--repeat", "a.mod", "b.mod"}, "--repeat plays for ever"},
        Refusal{"JsonWithoutInfo", {"--json", "a.mod"}, "--json goes with --info"},
        Refusal{"InfoOfNothing", {"--info"}, "--info: name the modules"},
        Refusal{"InfoPlaysNothing", {"--info", "--render", "x.wav", "a.mod"}, "--info plays nothing"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host
