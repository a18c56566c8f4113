/*
 * Runs whole command lines through the parser and checks the options, the playlist and the exit
 * code that come out. Most tests go through Parse, which builds an argv from words and swallows
 * the printed text; the help tests read that text instead. Each file argument becomes one run with
 * its own DOS command tail, and a file in another folder also brings its own drive C directory. A
 * result without options means the program should end with the given exit code: 2 for a usage
 * error, 0 for help or version.
 */
#include "host/run/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/run/program.h"
#include "tests/support/scratch_directory.h"

namespace host {
namespace {

ProgramInfo TestProgram() {
    ProgramInfo program;
    program.name = "korvan2";
    program.version = "1.0.0";
    program.summary = "test";
    program.playsModules = true;
    return program;
}

// Parses a command line given as words (the program name first).
ParseResult Parse(std::vector<std::string> words) {
    // The pointers lead into the strings of words, so words must not grow or change while argv is
    // in use. It is a by-value parameter, which gives the parser writable text as main would.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // Closes the array as C does for main; the count passed below leaves it out.
    argv.push_back(nullptr);
    // Help and error messages would clutter the test log. GoogleTest allows one capture per stream
    // at a time, so each must be fetched again before the next Parse.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ParseResult result = ParseCommandLine(TestProgram(), int(words.size()), argv.data());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return result;
}

// A blank stands before each word, the first included, so an empty word still gives a single blank
// while no words give an empty tail.
TEST(CommandTail, IsBuiltAsDosBuildsIt) {
    EXPECT_EQ(BuildCommandTail({}), "");
    EXPECT_EQ(BuildCommandTail({"song.mod"}), " song.mod");
    EXPECT_EQ(BuildCommandTail({"a", "b", "c"}), " a b c");
    EXPECT_EQ(BuildCommandTail({""}), " ");
}

// Reduces the playlist to its tails, in run order, so that one comparison checks both their number
// and their text.
std::vector<std::string> Tails(const HostOptions& options) {
    std::vector<std::string> tails;
    for (const RunItem& item : options.playlist) tails.push_back(item.commandTail);
    return tails;
}

struct ArgumentCase {
    const char* name;
    std::vector<std::string> words;  // after the program name
    std::vector<std::string> tails;  // one per run
};
// Shows the case name in failure messages instead of a byte dump.
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class ArgumentRules : public testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentRules, EachArgumentIsOneRun) {
    std::vector<std::string> words = GetParam().words;
    words.insert(words.begin(), "korvan2");
    const ParseResult r = Parse(words);
    // Has to stop the test on failure, since the next lines dereference the options.
    ASSERT_TRUE(r.options);
    EXPECT_EQ(Tails(*r.options), GetParam().tails);
    // The first run's tail is the one the options carry.
    EXPECT_EQ(r.options->commandTail, GetParam().tails.front());
}

// The value after --until is not mistaken for a name. Text after --tail is used unchanged, without
// the leading blank that a normal argument gets, and after -- even --headless counts as a file
// name.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ArgumentRules,
    testing::Values(
        ArgumentCase{"NoArgumentIsOneEmptyTail", {}, {""}},
        ArgumentCase{"GlobOfThreeFiles", {"a.mod", "b.mod", "c.mod"}, {" a.mod", " b.mod", " c.mod"}},
        ArgumentCase{
            "OptionsAfterAndBetweenNames", {"a.mod", "--headless", "b.mod", "--until", "9"}, {" a.mod", " b.mod"}},
        ArgumentCase{"NameWithBlanksStaysOne", {"my song.mod"}, {" my song.mod"}},
        ArgumentCase{"TailIsPassedRaw", {"--tail", "  two  blanks"}, {"  two  blanks"}},
        ArgumentCase{"TailOfBlanksOnly", {"--tail", " "}, {" "}}, ArgumentCase{"TailEmpty", {"--tail", ""}, {""}},
        ArgumentCase{"DoubleDashMakesOptionsNames", {"--once", "--", "--headless", "x"}, {" --headless", " x"}}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, OptionsStandAnywhere) {
    // The module name comes first and options follow it, with --capture given twice: its values
    // add up in the order typed, while --until and --wav hold one value each.
    const ParseResult r = Parse({"korvan2", "song.mod", "--headless", "--until", "3.5", "--capture", "1:a.png",
                                 "--capture", "2:b.txt", "--wav", "o.wav"});
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->frontEnd, FrontEndKind::Headless);
    EXPECT_EQ(r.options->until, pc::SecondsToTicks(3.5));
    ASSERT_EQ(r.options->captures.size(), 2u);
    // One second is kPitHz ticks, so the time typed before the colon arrives already converted.
    EXPECT_EQ(r.options->captures[0].time, pc::kPitHz);
    EXPECT_EQ(r.options->captures[1].file, "b.txt");
    EXPECT_EQ(r.options->wav, std::filesystem::path("o.wav"));
    EXPECT_EQ(r.options->commandTail, " song.mod");
    const ParseResult dashed = Parse({"korvan2", "--once", "--", "--headless"});
    ASSERT_TRUE(dashed.options);
    EXPECT_TRUE(dashed.options->once);
    // The word after -- must not switch the front end, so it stays at its default.
    EXPECT_EQ(dashed.options->frontEnd, FrontEndKind::Default);
}

