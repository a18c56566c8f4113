/*
 * Gives each engine test a scratch DOS directory, a machine and an engine, and drives the
 * sequencer by direct calls rather than by the timer. SetUp moves the machine and engine out of a
 * temporary EngineRig. Modules pass through a host file that the engine then opens by its DOS
 * name.
 */
#include "tests/engine/engine_fixture.h"

#include <algorithm>
#include <fstream>

#include "tests/engine/engine_rig.h"

namespace korvan_test {

pc::MachineConfig EngineFixture::Config() const { return {}; }

void EngineFixture::SetUp() {
    scratch = std::make_unique<ScratchDirectory>("korvan-engine");
    directory = scratch->Path();
    pc::MachineConfig config = Config();
    // Set after Config, so an override cannot redirect the DOS directory.
    config.dosDirectory = directory;
    EngineRig rig(config);
    machine = std::move(rig.machine);
    engine = std::move(rig.engine);
    dataSegment = rig.dataSegment;
    nameSegment = rig.nameSegment;
}

void EngineFixture::TearDown() {
    // The engine was built on the machine, so it goes first; the directory outlives both.
    engine.reset();
    machine.reset();
    scratch.reset();
}

void EngineFixture::WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(directory / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

pc::FarPtr EngineFixture::Name(const std::string& name) { return PutName(machine->memory, nameSegment, name); }

engine::LoadError EngineFixture::Load(const std::vector<std::uint8_t>& bytes, std::uint32_t offset) {
    // Each call overwrites the same file, so only the latest module is on disk.
    WriteFile("song.mod", bytes);
    return LoadFile("SONG.MOD", offset);
}

engine::LoadError EngineFixture::LoadFile(const std::string& name, std::uint32_t offset) {
    return engine->LoadModule(Name(name), offset);
}

void EngineFixture::LoadAndRun(const ModuleBuilder& builder) {
    engine->InitEngine(engine::Engine::kAutoDevice);
    ASSERT_EQ(Load(builder.Build()), engine::load_error::kNone);
    // A load leaves the sequencer halted, and ticks would not advance the song until this is
    // cleared.
    engine->playerState.sequencerHalted = 0;
}

void EngineFixture::Ticks(int count) {
    for (int i = 0; i < count; ++i) engine->SequencerTick();
}

void EngineFixture::RunRows(int rows) {
    // Every row lasts `speed` ticks; the first row comes on the speed-th tick.
    for (int i = 0; i < rows; ++i) {
        // The tick may already be 0 on entry, so one call must come before the check.
        do {
            engine->SequencerTick();
        } while (engine->playerState.tick != 0);
    }
}

std::vector<std::pair<int, int>> EngineFixture::TraceRows(std::size_t count) {
    RowRecorder recorder;
    engine->SetRowObserver(&recorder);
    // The bound ends the loop if the song halts: asking for 4 rows gives up after 160 ticks and
    // returns fewer.
    for (std::size_t tick = 0; recorder.rows.size() < count && tick < count * 40; ++tick) engine->SequencerTick();
    // The recorder is local, so the engine must drop its pointer before the return.
    engine->SetRowObserver(nullptr);
    return recorder.rows;
}

std::uint32_t EngineFixture::FreeParagraphs() const {
    std::uint32_t total = 0;
    for (const auto& block : machine->dos.Blocks()) {
        // Owner 0 marks a free block; the sum spans all of them, not just the largest.
        if (block.owner == 0) total += block.paragraphs;
    }
    return total;
}

std::string EngineFixture::ConsoleLine(int row) const {
    std::string line;
    for (int column = 0; column < 80; ++column) {
        // A text cell is two bytes with the character first, so row 1 starts at offset 160.
        line.push_back(char(machine->memory.Read8(0xB800, std::uint16_t((row * 80 + column) * 2))));
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

}  // namespace korvan_test
