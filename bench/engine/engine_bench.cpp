// Audio seconds the engine produces per CPU second on the virtual PC: a real
// module through the Sound Blaster with the oscilloscope drawing, the whole
// path from the timer interrupt to the DSP port.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "pc/machine.h"

namespace {

const std::filesystem::path kModule = "/usr/share/games/tecnoballz/musics/tecnoballz.mod";

struct PlayingMachine {
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<engine::Engine> player;
};

PlayingMachine StartSong(const std::filesystem::path& directory) {
    PlayingMachine result;
    pc::MachineConfig config;
    config.soundBlasterBase = 0x220;
    config.dosDirectory = directory;
    result.machine = std::make_unique<pc::Machine>(config);
    pc::Machine& machine = *result.machine;
    const auto data = machine.dos.Allocate(engine::Engine::kDataParagraphs);
    const auto names = machine.dos.Allocate(1);
    const auto image = engine::Engine::EngineDataImage();
    auto target = machine.memory.Bytes(data.segment, 0, image.size());
    std::copy(image.begin(), image.end(), target.begin());
    const char name[] = "SONG.MOD";
    auto nameBytes = machine.memory.Bytes(names.segment, 0, sizeof name);
    std::copy(name, name + sizeof name, nameBytes.begin());
    machine.bios.SetVideoMode(0x13);
    result.player = std::make_unique<engine::Engine>(machine, data.segment);
    result.player->InitEngine(engine::Engine::kAutoDevice);
    if (result.player->LoadModule({0, names.segment}, 0) != engine::load_error::kNone) return {};
    result.player->ScopeOn();
    result.player->StartPlayback();
    return result;
}

void BM_EngineAudioSecondsPerCpuSecond(benchmark::State& state) {
    if (!std::filesystem::exists(kModule)) {
        state.SkipWithError("tecnoballz-data is not installed");
        return;
    }
    const auto directory = std::filesystem::temp_directory_path() / "korvan-engine-bench";
    std::filesystem::create_directories(directory);
    std::filesystem::copy_file(kModule, directory / "song.mod", std::filesystem::copy_options::overwrite_existing);
    PlayingMachine playing = StartSong(directory);
    if (!playing.machine) {
        state.SkipWithError("the module did not load");
        return;
    }
    constexpr double kSecondsPerIteration = 10.0;
    const pc::Tick ticks = pc::Tick(kSecondsPerIteration * pc::kPitHz);
    for (auto _ : state) {
        playing.machine->Elapse(ticks);
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(kSecondsPerIteration * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["interrupts"] = double(playing.machine->InterruptCount(0));
    playing.player->StopPlayback();
    std::filesystem::remove_all(directory);
}

BENCHMARK(BM_EngineAudioSecondsPerCpuSecond)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