TEST(CommandLine, RenderOptions) {
    // The extension is recognised in capitals too, and the path keeps the spelling typed.
    const ParseResult r = Parse({"korvan2", "--render", "out.FLAC", "--rate", "44100", "--loop", "2", "--quiet", "s"});
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->render, std::filesystem::path("out.FLAC"));
    EXPECT_EQ(r.options->rate, 44100);
    EXPECT_EQ(r.options->loops, 2);
    EXPECT_TRUE(r.options->quiet);
    // A lone dash is accepted although it has no extension to choose a format by. This line also
    // shows the defaults for rate and loops.
    const ParseResult plain = Parse({"korvan2", "--render", "-", "s"});
    ASSERT_TRUE(plain.options);
    EXPECT_EQ(plain.options->rate, 48000);
    // Zero means that --loop was not given; typing --loop 0 is refused, as the usage errors below
    // show.
    EXPECT_EQ(plain.options->loops, 0);
}

TEST(CommandLine, AFileOutsideTheCurrentDirectoryMovesDriveC) {
    namespace fs = std::filesystem;
    const korvan_test::ScratchDirectory scratch("korvan-options");
    // A reference into scratch, which must stay alive as long as dir is used.
    const fs::path& dir = scratch.Path();
    { std::ofstream(dir / "Song.mod") << "x"; }
    const std::string absolute = (dir / "Song.mod").string();

    const ParseResult moved = Parse({"korvan2", absolute});
    ASSERT_TRUE(moved.options);
    // The program sees only the bare file name, and the folder becomes the directory behind drive
    // C.
    EXPECT_EQ(moved.options->commandTail, " Song.mod");
    EXPECT_EQ(moved.options->machine.dosDirectory, dir);

    // Each run on its own: the file elsewhere moves its run's drive only.
    const ParseResult two = Parse({"korvan2", absolute, "extra"});
    ASSERT_TRUE(two.options);
    ASSERT_EQ(two.options->playlist.size(), 2u);
    EXPECT_EQ(two.options->playlist[0].commandTail, " Song.mod");
    EXPECT_EQ(two.options->playlist[0].dosDirectory, dir);
    EXPECT_EQ(two.options->playlist[1].commandTail, " extra");
    // An empty directory here means that this run keeps the machine's own drive.
    EXPECT_FALSE(two.options->playlist[1].dosDirectory);

    // With --dir, or for a file that does not exist, the words stay as typed.
    const ParseResult kept = Parse({"korvan2", "--dir", dir.string(), absolute});
    ASSERT_TRUE(kept.options);
    EXPECT_EQ(kept.options->commandTail, " " + absolute);
    const ParseResult missing = Parse({"korvan2", (dir / "none.mod").string()});
    ASSERT_TRUE(missing.options);
    EXPECT_EQ(missing.options->commandTail, " " + (dir / "none.mod").string());
}

TEST(CommandLine, MachineOptions) {
    // Port numbers are read as hexadecimal, with or without a trailing h: 240h gives 0x240 and 378
    // gives 0x378. The order of the LPT list is kept.
    const ParseResult r = Parse({"korvan2", "--sb", "240h", "--lpt", "378,278", "--adapter", "mono"});
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->machine.soundBlasterBase, std::optional<std::uint16_t>(0x240));
    EXPECT_EQ(r.options->machine.lptBases, (std::vector<std::uint16_t>{0x378, 0x278}));
    EXPECT_EQ(r.options->machine.adapter, pc::Adapter::Mono);
    // "none" removes the device, leaving no base address and no ports, rather than falling back to
    // a default.
    const ParseResult none = Parse({"korvan2", "--sb", "none", "--lpt", "none"});
    ASSERT_TRUE(none.options);
    EXPECT_FALSE(none.options->machine.soundBlasterBase.has_value());
    EXPECT_TRUE(none.options->machine.lptBases.empty());
    const ParseResult plain = Parse({"korvan2", "--sb", "220"});
    ASSERT_TRUE(plain.options);
    EXPECT_EQ(plain.options->machine.soundBlasterBase, std::optional<std::uint16_t>(0x220));
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
    // Each row needs at least two words after the program name, because the failure message below
    // reads words[2].
    const std::vector<std::vector<std::string>> bad = {
        {"korvan2", "--until", "soon"},
        {"korvan2", "--keys", "1:bogus"},
        {"korvan2", "--capture", "1:a.bmp"},
        {"korvan2", "--capture", "later:a.png"},
        {"korvan2", "--sb", "300"},
        {"korvan2", "--sb", "22x"},
        {"korvan2", "--lpt", "378,zz"},
        {"korvan2", "--adapter", "cga"},
        {"korvan2", "--dir", "/no/such/dir"},
        {"korvan2", "--bogus", "x"},
        {"korvan2", "--headless", "--window"},
        {"korvan2", "--scale", "0"},
        {"korvan2", "--render", "x.mp3"},
        {"korvan2", "--rate", "100"},
        {"korvan2", "--loop", "0"},
        {"korvan2", "--volume", "-5"},
        {"korvan2", "--tail", " a", "b.mod"},
        {"korvan2", "--wav", "w.wav", "a.mod", "b.mod"},
        // Outputs into a folder that does not exist: refused before any run.
        {"korvan2", "--wav", "/no/such/dir/x.wav", "s"},
        {"korvan2", "--capture", "1:/no/such/dir/x.png", "s"},
        {"korvan2", "--render", "/no/such/dir/x.flac", "s"},
        {"korvan2", "--trace-rows", "/no/such/dir/rows.txt", "s"},
    };
    for (const auto& words : bad) {
        const ParseResult r = Parse(words);
        EXPECT_FALSE(r.options) << words[1] << " " << words[2];
        // The code is checked as well as the missing options, since help also returns no options
        // but exits with 0.
        EXPECT_EQ(r.exitCode, 2) << words[1];
    }
}

