// The recorder end to end: the real player, headless, records a small module
// built here; the file is read back with libavcodec and held against the
// run's own captures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "decoded_video.h"
#include "host/output/png_writer.h"
#include "host/output/recording.h"
#include "tests/player/mod_writer.h"

namespace record_test {
namespace {

namespace fs = std::filesystem;

constexpr int kFrameRate = 70;
constexpr int kSampleRate = 48000;

// A pass of 16 rows at speed 6 (1.92 s): two notes, then a break back to
// the start.
void WriteSong(const fs::path& file) {
    player_test::ModWriter writer(512);
    writer.LoopWhole();
    writer.SetCell(0, 0, 0, {1, 428, 0, 0});
    writer.SetCell(0, 4, 1, {1, 320, 0, 0});
    writer.SetCell(0, 8, 2, {1, 214, 0, 0});
    writer.SetCell(0, 15, 3, {0, 0, 0xD, 0});
    writer.Write(file);
}

struct PlayerRun {
    int exitCode = -1;
    std::string err;
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("record_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteSong(dir_ / "song.mod");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    // Runs the player in the test's folder; `prefix` goes before it (a
    // shell limit, say).
    PlayerRun Player(const std::string& arguments, const std::string& prefix = "") {
        const std::string command = "cd '" + dir_.string() + "' && " + prefix + " '" KORVAN2_PROGRAM "' --headless " +
                                    arguments + " >out.txt 2>err.txt";
        const int status = std::system(("sh -c \"" + command + "\"").c_str());
        PlayerRun run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.err = ReadAll(dir_ / "err.txt");
        return run;
    }
    fs::path dir_;
};

// The picture of frame `frame` is the one a capture at its last tick shows.
struct Still {
    int frame;
    const char* name;
};

TEST_F(RecordTest, LosslessFileHoldsTheCapturedPicturesTheRenderedSoundAndTheRunsLength) {
    // Player screen twice, and the text-mode exit screen (Esc at 1 s) as it
    // unfolds.
    const std::vector<Still> stills{{35, "a.png"}, {65, "b.png"}, {110, "c.png"}, {138, "d.png"}};
    std::string captures;
    for (const Still& still : stills) {
        const std::uint64_t lastTick = std::uint64_t(still.frame + 1) * 1193182 / kFrameRate - 1;
        char time[32];
        std::snprintf(time, sizeof time, "%.9f", double(lastTick) / 1193182.0);
        captures += std::string(" --capture ") + time + ":" + still.name;
    }
    const PlayerRun run = Player("--record show.mkv --render show.wav --until 2 --keys 1:esc" + captures + " song.mod");
    ASSERT_EQ(run.exitCode, 124) << run.err;
    EXPECT_NE(run.err.find("recorded show.mkv: 0:02.0, 140 frames of 1440x1080"), std::string::npos) << run.err;

    const DecodedVideo video = DecodeVideo(dir_ / "show.mkv", true);
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.videoCodec, "ffv1");
    EXPECT_EQ(video.audioCodec, "flac");
    // 2 s: 140 frames, 96000 samples; nothing more, nothing less.
    ASSERT_EQ(video.frames.size(), 140u);
    for (std::size_t i = 0; i < video.pts.size(); ++i) ASSERT_EQ(video.pts[i], std::int64_t(i));
    EXPECT_EQ(video.sound.size(), 96000u);

    for (const Still& still : stills) {
        std::string why;
        const host::RgbImage captured = host::ReadPng(dir_ / still.name, why);
        ASSERT_EQ(why, "") << still.name;
        const host::RgbImage& frame = video.frames[std::size_t(still.frame)];
        EXPECT_TRUE(ScaleBack(frame, captured.width, captured.height) == captured)
            << still.name << " differs from frame " << still.frame;
    }
    // The exit screen is text (720 x 400), the player screen graphics.
    std::string why;
    EXPECT_EQ(host::ReadPng(dir_ / "a.png", why).width, 320);
    EXPECT_EQ(host::ReadPng(dir_ / "d.png", why).width, 720);

