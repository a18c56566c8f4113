// Every module of the installed corpus plays exactly as its checked-in
// golden trace says, tick by tick. A difference is either a fault or an
// intended change: then write the traces anew (cmake --build build --target
// golden-traces) and name the change in the commit.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/engine/engine_fixture.h"
#include "tests/golden/golden_files.h"
#include "tests/golden/golden_trace.h"
#include "tests/golden/own_modules.h"
#include "tests/support/scratch_directory.h"

#include <algorithm>

namespace korvan_test {
namespace {

class GoldenTraceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTraceTest, PlaysAsTheGoldenTraceSays) {
    const std::string expected = ReadGolden(GetParam(), ".trace");
    ASSERT_FALSE(expected.empty()) << MissingGolden(GetParam(), ".trace");
    const std::string actual = TraceModule(kModuleDirectory / GetParam());
    EXPECT_TRUE(actual == expected) << GetParam() << ": " << FirstDifference(expected, actual) << kRegenerate;
}

INSTANTIATE_TEST_SUITE_P(Corpus, GoldenTraceTest, ::testing::ValuesIn(InstalledModules()), ModuleCaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenTraceTest);

// Our own modules, which need no corpus: the tick-by-tick trace of the
// first pass and a minute of sound through the timer interrupt.
class OwnGoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(OwnGoldenTest, PlaysAsItsGoldenFilesSay) {
    ScratchDirectory scratch("korvan-golden");
    const std::filesystem::path module = WriteOwnModule(scratch.Path(), GetParam());
    const std::string name = "own/" + GetParam();
    for (const auto& [extension, actual] :
         {std::pair{".trace", TraceModule(module)}, std::pair{".sound", SoundOfModule(module)}}) {
        const std::string expected = ReadGolden(name, extension);
        ASSERT_FALSE(expected.empty()) << MissingGolden(name, extension);
        EXPECT_TRUE(actual == expected) << name << extension << ": " << FirstDifference(expected, actual)
                                        << kRegenerate;
    }
}

INSTANTIATE_TEST_SUITE_P(Own, OwnGoldenTest, ::testing::ValuesIn(OwnModuleNames()), ModuleCaseName);

TEST(OwnModules, TheDemoSongIsAmongThem) {
    const std::vector<std::string> names = OwnModuleNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "korvan2-demo.mod"), names.end());
    EXPECT_GE(names.size(), 3u);
}

// The first tick names every field, later ticks only what changed, and a
// row tick reports what the tick before it left.
TEST(GoldenTraceFormat, FirstTickHasEveryFieldAndRowTicksFollowTheTrace) {
    const std::string trace =
        "# a\n"
        "# b\n"
        "0 0 1 0P0 0V0 0S0 1P0 1V0 1S0 2P0 2V0 2S0 3P0 3V0 3S0\n"
        "0 1 0 3P678 3V63 3S109\n"
        "0 1 1\n"
        "0 2 0\n"
        "5 0 1\n"
        "5 0 0 0V12\n"
        "end: the song halts after 6 ticks\n";
    const std::vector<std::pair<int, int>> rows = RowTicksOfTrace(trace);
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {5, 0}};
    EXPECT_EQ(rows, expected);

    const std::vector<std::string> names = InstalledModules();
    if (names.empty()) GTEST_SKIP() << "no module corpus in " << kModuleDirectory;
    const std::string real = TraceModule(kModuleDirectory / names.front());
    EXPECT_EQ(real.substr(0, real.find('\n')), "# golden trace of " + names.front());
    const std::size_t firstTick = real.find('\n', real.find('\n') + 1) + 1;
    std::istringstream first(real.substr(firstTick, real.find('\n', firstTick) - firstTick));
    std::vector<std::string> words;
    for (std::string word; first >> word;) words.push_back(word);
    ASSERT_EQ(words.size(), 3u + 12u);
    EXPECT_EQ(words[3].substr(0, 2), "0P");
    EXPECT_EQ(words[14].substr(0, 2), "3S");
}

}  // namespace
}  // namespace korvan_test