TEST(CommandLine, HelpAndVersionExitWithZero) {
    for (const char* flag : {"--help", "--version", "-h"}) {
        const ParseResult r = Parse({"korvan2", flag});
        EXPECT_FALSE(r.options);
        EXPECT_EQ(r.exitCode, 0);
    }
}

// A program's manual-page sections come before and after the option list.
TEST(CommandLine, HelpPrintsTheManualAroundTheOptions) {
    ProgramInfo program = TestProgram();
    program.manual = "NAME\n    test - a test\n\nOPTIONS\n";
    program.manualEnd = "\nEXIT STATUS\n    0 always\n";
    // Calls the parser directly, because Parse throws the printed text away and uses its own
    // program description. The array holds writable strings for argv to point into.
    std::string words[] = {"test", "--help"};
    char* argv[] = {words[0].data(), words[1].data(), nullptr};
    testing::internal::CaptureStdout();
    const ParseResult r = ParseCommandLine(program, 2, argv);
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the help begins with the manual.
    EXPECT_EQ(help.rfind(program.manual, 0), 0u) << help;
    const std::size_t dir = help.find("--dir");
    ASSERT_NE(dir, std::string::npos);
    EXPECT_GT(dir, program.manual.size());
    // Guards the substr below: if the help were shorter than the ending, the subtraction would
    // wrap around.
    ASSERT_GE(help.size(), program.manualEnd.size());
    EXPECT_EQ(help.substr(help.size() - program.manualEnd.size()), program.manualEnd);
}

TEST(CommandLine, TheOptionsSayWhetherDirNamedDriveC) {
    // Uses a folder that exists, as --dir refuses one that does not.
    const ParseResult given = Parse({"korvan2", "--dir", std::filesystem::temp_directory_path().string()});
    ASSERT_TRUE(given.options);
    EXPECT_TRUE(given.options->dirGiven);
    const ParseResult notGiven = Parse({"korvan2", "song.mod"});
    ASSERT_TRUE(notGiven.options);
    EXPECT_FALSE(notGiven.options->dirGiven);
}

TEST(CommandLine, HelpNamesTheModulesGroupsOptionsAndEndsWithExamples) {
    ProgramInfo player = TestProgram();
    player.playsModules = true;
    const std::string help = HelpText(player);
    EXPECT_NE(help.find("Usage: korvan2 [OPTIONS] [MODULE...]"), std::string::npos) << help;
    // Each search starts where the last section was found, so the headings must appear in this
    // order, not merely somewhere.
    std::size_t at = 0;
    for (const char* section :
         {"Front ends", "Recording and rendering", "Machine", "Player", "Host keys", "Examples:"}) {
        const std::size_t found = help.find(section, at);
        EXPECT_NE(found, std::string::npos) << section;
        // On a miss the position stays put, so one missing heading does not make the later ones
        // fail too.
        at = found == std::string::npos ? at : found;
    }
    EXPECT_NE(help.rfind("korvan2 --render song.flac song.mod"), std::string::npos);
    // If "Exit code" were missing, its position would be npos, the largest value, and the check
    // would fail as well.
    EXPECT_GT(help.rfind("Examples:"), help.rfind("Exit code"));
    // No parser noise.
    for (const char* noise : {":INT", ":TEXT", "TEXT ...", "Excludes", "[1 - 16]"})
        EXPECT_EQ(help.find(noise), std::string::npos) << noise;
}

}  // namespace
}  // namespace host