    // The sound: what --render made of the same run (16-bit, 48000 Hz),
    // after the silence before the first byte.
    const std::string wav = ReadAll(dir_ / "show.wav");
    const std::size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    std::vector<float> expected;
    for (std::size_t at = data + 8; at + 1 < wav.size(); at += 2) {
        const auto sample = std::int16_t(std::uint8_t(wav[at]) | std::uint8_t(wav[at + 1]) << 8);
        expected.push_back(float(sample) / 32768.0f);
    }
    // The DAC starts at 80h (silence): both begin with zeros, the recording
    // with more of them, for the time before the first byte.
    auto firstSound = [](const std::vector<float>& samples) {
        std::size_t at = 0;
        while (at < samples.size() && std::abs(samples[at]) < 4.0f / 32768) ++at;
        return at;
    };
    const std::size_t expectedStart = firstSound(expected);
    const std::size_t recordedStart = firstSound(video.sound);
    ASSERT_LT(expectedStart, expected.size());
    ASSERT_LT(recordedStart, video.sound.size());
    // The recording's own silence is the player's start-up, before its
    // first byte (where the two are in step is the sync test's business).
    EXPECT_GT(recordedStart, expectedStart);
    // The edge found is only near the true one (a filter's faint start);
    // the alignment is the one that matches best.
    const std::ptrdiff_t estimate = std::ptrdiff_t(recordedStart) - std::ptrdiff_t(expectedStart);
    auto worstAt = [&](std::ptrdiff_t offset, std::size_t count) {
        double worst = 0;
        for (std::size_t i = expectedStart; i < std::min(expected.size(), expectedStart + count); ++i) {
            const std::ptrdiff_t j = std::ptrdiff_t(i) + offset;
            if (j < 0 || std::size_t(j) >= video.sound.size()) return 1e9;
            worst =
                std::max(worst, double(std::abs(std::clamp(expected[i], -1.0f, 1.0f) - video.sound[std::size_t(j)])));
        }
        return worst;
    };
    std::ptrdiff_t offset = estimate;
    for (std::ptrdiff_t candidate = estimate - 64; candidate <= estimate + 64; ++candidate)
        if (worstAt(candidate, 4000) < worstAt(offset, 4000)) offset = candidate;
    // The render ends where the DAC fell silent, the recording goes on with
    // the held value (the resampler's last few milliseconds differ), its
    // sound set later by the player's delay and faded at the end.
    constexpr std::size_t kFilterTail =
        2000 + (host::kShowSoundDelayMilliseconds + host::kEndFadeMilliseconds) * kSampleRate / 1000;
    const double best = worstAt(offset, expected.size() - expectedStart - kFilterTail);
    // Both are rounded to 16 bits, each by its own library.
    EXPECT_LT(best, 2.5 / 32768);
}

// Without --until or a scripted Esc a headless recording holds one pass of
// the song and the exit screen, the finished exit screen held at the end;
// the summary says what was made.
TEST_F(RecordTest, HeadlessRecordingHoldsOnePassAndTheFinishedExitScreen) {
    const PlayerRun run = Player("--record show.mkv --record-size 640x480 --capture 1.5:pass.png song.mod");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("recorded show.mkv: "), std::string::npos) << run.err;
    const DecodedVideo video = DecodeVideo(dir_ / "show.mkv", true);
    ASSERT_EQ(video.error, "");
    ASSERT_GT(video.frames.size(), std::size_t(host::kEndHoldFrames));
    // The pass takes 1.92 s, the exit screen about one more, the hold two.
    const double seconds = double(video.frames.size()) / kFrameRate;
    EXPECT_GT(seconds, 4.5);
    EXPECT_LT(seconds, 6.5);
    // Picture and sound end together.
    EXPECT_EQ(video.sound.size(), video.frames.size() * kSampleRate / kFrameRate);
    // The last frame is the exit screen, not the player screen of the
    // capture at 1.5 s, the start of frame 105: frame 104 ends there.
    std::string why;
    const host::RgbImage pass = host::ReadPng(dir_ / "pass.png", why);
    ASSERT_EQ(why, "");
    EXPECT_TRUE(ScaleBack(video.frames[104], 320, 200) == pass);
    EXPECT_FALSE(ScaleBack(video.frames.back(), 320, 200) == pass);
    // The finished exit screen: the same picture for the hold and the frame
    // before it.
    const std::size_t held = video.frames.size() - 1 - std::size_t(host::kEndHoldFrames);
    for (std::size_t i = held; i < video.frames.size(); ++i) ASSERT_TRUE(video.frames[i] == video.frames.back()) << i;
    // The sound fades to silence: no click at the end.
    EXPECT_NEAR(video.sound.back(), 0.0f, 1.0f / 32768);
}

// A note's flash in its voice box and the note's sound meet within one
// frame, wherever the note falls against the player's two-frame loop.
TEST_F(RecordTest, EveryFlashMeetsItsNoteWithinAFrame) {
    // A note every 5 rows at speed 5 (0.5 s, 35 frames: every phase of the
    // loop in turn), each a new pitch (a flash), silenced two rows later.
    player_test::ModWriter writer(64);
    writer.LoopWhole();
    writer.SetCell(0, 0, 1, {0, 0, 0xF, 5});
    const int periods[] = {428, 320, 214, 254, 339, 453, 285, 190, 240, 360, 404, 302};
    for (int row = 1, i = 0; row + 2 < 64; row += 5, ++i) {
        writer.SetCell(0, row, 0, {1, periods[i % 12], 0, 0});
        writer.SetCell(0, row + 2, 0, {0, 0, 0xC, 0});
    }
    writer.Write(dir_ / "notes.mod");
    // One pass (6.35 s): the next one would start on the pitch of the last note.
    const PlayerRun run = Player("--record notes.mkv --record-size 320x240 --until 6.3 notes.mod");
    ASSERT_EQ(run.exitCode, 124) << run.err;
    const DecodedVideo video = DecodeVideo(dir_ / "notes.mkv", true);
    ASSERT_EQ(video.error, "");

    // Flash onsets: the pure blue of the boxes rising (nothing else on the
    // picture is pure blue and changes).
    auto blue = [](const host::RgbImage& frame) {
        long sum = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const host::RgbImage::Rgb p = frame.Pixel(x, y);
                if (p[0] == 0 && p[1] == 0) sum += p[2];
            }
        return sum;
    };
    std::vector<double> flashes;
    long previous = blue(video.frames[0]);
    for (std::size_t i = 1; i < video.frames.size(); ++i) {
        const long now = blue(video.frames[i]);
        if (now > previous + 2000) flashes.push_back(double(i) / kFrameRate);
        previous = now;
    }
    // Note onsets: loud after at least 50 ms of silence.
    std::vector<double> onsets;
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < video.sound.size(); ++i) {
        if (std::abs(video.sound[i]) < 0.1f) {
            ++quiet;
            continue;
        }
        if (quiet > std::size_t(kSampleRate) / 20) onsets.push_back(double(i) / kSampleRate);
        quiet = 0;
    }
    ASSERT_GE(flashes.size(), 12u);
    ASSERT_EQ(flashes.size(), onsets.size());
    for (std::size_t i = 0; i < flashes.size(); ++i) {
        EXPECT_NEAR(flashes[i], onsets[i], 1.0 / kFrameRate) << "note " << i;
    }
}

