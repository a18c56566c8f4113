// The player with a list of modules, as a person runs it: in the window
// (under Xvfb) and in a terminal (a pty through script(1)) each module plays
// one pass and the next starts; headless, --repeat goes round again,
// --shuffle changes the order, --start begins a WAV at that second of the song.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// A module the player plays in a moment: one position of four rows at
// speed 1, one sample.
std::vector<std::uint8_t> ShortModule(const std::string& title, int rows = 4) {
    korvan_test::ModuleBuilder module;
    module.Title(title);
    korvan_test::SampleDef sample;
    sample.length = 200;
    module.Sample(1, sample);
    module.Orders({0}, 1);
    module.Cell(0, 0, 0, {1, 428, 0xF, 1});
    if (rows < 64) module.Cell(0, rows - 1, 0, {0, 0, 0xD, 0});
    return module.Build();
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names of the "played" lines on stderr, in order.
std::vector<std::string> Played(const std::string& said) {
    std::vector<std::string> names;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        const std::string mark = "korvan2: played ";
        if (line.rfind(mark, 0) != 0) continue;
        names.push_back(line.substr(mark.size(), line.find(' ', mark.size()) - mark.size()));
    }
    return names;
}

class PlayerList : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"one", "two", "three"}) {
            const std::vector<std::uint8_t> bytes = ShortModule(name);
            std::ofstream(dir_ / (std::string(name) + ".mod"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    // Runs `arguments` with korvan2 in the scratch folder; the exit code.
    // A run that hangs fails here (124) instead of taking the whole test's time.
    int Run(const std::string& arguments) { return Shell("timeout 60 '" KORVAN2 "' " + arguments); }
    // Runs a shell command there, its output into screen.txt and said.txt.
    int Shell(const std::string& command) {
        const std::string line = "cd '" + dir_.string() + "' && { " + command + "; } > screen.txt 2> said.txt";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Said() const { return ReadText(dir_ / "said.txt"); }

    korvan_test::ScratchDirectory scratch_{"frontends-list"};
    const fs::path dir_ = scratch_.Path();
};

// A run with --until is scripted: its exit screen does not wait for a key.
// Without the list moving on, the first module would loop to the limit.
TEST_F(PlayerList, MovesOnInTheWindow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under Xvfb (tests/frontends/run_xvfb.sh)";
    EXPECT_EQ(Run("--window --until 30 one.mod two.mod three.mod"), 0) << Said();
    EXPECT_EQ(Said().find("time limit"), std::string::npos) << Said();
    EXPECT_NE(ReadText(dir_ / "screen.txt").find("Korvan II"), std::string::npos);
}

// A file that cannot be a module is refused before any machine runs; in the
// window its reason stays on screen until a key (here the run is stopped
// while it waits), but a scripted run does not wait.
TEST_F(PlayerList, ARefusedModuleKeepsItsReasonInTheWindow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under Xvfb (tests/frontends/run_xvfb.sh)";
    std::ofstream(dir_ / "empty.mod").close();
    EXPECT_EQ(Shell("SDL_AUDIODRIVER=dummy timeout 3 '" KORVAN2 "' --window empty.mod"), 124) << Said();
    EXPECT_NE(Said().find("empty.mod: is empty"), std::string::npos) << Said();
    EXPECT_EQ(Run("--window --until 30 empty.mod"), 1) << Said();
}

TEST_F(PlayerList, MovesOnInATerminal) {
    const std::string inner = "COLUMNS=80 LINES=25 TERM=xterm SDL_AUDIODRIVER=dummy '" KORVAN2
                              "' --terminal --until 30 one.mod two.mod three.mod; echo exit=$?";
    EXPECT_EQ(Shell("timeout 60 script -qec \"" + inner + "\" /dev/null"), 0);
    const std::string screen = ReadText(dir_ / "screen.txt");
    EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen.substr(screen.size() > 400 ? screen.size() - 400 : 0);
}

TEST_F(PlayerList, RepeatGoesRoundAgainAndShuffleChangesTheOrder) {
    // Headless, each module plays its pass; --repeat would go on for ever,
    // so the run is stopped after a few rounds.
    Shell("'" KORVAN2 "' --headless --repeat one.mod two.mod & pid=$!; sleep 3; kill $pid; wait $pid");
    const std::vector<std::string> played = Played(Said());
    ASSERT_GE(played.size(), 4u) << Said();
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(played[i], i % 2 == 0 ? "one.mod" : "two.mod") << i;

    bool reordered = false;
    for (int round = 0; round < 12 && !reordered; ++round) {
        ASSERT_EQ(Run("--headless --shuffle one.mod two.mod three.mod"), 0) << Said();
        std::vector<std::string> order = Played(Said());
        ASSERT_EQ(order.size(), 3u) << Said();
        reordered = order != std::vector<std::string>{"one.mod", "two.mod", "three.mod"};
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, (std::vector<std::string>{"one.mod", "three.mod", "two.mod"}));
    }
    EXPECT_TRUE(reordered);
}

TEST_F(PlayerList, StartBeginsTheWavAtThatSecondOfTheSong) {
    // A whole pattern at speed 1 is 1.28 s of song.
    const std::vector<std::uint8_t> bytes = ShortModule("long", 64);
    std::ofstream(dir_ / "long.mod", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_EQ(Run("--headless --wav full.wav long.mod"), 0) << Said();
    ASSERT_EQ(Run("--headless --start 0.5 --wav part.wav long.mod"), 0) << Said();
    const std::string full = ReadText(dir_ / "full.wav").substr(44);
    const std::string part = ReadText(dir_ / "part.wav").substr(44);
    ASSERT_GT(part.size(), 1000u);
    ASSERT_LT(part.size(), full.size());
    // The same bytes as the whole run's from half a second of song on (the
    // sound before the first row is the whole run's too).
    EXPECT_EQ(full.substr(full.size() - part.size()), part);
    const double seconds = double(full.size() - part.size()) / 12219.0;
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, 0.8);
    EXPECT_EQ(Run("--headless --start 1:00 long.mod"), 2);
    EXPECT_NE(Said().find("--start"), std::string::npos) << Said();
}

}  // namespace
