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

// The song on a fresh machine in a scratch folder, or a skip with the reason.
struct SongRun {
    std::filesystem::path directory;
    PlayingMachine playing;
    ~SongRun() {
        if (playing.player) playing.player->StopPlayback();
        if (!directory.empty()) std::filesystem::remove_all(directory);
    }
};

bool PrepareSong(benchmark::State& state, SongRun& run) {
    if (!std::filesystem::exists(kModule)) {
        state.SkipWithError("tecnoballz-data is not installed");
        return false;
    }
    run.directory = std::filesystem::temp_directory_path() / "korvan-engine-bench";
    std::filesystem::create_directories(run.directory);
    std::filesystem::copy_file(kModule, run.directory / "song.mod", std::filesystem::copy_options::overwrite_existing);
    run.playing = StartSong(run.directory);
    if (!run.playing.machine) {
        state.SkipWithError("the module did not load");
        return false;
    }
    return true;
}

void BM_EngineAudioSecondsPerCpuSecond(benchmark::State& state) {
    SongRun run;
    if (!PrepareSong(state, run)) return;
    constexpr double kSecondsPerIteration = 10.0;
    const pc::Tick ticks = pc::Tick(kSecondsPerIteration * pc::kPitHz);
    for (auto _ : state) {
        run.playing.machine->Elapse(ticks);
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(kSecondsPerIteration * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["interrupts"] = double(run.playing.machine->InterruptCount(0));
}

BENCHMARK(BM_EngineAudioSecondsPerCpuSecond)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The engine's own work per output sample with no machine around it: the
// mix, and a sequencer tick every samplesPerTick samples, in the order the
// sample interrupt does them; with the argument 1 also the oscilloscope's
// dot. The two differ by the oscilloscope's share, and the whole path above
// less these is the machine's (timer, interrupt controller, the ports, the
// foreground's retrace waits).
void BM_EngineWorkPerSample(benchmark::State& state) {
    SongRun run;
    if (!PrepareSong(state, run)) return;
    engine::Engine& player = *run.playing.player;
    const bool scope = state.range(0) != 0;
    constexpr int kSamplesPerIteration = 12301;  // one audio second
    for (auto _ : state) {
        for (int i = 0; i < kSamplesPerIteration; ++i) {
            const std::uint8_t outputByte = player.MixSample();
            benchmark::DoNotOptimize(outputByte);
            if (scope) player.DrawScopeDot(outputByte);
            player.tickCountdown = std::uint16_t(player.tickCountdown - 1);
            if (player.tickCountdown == 0) {
                player.tickCountdown = player.samplesPerTick;
                player.SequencerTick();
            }
        }
    }
    state.counters["s_per_sample"] = benchmark::Counter(
        double(kSamplesPerIteration), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_EngineWorkPerSample)->ArgName("scope")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
