// Recordings started and stopped by a key, on a recording that only notes
// what it is told; and what a headless recording says while it runs.
#include "host/output/live_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "host/output/record_progress.h"
#include "tests/support/scratch_directory.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Lives in the fixture, so what a recording noted can still be read after that recording has been
// destroyed.
struct Log {
    std::vector<std::string> events;
    int dacBytes = 0;
};

// Stands in for an encoder: each call that matters leaves a line in the shared log, and the test
// decides through two flags what the recording reports about itself.
class NotingRecording : public Recording {
public:
    NotingRecording(Log& log, const RecordSettings& settings) : log_(log), settings_(settings) {}
    void Frame(const pc::Machine&) override { log_.events.push_back("frame"); }
    pc::AudioSink& Sound() override { return sound_; }
    void End(const pc::Machine&, int) override { log_.events.push_back("end " + settings_.file.filename().string()); }
    bool Written() const override { return written; }
    bool Finish(std::string&) override {
        log_.events.push_back("finish " + settings_.file.filename().string());
        return true;
    }
    bool Failed() const override { return failed; }
    std::uint64_t FramesEncoded() const override { return 0; }
    std::uint64_t FramesDropped() const override { return 0; }
    std::string Summary() const override { return "recorded " + settings_.file.filename().string(); }
    // Set from the test through last_. Nothing here sets them, so a recording stays unwritten and
    // unfailed until the test says otherwise.
    bool written = false;
    bool failed = false;

private:
    struct NotedSound : pc::AudioSink {
        explicit NotedSound(Log& log) : log(log) {}
        Log& log;
        void DacByte(pc::Tick, std::uint8_t, pc::DacSource) override { ++log.dacBytes; }
        void SpeakerChanged(pc::Tick, const pc::SpeakerState&) override {}
    };
    Log& log_;
    RecordSettings settings_;
    // Built from log_, which therefore has to be declared before it.
    NotedSound sound_{log_};
};

// Plays the sound device, which should hear bytes whether or not a recording runs.
struct CountingSink : pc::AudioSink {
    int bytes = 0;
    void DacByte(pc::Tick, std::uint8_t, pc::DacSource) override { ++bytes; }
    void SpeakerChanged(pc::Tick, const pc::SpeakerState&) override {}
};

// Declaration order matters: dir_ is taken from scratch_, so the folder exists before a test uses
// it and is still there when the other members are destroyed.
class LiveRecordingTest : public ::testing::Test {
protected:
    RecordingOpener Opener() {
        // Captures the fixture, so a LiveRecording must not outlive it. The checks inside confirm
        // that the size given to LiveRecording and the live flag reach the opener.
        return [this](const RecordSettings& settings, const pc::Machine&, std::string&) {
            EXPECT_TRUE(settings.live);
            EXPECT_EQ(settings.width, 640);
            auto recording = std::make_unique<NotingRecording>(log_, settings);
            // The LiveRecording owns the recording; this pointer is good only while that object
            // still holds it.
            last_ = recording.get();
            return recording;
        };
    }
    korvan_test::ScratchDirectory scratch_{"korvan-live-recording"};
    const fs::path dir_ = scratch_.Path();
    Log log_;
    NotingRecording* last_ = nullptr;
    pc::Machine machine_{pc::MachineConfig{}};
};

