// libFuzzer target: arbitrary bytes as a module file, loaded at offset 0
// (and, from the first two bytes, at an offset inside the same file), then
// played for a few thousand sequencer ticks with the mixer and the
// oscilloscope running between them.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "pc/machine.h"

namespace {

constexpr int kTicks = 3000;
constexpr int kSamplesPerTick = 6;

std::filesystem::path FuzzDirectory() {
    return std::filesystem::temp_directory_path() / ("korvan-fuzz-" + std::to_string(::getpid()));
}

void Play(const std::filesystem::path& directory, std::uint32_t offset) {
    pc::MachineConfig config;
    config.dosDirectory = directory;
    pc::Machine machine(config);
    const auto data = machine.dos.Allocate(engine::Engine::kDataParagraphs);
    const auto names = machine.dos.Allocate(1);
    if (!data.Ok() || !names.Ok()) __builtin_trap();
    const auto image = engine::Engine::EngineDataImage();
    auto target = machine.memory.Bytes(data.segment, 0, image.size());
    std::copy(image.begin(), image.end(), target.begin());
    const char name[] = "FUZZ.MOD";
    auto nameBytes = machine.memory.Bytes(names.segment, 0, sizeof name);
    std::copy(name, name + sizeof name, nameBytes.begin());

    engine::Engine player(machine, data.segment);
    player.InitEngine(engine::Engine::kAutoDevice);
    if (player.LoadModule({0, names.segment}, offset) != engine::load_error::kNone) return;
    player.playerState.sequencerHalted = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        player.SequencerTick();
        for (int i = 0; i < kSamplesPerTick; ++i) player.DrawScopeDot(player.MixSample());
    }
    if (!player.StopPlayback()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::filesystem::path directory = FuzzDirectory();
    std::filesystem::create_directories(directory);
    {
        std::ofstream out(directory / "fuzz.mod", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    }
    Play(directory, 0);
    if (size >= 2) Play(directory, std::uint32_t(bytes[0] | bytes[1] << 8) % 2048u);
    return 0;
}
