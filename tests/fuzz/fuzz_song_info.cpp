// libFuzzer target: the host's song inspection on a module file of any
// bytes: read through drive C:'s sandbox, the refusal with and without
// --force, the reasons for every load error and the warning. The bytes it
// keeps must be the file's, its head their start, and --force must let any
// regular file through.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/run/song_info.h"
#include "pc/machine.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    korvan_fuzz::Scratch scratch("song-info");
    const std::string_view file(reinterpret_cast<const char*>(bytes), size);
    korvan_fuzz::WriteFile(scratch.Path() / "IN.MOD", file);
    pc::MachineConfig config;
    config.dosDirectory = scratch.Path();
    pc::Machine machine(config);
    const std::optional<host::SongInfo> song = host::InspectSong(machine.dos, " IN.MOD");
    if (!song || !song->readable || song->size != size) __builtin_trap();
    const std::size_t kept = std::min<std::size_t>(size, std::size_t(host::kLongestModule) + 1);
    if (song->bytes.size() != kept || !std::equal(song->bytes.begin(), song->bytes.end(), bytes)) __builtin_trap();
    if (!std::equal(song->head.begin(), song->head.end(), song->bytes.begin())) __builtin_trap();
    if (host::ModuleRefusal(*song, true)) __builtin_trap();
    const auto refusal = host::ModuleRefusal(*song, false);
    if (refusal && refusal->rfind("IN.MOD: ", 0) != 0) __builtin_trap();
    for (int code = 0; code <= 9; ++code) {
        if (host::LoadFailureReason(*song, code).rfind("IN.MOD: ", 0) != 0) __builtin_trap();
    }
    // A file refused unless forced is one the warning names when forced.
    if (refusal.has_value() != host::NotAModuleWarning(*song).has_value()) __builtin_trap();
    (void)host::SongLabel(*song);
    return 0;
}
