// A fresh machine and a fresh engine per test, with a DOS directory of its
// own for the module files the test writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "pc/machine.h"
#include "tests/support/module_builder.h"
#include "tests/support/module_corpus.h"
#include "tests/support/scratch_directory.h"

namespace korvan_test {

// Records every row tick as (order position, row).
class RowRecorder : public engine::RowObserver {
public:
    void RowTick(int orderPosition, int row, int speed) override {
        rows.emplace_back(orderPosition, row);
        speeds.push_back(speed);
    }
    void PositionEntered(int orderPosition) override { positions.push_back(orderPosition); }
    void SequencerHalted() override { ++halts; }
    std::vector<std::pair<int, int>> rows;
    std::vector<int> positions;
    std::vector<int> speeds;
    int halts = 0;
};

class EngineFixture : public ::testing::Test {
protected:
    // Override to change the machine (called by SetUp).
    virtual pc::MachineConfig Config() const;

    void SetUp() override;
    void TearDown() override;

    // Writes `bytes` as a host file in the DOS directory.
    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    // A NUL-terminated name in virtual memory.
    pc::FarPtr Name(const std::string& name);
    engine::LoadError Load(const std::vector<std::uint8_t>& bytes, std::uint32_t offset = 0);
    engine::LoadError LoadFile(const std::string& name, std::uint32_t offset = 0);
    // InitEngine, load, and let the sequencer run without the timer.
    void LoadAndRun(const ModuleBuilder& builder);
    void Ticks(int count);
    // Runs the sequencer until the row tick of `row` (count of row ticks so far).
    void RunRows(int rows);
    // Runs sequencer ticks until `count` row ticks were seen (or a bound).
    std::vector<std::pair<int, int>> TraceRows(std::size_t count);
    // Free paragraphs in the DOS chain.
    std::uint32_t FreeParagraphs() const;
    std::string ConsoleLine(int row) const;

    engine::ChannelState& Channel(int n) { return engine->channels[std::size_t(n)]; }
    engine::Voice& VoiceOf(int n) { return engine->voices[std::size_t(n)]; }
    engine::PlayerState& State() { return engine->playerState; }

    std::unique_ptr<ScratchDirectory> scratch;
    std::filesystem::path directory;
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<engine::Engine> engine;
    std::uint16_t dataSegment = 0;
    std::uint16_t nameSegment = 0;
};

}  // namespace korvan_test
