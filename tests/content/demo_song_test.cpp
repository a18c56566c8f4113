// The demo song as the player and an independent player hear it, and the
// song compiler's own rules.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>

#include "tests/content/content_fixture.h"
#include "tests/engine/engine_fixture.h"
#include "tools/data_file/data_file.h"
#include "tools/demo_song/instruments.h"
#include "tools/demo_song/module_file.h"
#include "tools/demo_song/song_text.h"

namespace {

using Rows = std::vector<std::pair<int, int>>;

class DemoSongInEngine : public korvan_test::EngineFixture {
protected:
    // Runs the sequencer until it enters an order position a second time:
    // the first pass. Returns its rows; `ticks` counts its sequencer ticks.
    Rows FirstPass(int& ticks) {
        korvan_test::RowRecorder recorder;
        engine->SetRowObserver(&recorder);
        engine->playerState.sequencerHalted = 0;
        std::set<int> entered = {0};
        ticks = 0;
        Rows rows;
        for (int tick = 0; tick < 200000; ++tick) {
            engine->SequencerTick();
            ++ticks;
            // A row tick reads its row before the sequencer moves on, so the
            // rows of the tick that leaves for a played position still count.
            rows.insert(rows.end(), recorder.rows.begin(), recorder.rows.end());
            recorder.rows.clear();
            bool repeated = false;
            for (int position : recorder.positions) repeated |= !entered.insert(position).second;
            recorder.positions.clear();
            if (repeated) break;
        }
        engine->SetRowObserver(nullptr);
        return rows;
    }
    double Seconds(int ticks) const { return double(ticks) * engine->samplesPerTick * engine->pitDivisor / 1193180.0; }
};

TEST_F(DemoSongInEngine, LoadsFromTheDataFileAndPlaysOverNinetySecondsBeforeItRepeats) {
    engine->InitEngine(engine::Engine::kAutoDevice);
    WriteFile("KORVAN2.DAT", content_test::DataFile());
    ASSERT_EQ(LoadFile("KORVAN2.DAT", 9815), engine::load_error::kNone);
    int ticks = 0;
    const Rows rows = FirstPass(ticks);
    EXPECT_GE(Seconds(ticks), 90.0);
    // The build's statistics line measures the same pass.
    EXPECT_EQ(song::MeasureModule(content_test::DemoSong()).ticks, ticks);
    // Every order position is played, the first from its first row.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), std::make_pair(0, 0));
    std::set<int> positions;
    for (const auto& row : rows) positions.insert(row.first);
    EXPECT_EQ(int(positions.size()), engine->HeaderByte(950));
}

#ifdef KORVAN_OPENMPT_ROWS
// Repeats of one row (pattern delays) count as one row start.
Rows Collapse(const Rows& rows) {
    Rows out;
    for (const auto& row : rows)
        if (out.empty() || out.back() != row) out.push_back(row);
    return out;
}

// libopenmpt reads the standalone module and walks the same rows in the
// same order: the file is a plain module any player understands.
TEST_F(DemoSongInEngine, LibopenmptPlaysTheSameOrderList) {
    const std::string command = std::string(KORVAN_OPENMPT_ROWS) + " '" KORVAN2_DEMO_SONG "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    Rows reference;
    std::string type;
    char line[256];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first == "type") in >> type;
        if (first == "type" || first == "break") continue;
        int row = 0;
        in >> row;
        reference.emplace_back(std::stoi(first), row);
    }
    ASSERT_EQ(::pclose(pipe.release()), 0);
    EXPECT_EQ(type, "mod");

    engine->InitEngine(engine::Engine::kAutoDevice);
    ASSERT_EQ(Load(content_test::DemoSong()), engine::load_error::kNone);
    int ticks = 0;
    const Rows ours = Collapse(FirstPass(ticks));
    Rows theirs = Collapse(reference);
    // libopenmpt's trace closes with the row the song comes back to, which
    // begins the second pass: a row of the first.
    ASSERT_FALSE(theirs.empty());
    EXPECT_NE(std::find(ours.begin(), ours.end(), theirs.back()), ours.end());
    theirs.pop_back();
    std::vector<int> ourOrders, theirOrders;
    for (const auto& row : ours)
        if (ourOrders.empty() || ourOrders.back() != row.first) ourOrders.push_back(row.first);
    for (const auto& row : theirs)
        if (theirOrders.empty() || theirOrders.back() != row.first) theirOrders.push_back(row.first);
    EXPECT_EQ(ourOrders, theirOrders);
    for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
        ASSERT_EQ(ours[i], theirs[i]) << "row start " << i << " of " << ours.size();
    EXPECT_EQ(ours.size(), theirs.size());
}
#endif

// ---- the song compiler

song::Cell CellOf(const song::SongText& text, const std::string& pattern, int row, int channel) {
    for (const auto& p : text.patterns)
        if (p.name == pattern) return p.rows[std::size_t(row)][std::size_t(channel)];
    ADD_FAILURE() << "no pattern " << pattern;
    return {};
}

