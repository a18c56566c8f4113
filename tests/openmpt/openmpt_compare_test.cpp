// The independent check: for every module of tecnoballz-data, the (order
// position, row) sequence of the engine's first pass equals libopenmpt's.
#include <cstdio>
#include <iostream>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/engine/engine_fixture.h"

#ifndef KORVAN_OPENMPT_ROWS
#error "KORVAN_OPENMPT_ROWS must name the openmpt_rows tool"
#endif

namespace korvan_test {
namespace {

using Rows = std::vector<std::pair<int, int>>;

struct Break {
    int pattern, row, channel, parameter;
};

struct OpenmptTrace {
    std::string type;
    Rows rows;
    std::vector<Break> breaks;  // every Dxx as libopenmpt reads it
    bool ok = false;
};

OpenmptTrace RunOpenmpt(const std::filesystem::path& file) {
    OpenmptTrace trace;
    const std::string command = std::string(KORVAN_OPENMPT_ROWS) + " '" + file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return trace;
    char line[256];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first == "type") {
            in >> trace.type;
            continue;
        }
        if (first == "break") {
            Break entry{};
            in >> entry.pattern >> entry.row >> entry.channel >> entry.parameter;
            trace.breaks.push_back(entry);
            continue;
        }
        int order = std::stoi(first), row = 0;
        in >> row;
        trace.rows.emplace_back(order, row);
    }
    trace.ok = ::pclose(pipe.release()) == 0;
    return trace;
}

// Consecutive repeats of one row (pattern delays) count as one row start,
// as a change-of-row trace sees them.
Rows Collapse(const Rows& rows) {
    Rows out;
    for (const auto& row : rows) {
        if (out.empty() || out.back() != row) out.push_back(row);
    }
    return out;
}

bool HasModuleSignature(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() > 1081 &&
           ((bytes[1080] == 'M' && bytes[1081] == '.') || (bytes[1080] == 'F' && bytes[1081] == 'L'));
}

class OpenmptCompareTest : public EngineFixture, public ::testing::WithParamInterface<std::string> {
protected:
    // libopenmpt reads some pattern-break parameters as 00 where the file
    // holds another row (in-game-music-1_reg.mod: D32 on the last row of
    // pattern 6); its own pattern data says so. Those cells are given the
    // engine as libopenmpt reads them, so both play the same song and the
    // sequencers are compared on it; every other break stays as in the file.
    void AlignBreaks(const std::vector<Break>& breaks) {
        for (const Break& entry : breaks) {
            if (entry.pattern < 0 || entry.pattern >= engine::Engine::kMaxPatterns) continue;
            const std::uint16_t segment = engine->patternSegments[std::size_t(entry.pattern)];
            if (segment == 0 || entry.row < 0 || entry.row > 63 || entry.channel < 0 || entry.channel > 3) continue;
            auto cell = machine->memory.Bytes(segment, std::uint16_t(16 * entry.row + 4 * entry.channel), 4);
            if ((cell[2] & 0x0F) != 0x0D || entry.parameter != 0 || cell[3] == 0) continue;
            std::cout << "[ note     ] " << GetParam() << ": libopenmpt reads D" << std::hex << int(cell[3]) << std::dec
                      << " at pattern " << entry.pattern << " row " << entry.row << " channel " << entry.channel
                      << " as D00; compared as it reads it\n";
            cell[3] = 0;
        }
    }

    Rows EngineRows(std::size_t count) {
        RowRecorder recorder;
        engine->SetRowObserver(&recorder);
        Rows collapsed;
        // Bounded: 31 ticks a row at most, 16 repeats of a delayed row.
        for (std::size_t tick = 0; tick < count * 31 * 16 && collapsed.size() <= count; ++tick) {
            engine->SequencerTick();
            if (!recorder.rows.empty() && (collapsed.empty() || collapsed.back() != recorder.rows.back())) {
                collapsed.push_back(recorder.rows.back());
            }
            recorder.rows.clear();
        }
        engine->SetRowObserver(nullptr);
        if (collapsed.size() > count) collapsed.resize(count);
        return collapsed;
    }
};

TEST_P(OpenmptCompareTest, FirstPassRowsMatchLibopenmpt) {
    const auto path = kModuleDirectory / GetParam();
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const OpenmptTrace reference = RunOpenmpt(path);
    ASSERT_TRUE(reference.ok) << "openmpt_rows failed on " << path;
    engine->InitEngine(engine::Engine::kAutoDevice);
    const engine::LoadError result = Load(bytes);
    if (!HasModuleSignature(bytes)) {
        // libopenmpt reads this file by its own header as another format
        // (FastTracker II); to the engine it is a 15-sample module by the
        // signature rule, whose order list names patterns past 63, so it is
        // refused. There is no shared song to compare.
        EXPECT_NE(reference.type, "mod");
        EXPECT_EQ(result, engine::load_error::kPatternMemory);
        return;
    }
    ASSERT_EQ(reference.type, "mod");
    ASSERT_EQ(result, engine::load_error::kNone);
    AlignBreaks(reference.breaks);
    engine->playerState.sequencerHalted = 0;
    const Rows expected = Collapse(reference.rows);
    ASSERT_GT(expected.size(), 16u);
    const Rows actual = EngineRows(expected.size());
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(actual[i], expected[i]) << "row start " << i << " of " << expected.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Tecnoballz, OpenmptCompareTest, ::testing::ValuesIn(InstalledModules()), ModuleCaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OpenmptCompareTest);

}  // namespace
}  // namespace korvan_test
