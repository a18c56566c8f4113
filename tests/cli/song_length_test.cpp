// The length the window and the terminal show: one pass of the song played
// unseen on a machine of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/run/options.h"
#include "host/run/song_info.h"
#include "host/run/song_length.h"
#include "player/program.h"
#include "player/program_image.h"
#include "tests/player/mod_writer.h"
#include "tests/support/scratch_directory.h"

namespace {

host::ProgramInfo Player() {
    host::ProgramInfo info;
    info.name = "korvan2";
    info.playsModules = true;
    info.image = [] { return player::BuildProgramImage(); };
    info.entry = [](pc::Machine& machine, const pc::LoadedProgram& loaded) { player::RunKorvan2(machine, loaded); };
    return info;
}

host::HostOptions OptionsFor(const std::filesystem::path& dir, const std::string& tail) {
    host::HostOptions options;
    options.machine.dosDirectory = dir;
    options.commandTail = tail;
    return options;
}

TEST(SongLength, IsOnePassAsItPlays) {
    const korvan_test::ScratchDirectory scratch("korvan-length");
    player_test::ModWriter song;
    // Two positions of 64 rows at speed 6 and 125 BPM: 128 x 6 ticks of 20 ms.
    song.LoopWhole().SetCell(0, 0, 0, player_test::Cell{1, 428}).SetOrders({0, 0});
    song.Write((scratch.Path() / "song.mod").string());
    const double length = host::MeasureSongLength(Player(), OptionsFor(scratch.Path(), " song.mod"), "KORVAN2");
    EXPECT_NEAR(length, 128 * 6 * 0.02, 0.2);
    // Exactly what a headless run of the song says it played.
    std::vector<std::string> words = {"korvan2", "--headless", "--dir", scratch.Path().string(), "song.mod"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(host::RunProgram(Player(), int(words.size()), argv.data()), 0);
    testing::internal::GetCapturedStdout();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(host::PlayingTime(length) + ", 1 pass"), std::string::npos)
        << said << host::PlayingTime(length);
}

TEST(SongLength, IsZeroWhenTheSongNeverStartsOrNeverEnds) {
    const korvan_test::ScratchDirectory scratch("korvan-length");
    EXPECT_EQ(host::MeasureSongLength(Player(), OptionsFor(scratch.Path(), " missing.mod"), "KORVAN2"), 0.0);
    player_test::ModWriter song;
    song.LoopWhole().SetCell(0, 0, 0, player_test::Cell{1, 428}).SetOrders({0, 0});
    song.Write((scratch.Path() / "song.mod").string());
    // A limit shorter than the pass.
    EXPECT_EQ(host::MeasureSongLength(Player(), OptionsFor(scratch.Path(), " song.mod"), "KORVAN2", 5.0), 0.0);
}

}  // namespace
