// Sentrel from start to end on a fresh virtual PC with a drive C: of small
// files: the screens cell by cell (characters and attributes) at each stop,
// the chime, the key waits and the exit code.
#include <gtest/gtest.h>

#include <filesystem>

#include "checker/program.h"
#include "tests/checker/checker_fixture.h"

namespace {

namespace fs = std::filesystem;
using checker_test::Bytes;
using checker_test::CheckerRun;
using checker_test::CompareWithFile;
using checker_test::Repeated;
using checker_test::ScratchDirectory;
using checker_test::StampOf;

const fs::path kScreens = KORVAN_CHECKER_SCREENS;

// The player program as the host shows it (KORVAN2.EXE is `korvan2`) and
// its data file: sums 0126 and 4C2C, 3 and 300 bytes.
constexpr const char* kProgramSum = "0126";
constexpr const char* kDataSum = "4C2C";
constexpr std::uint32_t kProgramLength = 3;
constexpr std::uint32_t kDataLength = 300;
checker::StoredStamp IntactStamp() { return StampOf(kProgramSum, kProgramLength, kDataSum, kDataLength); }
void WriteIntactFiles(const ScratchDirectory& scratch) {
    scratch.Write("korvan2", Bytes("abc"));
    scratch.Write("KORVAN2.DAT", Repeated(300, 0x41));
}

// Counts the tones the speaker sounds.
class ToneCounter : public pc::AudioSink {
public:
    void DacByte(pc::Tick, std::uint8_t, pc::DacSource) override {}
    void SpeakerChanged(pc::Tick, const pc::SpeakerState& state) override {
        const bool sounding = state.gate && state.data;
        if (sounding && !sounding_) ++tones;
        sounding_ = sounding;
    }
    int tones = 0;

private:
    bool sounding_ = false;
};

// The three stops of every run: the verdict panel, the file panel after the
// first key, the closing screen after the second.
struct Stops {
    std::optional<int> exitCode;
    std::vector<checker_test::Screen> screens;
    int tones = 0;
    pc::Bios::CursorInfo cursor{};
};

Stops RunToTheEnd(const ScratchDirectory& scratch, const checker::StoredStamp& stamp,
                  std::vector<double> extraKeys = {}) {
    CheckerRun run(scratch.Path(), stamp);
    ToneCounter counter;
    run.machine.SetAudioSink(&counter);
    for (const double key : extraKeys) run.Key(key);
    run.SnapshotAt(0.5);
    run.Key(1.0);
    run.SnapshotAt(1.5);
    run.Key(2.0);
    Stops stops;
    stops.exitCode = run.Run();
    run.machine.SetAudioSink(nullptr);
    stops.screens = run.snapshots;
    stops.screens.push_back(checker_test::TakeScreen(run.machine));
    stops.tones = counter.tones;
    stops.cursor = run.machine.bios.GetCursor(0);
    return stops;
}

void ExpectScreens(const Stops& stops, const char* verdict, const char* afterFirstKey) {
    ASSERT_EQ(stops.screens.size(), 3u);
    EXPECT_EQ(CompareWithFile(stops.screens[0], kScreens / verdict), "") << verdict;
    EXPECT_EQ(CompareWithFile(stops.screens[1], kScreens / afterFirstKey), "") << afterFirstKey;
    EXPECT_EQ(CompareWithFile(stops.screens[2], kScreens / "closing.screen"), "") << "closing.screen";
    // DOS goes on at column 1 of row 7, below the closing panel, cursor shown.
    EXPECT_EQ(stops.cursor.row, 6);
    EXPECT_EQ(stops.cursor.column, 0);
    EXPECT_EQ(stops.cursor.start & 0x20, 0);
}

// A drive C: made ready, and what the run must show and end with.
struct FlowCase {
    const char* name;
    void (*setUp)(const ScratchDirectory&);
    int exitCode;
    int tones;
    const char* verdictScreen;
    const char* filesScreen;
};

void MakeReadOnly(const ScratchDirectory& scratch) {
    WriteIntactFiles(scratch);
    for (const char* name : {"korvan2", "KORVAN2.DAT"}) {
        fs::permissions(scratch.Path() / name,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
}

const FlowCase kFlowCases[] = {
    {"BothFilesIntact", WriteIntactFiles, 0, 4, "intact_verdict.screen", "intact_files.screen"},
    {"DataFileMissing", [](const ScratchDirectory& s) { s.Write("korvan2", Bytes("abc")); }, 1, 0,
     "missing_data_verdict.screen", "missing_data_files.screen"},
    {"ProgramFileWithAChangedByte",
     [](const ScratchDirectory& s) {
         WriteIntactFiles(s);
         s.Write("korvan2", Bytes("abd"));  // 0127
     },
     1, 0, "changed_program_verdict.screen", "changed_program_files.screen"},
    {"ReadOnlyCopyIsIntact", MakeReadOnly, 0, 4, "intact_verdict.screen", "intact_files.screen"},
};

void PrintTo(const FlowCase& c, std::ostream* out) { *out << c.name; }

class CheckerFlowCases : public testing::TestWithParam<FlowCase> {};

TEST_P(CheckerFlowCases, ScreensChimeAndExitCode) {
    const FlowCase& c = GetParam();
    ScratchDirectory scratch;
    c.setUp(scratch);
    const Stops stops = RunToTheEnd(scratch, IntactStamp());
    EXPECT_EQ(stops.exitCode, c.exitCode);
    EXPECT_EQ(stops.tones, c.tones);
    ExpectScreens(stops, c.verdictScreen, c.filesScreen);
}

INSTANTIATE_TEST_SUITE_P(CheckerFlow, CheckerFlowCases, testing::ValuesIn(kFlowCases),
                         [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// Keys typed at the start, while the files are summed and during the chime
// are thrown away: the verdict still waits for a fresh key.
TEST(CheckerFlow, KeysTypedDuringTheCheckAreDiscarded) {
    ScratchDirectory scratch;
    WriteIntactFiles(scratch);
    const Stops stops = RunToTheEnd(scratch, IntactStamp(), {0.0, 0.0001, 0.05, 0.1});
    EXPECT_EQ(stops.exitCode, 0);
    ExpectScreens(stops, "intact_verdict.screen", "intact_files.screen");
}

TEST(CheckerFlow, LeavingNeedsASecondKey) {
    ScratchDirectory scratch;
    WriteIntactFiles(scratch);
    CheckerRun run(scratch.Path(), IntactStamp());
    run.Key(1.0);
    EXPECT_EQ(run.Run(5.0), std::nullopt);
    EXPECT_EQ(CompareWithFile(checker_test::TakeScreen(run.machine), kScreens / "intact_files.screen"), "");
}

// The mark follows the comparison: a genuine FFFF that matches passes, and
// a file that cannot be read fails even against an expected FFFF.
TEST(CheckerFlow, MarksFollowTheComparisonNotTheDigits) {
    struct Case {
        const char* name;
        bool dataPresent;
        int exitCode;
        std::uint8_t mark;
        std::uint8_t markAttribute;
        std::uint8_t sumAttribute;
    };
    const Case cases[] = {
        {"genuine FFFF matches", true, 0, 0xFB, 0x7F, 0x7F},
        {"missing file against FFFF", false, 1, 'X', 0xF4, 0x7E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        scratch.Write("korvan2", Bytes("abc"));
        if (c.dataPresent) scratch.Write("KORVAN2.DAT", Repeated(257, 0xFF));
        CheckerRun run(scratch.Path(), StampOf(kProgramSum, kProgramLength, "FFFF", 257));
        run.SnapshotAt(0.5);
        run.Key(1.0);
        run.SnapshotAt(1.5);
        run.Key(2.0);
        EXPECT_EQ(run.Run(), c.exitCode);
        ASSERT_EQ(run.snapshots.size(), 2u);
        // The verdict panel: green or red.
        EXPECT_EQ(run.snapshots[0].Attribute(10, 11) >> 4, c.exitCode == 0 ? 0x2 : 0x4);
        // The file row once the panel is gone.
        const checker_test::Screen& files = run.snapshots[1];
        EXPECT_EQ(files.Character(6, 13), c.mark);
        EXPECT_EQ(files.Attribute(6, 13), c.markAttribute);
        EXPECT_EQ(files.Text(24, 13, 4), "FFFF");
        EXPECT_EQ(files.Attribute(24, 13), c.sumAttribute);
    }
}

TEST(CheckerFlow, MonochromeAdapterShowsTheCheckAtB000) {
    ScratchDirectory scratch;
    WriteIntactFiles(scratch);
    pc::MachineConfig config;
    config.adapter = pc::Adapter::Mono;
    CheckerRun run(scratch.Path(), IntactStamp(), config);
    std::optional<checker_test::Screen> verdict;
    run.machine.events.Add(pc::SecondsToTicks(0.5),
                           [&](pc::Tick) { verdict = checker_test::TakeScreen(run.machine, 0xB000); });
    run.Key(1.0);
    run.Key(2.0);
    EXPECT_EQ(run.Run(), 0);
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(CompareWithFile(*verdict, kScreens / "intact_verdict.screen"), "");
}

}  // namespace

namespace {

// A byte sum does not see zero bytes appended; the stamped length does. The
// row shows the sum as it is, in yellow, with the mark "X".
TEST(CheckerFlow, AFileOfAnotherLengthFails) {
    struct Case {
        const char* name;
        std::size_t programZeros;
        std::size_t dataZeros;
        std::uint32_t stampedDataLength;
        int exitCode;
    };
    const Case cases[] = {
        {"both as stamped", 0, 0, kDataLength, 0},
        {"zeros appended to the data file", 0, 100000, kDataLength, 1},
        {"one zero appended to the program", 1, 0, kDataLength, 1},
        {"the stamp names another length", 0, 0, kDataLength + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        std::vector<std::uint8_t> program = Bytes("abc");
        program.resize(program.size() + c.programZeros, 0);
        std::vector<std::uint8_t> data = Repeated(kDataLength, 0x41);
        data.resize(data.size() + c.dataZeros, 0);
        scratch.Write("korvan2", program);
        scratch.Write("KORVAN2.DAT", data);
        CheckerRun run(scratch.Path(), StampOf(kProgramSum, kProgramLength, kDataSum, c.stampedDataLength));
        run.Key(1.0);
        run.SnapshotAt(1.5);
        run.Key(2.0);
        EXPECT_EQ(run.Run(), c.exitCode);
        ASSERT_EQ(run.snapshots.size(), 1u);
        const checker_test::Screen& files = run.snapshots[0];
        const bool programFails = c.programZeros != 0;
        const bool dataFails = c.dataZeros != 0 || c.stampedDataLength != kDataLength;
        EXPECT_EQ(files.Text(24, 12, 4), kProgramSum);
        EXPECT_EQ(files.Text(24, 13, 4), kDataSum);
        EXPECT_EQ(files.Character(6, 12), programFails ? 'X' : 0xFB);
        EXPECT_EQ(files.Character(6, 13), dataFails ? 'X' : 0xFB);
        EXPECT_EQ(files.Attribute(24, 13), dataFails ? 0x7E : 0x7F);
    }
}

// Answers every key wait a little after it starts, as a headless host does.
class KeyAnswerer : public checker::KeyWaitObserver {
public:
    explicit KeyAnswerer(pc::Machine& machine) : machine_(machine) {}
    void WaitingForKey() override {
        waits.push_back(machine_.Now());
        machine_.keyboard.Queue(machine_.Now() + pc::SecondsToTicks(0.1), 0x39);
        machine_.keyboard.Queue(machine_.Now() + pc::SecondsToTicks(0.15), 0xB9);
    }
    std::vector<pc::Tick> waits;

private:
    pc::Machine& machine_;
};

// Each of the two waits is told after the keys typed before it are thrown
// away, however long the summing took: keys typed then end the run.
TEST(CheckerFlow, EachKeyWaitIsToldWhenItStarts) {
    ScratchDirectory scratch;
    scratch.Write("korvan2", Bytes("abc"));
    // Long enough that summing it takes more virtual time than a key script
    // of fixed times would allow.
    scratch.Write("KORVAN2.DAT", Repeated(8 * 1024 * 1024, 0));
    CheckerRun run(scratch.Path(), StampOf(kProgramSum, kProgramLength, "0000", 8 * 1024 * 1024));
    KeyAnswerer answerer(run.machine);
    run.machine.SetDebugObserver(&answerer);
    run.Key(0.01);  // typed while summing: discarded
    EXPECT_EQ(run.Run(120), 0);
    run.machine.SetDebugObserver(nullptr);
    ASSERT_EQ(answerer.waits.size(), 2u);
    EXPECT_LT(answerer.waits[0], answerer.waits[1]);
}

}  // namespace