// A recording through a link writes the file it leads to, as the other
// outputs do: the link stays.
TEST_F(RecordTest, ThroughALinkTheFileIsReplacedAndTheLinkStays) {
    { std::ofstream(dir_ / "real.mkv") << "an older file"; }
    fs::create_symlink("real.mkv", dir_ / "show.mkv");
    const PlayerRun run = Player("--force --record show.mkv --record-size 320x240 --until 0.5 song.mod");
    ASSERT_EQ(run.exitCode, 124) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "show.mkv"));
    const DecodedVideo video = DecodeVideo(dir_ / "real.mkv", false);
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.frameCount, 35u);
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    }
}

struct LossyCase {
    const char* name;
    const char* file;
    const char* videoCodec;
    const char* audioCodec;
};

void PrintTo(const LossyCase& c, std::ostream* out) { *out << c.name; }

class LossyRecordTest : public RecordTest, public ::testing::WithParamInterface<LossyCase> {};

TEST_P(LossyRecordTest, OpensWithItsCodecsSizeAndRateAndShowsThePicturesColours) {
    const LossyCase& c = GetParam();
    // The capture at the last tick of frame 35 is that frame's picture.
    const std::uint64_t lastTick = std::uint64_t(36) * 1193182 / kFrameRate - 1;
    char capture[64];
    std::snprintf(capture, sizeof capture, " --capture %.9f:still.png ", double(lastTick) / 1193182.0);
    const PlayerRun run = Player(std::string("--record ") + c.file + capture + "--until 1 song.mod");
    ASSERT_EQ(run.exitCode, 124) << run.err;
    const DecodedVideo video = DecodeVideo(dir_ / c.file, true);
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.videoCodec, c.videoCodec);
    EXPECT_EQ(video.audioCodec, c.audioCodec);
    EXPECT_EQ(video.width, 1440);
    EXPECT_EQ(video.height, 1080);
    EXPECT_DOUBLE_EQ(video.frameRate, 70.0);
    EXPECT_EQ(video.sampleRate, kSampleRate);
    EXPECT_EQ(video.channels, 1);
    ASSERT_EQ(video.frames.size(), 70u);
    // Encoders pad their last block; the decoders give back at least the second.
    EXPECT_GE(video.sound.size(), std::size_t(kSampleRate) - 960);
    EXPECT_LT(video.sound.size(), std::size_t(kSampleRate) + 2048);
    // The colours as the picture has them (BT.709, studio range, as the
    // stream says), up to the codec's loss: read at the picture pixels'
    // centres, the mean error is a few levels of 255.
    std::string why;
    const host::RgbImage still = host::ReadPng(dir_ / "still.png", why);
    ASSERT_EQ(why, "");
    const host::RgbImage shown = ScaleBack(video.frames[35], still.width, still.height);
    double error = 0;
    for (std::size_t i = 0; i < still.rgb.size(); ++i) error += std::abs(int(still.rgb[i]) - int(shown.rgb[i]));
    EXPECT_LT(error / double(still.rgb.size()), 2.5);
}

