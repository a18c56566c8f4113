// libFuzzer target: the whole player program on the machine, headless, as
// a run with a module and scripted keys: "KEYS\0MODULE" (no NUL: no keys).
// The player gets the module as SONG.MOD on its drive C: and plays for a
// few virtual seconds, mixing 244 samples a tick as in play. A machine
// fault (the program doing what would crash a PC) is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/run/key_script.h"
#include "pc/machine.h"
#include "player/program.h"
#include "player/program_image.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr pc::Tick kRunTicks = 4 * pc::kPitHz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    const std::size_t nul = input.find('\0');
    const std::string_view keys = nul == std::string_view::npos ? std::string_view() : input.substr(0, nul);
    const std::string_view module = nul == std::string_view::npos ? input : input.substr(nul + 1);

    korvan_fuzz::Scratch scratch("player");
    korvan_fuzz::WriteFile(scratch.Path() / "SONG.MOD", module);
    pc::MachineConfig config;
    config.dosDirectory = scratch.Path();
    pc::Machine machine(config);
    try {
        for (const host::ScriptedCode& code : host::ParseKeyScript(keys)) {
            if (code.time < kRunTicks) machine.keyboard.Queue(code.time, code.code);
        }
    } catch (const host::KeyScriptError&) {
        // Not a script: the run goes on without keys.
    }
    machine.events.Add(kRunTicks, [](pc::Tick) { throw pc::PowerOff{124, ""}; });
    try {
        const pc::LoadedProgram loaded = machine.dos.LoadProgram(player::BuildProgramImage(), " SONG.MOD", "KORVAN2");
        player::RunKorvan2(machine, loaded);
    } catch (const pc::ProgramExit&) {
    } catch (const pc::PowerOff&) {}
    return 0;
}