TEST_F(LiveRecordingTest, StartsIntoAFreeNumberedNameAndStopsWithoutWaiting) {
    // Occupies number 0001, so the search for a free name has to go on to 0002.
    std::ofstream(dir_ / "korvan2-0001.mp4") << "taken";
    LiveRecording live(Opener(), "korvan2", 640, 480);
    CountingSink device;
    live.SetFirst(&device);

    live.Sound()->DacByte(0, 1, pc::DacSource::SoundBlaster);
    live.Toggle(machine_, dir_);
    ASSERT_TRUE(live.Running());
    EXPECT_EQ(live.File(), dir_ / "korvan2-0002.mp4");
    EXPECT_TRUE(live.TakeTitleChange());
    // Taking the change also clears it, so a second call without a new start or stop gives false.
    EXPECT_FALSE(live.TakeTitleChange());
    EXPECT_EQ(live.TitleSuffix(), " (recording korvan2-0002.mp4)");
    live.Sound()->DacByte(1, 2, pc::DacSource::SoundBlaster);
    live.Frame(machine_);
    // The device hears everything, the recording what came while it ran.
    EXPECT_EQ(device.bytes, 2);
    EXPECT_EQ(log_.dacBytes, 1);

    live.Toggle(machine_, dir_);
    EXPECT_FALSE(live.Running());
    EXPECT_EQ(live.TitleSuffix(), "");
    EXPECT_TRUE(live.TakeTitleChange());
    live.Sound()->DacByte(2, 3, pc::DacSource::SoundBlaster);
    EXPECT_EQ(log_.dacBytes, 1);
    // Not finished while its encoder still works; closed at the frame after.
    NotingRecording* stopped = last_;
    live.Frame(machine_);
    // The stop brought "end" at once. The frame after it adds neither "finish", as written is
    // still false, nor a second "frame", as a stopped recording gets no more pictures.
    EXPECT_EQ(log_.events, (std::vector<std::string>{"frame", "end korvan2-0002.mp4"}));
    stopped->written = true;
    live.Frame(machine_);
    EXPECT_EQ(log_.events.back(), "finish korvan2-0002.mp4");
}

TEST_F(LiveRecordingTest, AFailedRecordingStopsAndTheRunsEndClosesAll) {
    LiveRecording live(Opener(), "korvan2", 640, 480);
    live.Toggle(machine_, dir_);
    last_->failed = true;
    // The failure is noticed at the next frame, which stops the recording without a key press.
    live.Frame(machine_);
    EXPECT_FALSE(live.Running());
    live.Toggle(machine_, dir_);
    EXPECT_EQ(live.File(), dir_ / "korvan2-0001.mp4");  // nothing was written there
    live.Stop(machine_);
    EXPECT_FALSE(live.Running());
    // Both recordings used the same name, and neither was ever marked as written: the failed one
    // and the one closed by Stop are finished all the same.
    EXPECT_EQ(std::count(log_.events.begin(), log_.events.end(), "finish korvan2-0001.mp4"), 2);
}

TEST_F(LiveRecordingTest, AProgramWithoutTheRecorderRecordsNothing) {
    // With a null opener the toggle does nothing, and no title change is announced.
    LiveRecording live(nullptr, "sentrel", 640, 480);
    live.Toggle(machine_, dir_);
    EXPECT_FALSE(live.Running());
    EXPECT_FALSE(live.TakeTitleChange());
}

struct BarCase {
    const char* name;
    RecordStatus status;
    double wallSeconds;
    const char* text;
};
// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const BarCase& c, std::ostream* out) { *out << c.name; }

class ProgressBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(ProgressBar, SaysHowFarHowFastAndHowLong) {
    // The last argument is the bar's width in characters: 0.5 of 10 gives five # signs.
    EXPECT_EQ(RecordProgress::BarText(GetParam().status, GetParam().wallSeconds, 10), GetParam().text);
}

// Speed is song time over wall time: 65 s in 13 s is 5.0x. Without a known fraction the bar stays
// empty, and both the percentage and the time left are dropped; the exit screen shows its name in
// place of them.
INSTANTIATE_TEST_SUITE_P(
    Stages, ProgressBar,
    ::testing::Values(
        // 20 s of song in 10 s, half the pass: 20 s of song left at 2x.
        BarCase{"HalfWay",
                {20 * pc::kPitHz, 1400, 0.5, false},
                10.0,
                "[#####-----]  50%  0:20.0  1400 frames  2.0x  0:10 left"},
        BarCase{
            "LengthUnknown", {3 * pc::kPitHz, 210, std::nullopt, false}, 1.0, "[----------] 0:03.0  210 frames  3.0x"},
        BarCase{"ExitScreen",
                {65 * pc::kPitHz, 4550, 1.0, true},
                13.0,
                "[##########] exit screen  1:05.0  4550 frames  5.0x"}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host