INSTANTIATE_TEST_SUITE_P(Containers, LossyRecordTest,
                         ::testing::Values(LossyCase{"Mp4", "show.mp4", "h264", "aac"},
                                           LossyCase{"WebM", "show.webm", "vp9", "opus"}),
                         [](const ::testing::TestParamInfo<LossyCase>& info) { return std::string(info.param.name); });

// A write that fails (here a file-size limit, as a full disk would) ends
// the run with one line (the only one, with --quiet) and exit code 4; a Matroska file stays readable up
// to there, an .mp4 without its index is not left behind.
struct FailureCase {
    const char* name;
    const char* file;
    bool kept;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class RecordFailureTest : public RecordTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RecordFailureTest, AFailedWriteEndsTheRunWithOneLine) {
    const FailureCase& c = GetParam();
    // 2 MB: a few dozen lossless frames, a few seconds of H.264.
    const PlayerRun run =
        Player(std::string("--quiet --record ") + c.file + " --until 60 song.mod", "trap '' XFSZ; ulimit -f 2000;");
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find(std::string("--record: cannot write ") + c.file), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(fs::exists(dir_ / c.file), c.kept);
    if (c.kept) {
        const DecodedVideo video = DecodeVideo(dir_ / c.file, false);
        EXPECT_GT(video.frameCount, 5u);
    }
    // No temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, RecordFailureTest,
                         ::testing::Values(FailureCase{"Mkv", "show.mkv", true}, FailureCase{"Mp4", "show.mp4", false}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

struct UsageCase {
    const char* name;
    const char* arguments;
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class RecordUsageTest : public RecordTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(RecordUsageTest, IsRefusedBeforeTheRun) {
    const PlayerRun run = Player(std::string(GetParam().arguments) + " song.mod");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "show.avi"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, RecordUsageTest,
    ::testing::Values(UsageCase{"UnknownExtension", "--record show.avi", "the file must end in .mp4, .webm or .mkv"},
                      UsageCase{"OddSize", "--record show.mp4 --record-size 641x480", "--record-size '641x480'"},
                      UsageCase{"NoSize", "--record show.mp4 --record-size big", "--record-size 'big'"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace record_test