TEST(SongText, ReadsCellsAndCopiesPatterns) {
    const std::string text =
        "title TEST\n"
        "sample 01 kick 64\n"
        "order a b a\n"
        "pattern a\n"
        "00 | C-2 01 F06 | A#1 .. ... | --- 01 E93 |\n"
        "63 | | | | --- .. B00\n"
        "pattern b like a\n"
        "00 | | --- .. ... |\n";
    song::SongText song;
    std::string error;
    ASSERT_TRUE(song::ParseSongText(text, song, error)) << error;
    EXPECT_EQ(song.orders, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(CellOf(song, "a", 0, 0), (song::Cell{1, 428, 0xF, 0x06}));
    EXPECT_EQ(CellOf(song, "a", 0, 1), (song::Cell{0, 480, 0, 0}));
    EXPECT_EQ(CellOf(song, "a", 0, 2), (song::Cell{1, 0, 0xE, 0x93}));
    EXPECT_EQ(CellOf(song, "a", 63, 3), (song::Cell{0, 0, 0xB, 0x00}));
    // The copy keeps what it leaves blank and clears what it writes empty.
    EXPECT_EQ(CellOf(song, "b", 0, 0), CellOf(song, "a", 0, 0));
    EXPECT_EQ(CellOf(song, "b", 0, 1), song::Cell{});
    EXPECT_EQ(CellOf(song, "b", 63, 3), CellOf(song, "a", 63, 3));
}

struct BadLine {
    const char* name;
    const char* text;
    const char* expected;  // part of the error message
};

// Cases print by name in test listings.
void PrintTo(const BadLine& value, std::ostream* out) { *out << value.name; }

class SongTextFaults : public ::testing::TestWithParam<BadLine> {};

TEST_P(SongTextFaults, NameTheLineAndTheFault) {
    song::SongText song;
    std::string error;
    EXPECT_FALSE(song::ParseSongText(GetParam().text, song, error));
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SongTextFaults,
    ::testing::Values(BadLine{"UnknownNote", "order a\npattern a\n00 | H-2 01 ... |\n", "line 3: unknown note"},
                      BadLine{"NoteOutOfRange", "order a\npattern a\n00 | C-4 01 ... |\n", "unknown note"},
                      BadLine{"SampleOutOfRange", "order a\npattern a\n00 | C-2 32 ... |\n", "sample number"},
                      BadLine{"BadEffect", "order a\npattern a\n00 | C-2 01 G00 |\n", "effect"},
                      BadLine{"RowOutOfRange", "order a\npattern a\n64 | C-2 01 ... |\n", "row number"},
                      BadLine{"FiveCells", "order a\npattern a\n00 | | | | | C-2 01 ... |\n", "four cells"},
                      BadLine{"RowOutsidePattern", "00 | C-2 01 ... |\n", "outside a pattern"},
                      BadLine{"UnknownOrder", "order a b\npattern a\n", "unknown pattern b"},
                      BadLine{"CopyOfNothing", "pattern b like a\n", "no pattern a"},
                      BadLine{"VolumeTooHigh", "sample 01 kick 65\n", "volume"},
                      BadLine{"EmptyOrderList", "pattern a\n", "order list"}),
    [](const auto& info) { return std::string(info.param.name); });

// A module written in a few lines, to measure by hand.
std::vector<std::uint8_t> Compile(const std::string& patterns, const std::string& orders) {
    song::SongText text;
    song::Module module;
    std::string error;
    EXPECT_TRUE(song::ParseSongText("sample 01 hat 64\norder " + orders + "\n" + patterns, text, error)) << error;
    EXPECT_TRUE(song::CompileModule(text, module, error)) << error;
    return module.bytes;
}

TEST(SongMeasure, CountsSpeedDelaysLoopsBreaksAndJumps) {
    struct Case {
        const char* name;
        const char* patterns;
        const char* orders;
        int ticks;
    };
    const Case cases[] = {
        {"TwoPlainPatterns", "pattern a\npattern b\n", "a b", 2 * 64 * 6},
        {"SpeedThreeFromRowEight", "pattern a\n08 | --- .. F03 |\n", "a", 8 * 6 + 56 * 3},
        {"PatternDelayOfTwo", "pattern a\n10 | --- .. EE2 |\n", "a", 66 * 6},
        // Rows 4-7 three times over, then on.
        {"PatternLoopTwice", "pattern a\n04 | --- .. E60 |\n07 | --- .. E62 |\n", "a", (64 + 8) * 6},
        {"BreakToRowSixteen", "pattern a\n31 | --- .. D16 |\npattern b\n", "a b", (32 + 48) * 6},
        // The jump back to position 0 ends the pass after one row of b.
        {"JumpBack", "pattern a\npattern b\n00 | --- .. B00 |\n", "a b", (64 + 1) * 6},
    };
    for (const Case& c : cases) {
        const song::SongFacts facts = song::MeasureModule(Compile(c.patterns, c.orders));
        EXPECT_EQ(facts.ticks, c.ticks) << c.name;
        EXPECT_TRUE(facts.repeats) << c.name;
    }
}

TEST(SongMeasure, ListsTheEffectsUsed) {
    const auto facts =
        song::MeasureModule(Compile("pattern a\n00 | C-2 01 047 | C-2 01 ED3 | --- .. 4A4 | --- .. E95\n", "a"));
    EXPECT_EQ(facts.effects, (std::set<std::string>{"0", "4", "E9", "ED"}));
    EXPECT_EQ(facts.samples, 1);
    EXPECT_EQ(facts.patterns, 1);
}

// ---- the instruments

// The strongest frequency of a looped wave near `expected`, by a fine
// search of its spectrum over many turns of the loop.
double LoopPitch(const song::Instrument& instrument, double expected) {
    const int start = instrument.loopStart, length = instrument.loopLength;
    const int span = 8 * length;
    double best = 0, bestPower = -1;
    for (double cents = -60; cents <= 60; cents += 0.5) {
        const double f = expected * std::pow(2.0, cents / 1200.0);
        double re = 0, im = 0;
        for (int n = 0; n < span; ++n) {
            const double v = instrument.data[std::size_t(start + n % length)];
            const double a = 2 * std::numbers::pi * f * n / song::kC428Rate;
            re += v * std::cos(a);
            im += v * std::sin(a);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    return best;
}

TEST(Instruments, PitchedOnesPlayTheirCAtPeriod428) {
    struct Pitched {
        const char* name;
        double c;  // Hz: the C the instrument sounds at period 428
    };
    for (const Pitched& p : {Pitched{"bass", 130.8128}, Pitched{"lead", 261.6256}, Pitched{"chord", 261.6256},
                             Pitched{"bell", 523.2511}}) {
        song::Instrument instrument;
        ASSERT_TRUE(song::SynthesiseInstrument(p.name, instrument)) << p.name;
        ASSERT_GE(instrument.loopLength, 8) << p.name;
        const double heard = LoopPitch(instrument, p.c);
        // Within 12 cents; the lead's two voices sit either side of its C.
        EXPECT_LT(std::abs(1200.0 * std::log2(heard / p.c)), 12.0) << p.name << " sounds at " << heard;
    }
}

TEST(Instruments, UseTheFullRangeAndFitTheModuleFormat) {
    for (const char* name : {"kick", "snare", "hat", "openhat", "crash", "bass", "lead", "chord", "bell"}) {
        song::Instrument instrument;
        ASSERT_TRUE(song::SynthesiseInstrument(name, instrument)) << name;
        ASSERT_FALSE(instrument.data.empty()) << name;
        EXPECT_EQ(instrument.data.size() % 2, 0u) << name;
        EXPECT_LT(instrument.data.size(), 131072u) << name;
        const auto [low, high] = std::minmax_element(instrument.data.begin(), instrument.data.end());
        EXPECT_TRUE(*high == 127 || *low <= -127) << name;
        EXPECT_EQ(instrument.loopStart % 2, 0) << name;
        EXPECT_LE(std::size_t(instrument.loopStart + instrument.loopLength), instrument.data.size()) << name;
        EXPECT_LE(instrument.name.size(), 22u) << name;
    }
    song::Instrument unknown;
    EXPECT_FALSE(song::SynthesiseInstrument("theremin", unknown));
}

TEST(SongRules, RefuseAShortOrBareSong) {
    // One pattern at speed 6 lasts under eight seconds and shows no effects.
    EXPECT_NE(content::CheckSong(Compile("pattern a\n", "a")), "");
    const std::vector<std::uint8_t> shipped = content_test::DemoSong();
    ASSERT_EQ(content::CheckSong(shipped), "");
    std::vector<std::uint8_t> song = shipped;
    song[1080] = 'X';
    EXPECT_NE(content::CheckSong(song), "");
    // A tempo command in the first row of the first pattern played.
    song = shipped;
    const std::size_t firstCell = 1084 + 1024 * std::size_t(song[952]);
    song[firstCell + 2] = std::uint8_t((song[firstCell + 2] & 0xF0) | 0x0F);
    song[firstCell + 3] = 0x7D;
    EXPECT_NE(content::CheckSong(song).find("tempo"), std::string::npos);
    // A sample turned down to half its range.
    song = shipped;
    std::size_t data = 1084 + 1024 * std::size_t(song::MeasureModule(shipped).patterns);
    const std::size_t length = 2 * std::size_t((song[42] << 8) | song[43]);
    for (std::size_t i = data; i < data + length; ++i) song[i] = std::uint8_t(std::int8_t(song[i]) / 2);
    EXPECT_NE(content::CheckSong(song).find("full range"), std::string::npos);
}

}  // namespace
