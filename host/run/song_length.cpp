#include "host/run/song_length.h"

#include <exception>

#include "host/run/player_hooks.h"

namespace host {

double MeasureSongLength(const ProgramInfo& program, const HostOptions& options, const std::string& dosName,
                         double limitSeconds) {
    try {
        pc::Machine machine(options.machine);
        PlayerHooks hooks(machine, nullptr, 1);
        machine.SetDebugObserver(&hooks);
        const pc::Tick limit = pc::Tick(limitSeconds * double(pc::kPitHz));
        machine.events.Add(limit, [](pc::Tick) { throw pc::PowerOff{0, ""}; });
        // Once the pass is over the rest (the fade, the exit screen) is not the song's.
        machine.vga.AddFrameObserver([&hooks](pc::Tick) {
            if (hooks.EscTime()) throw pc::PowerOff{0, ""};
        });
        try {
            program.entry(machine, machine.dos.LoadProgram(program.image(), options.commandTail, dosName));
        } catch (const pc::ProgramExit&) {
        } catch (const pc::PowerOff&) {}
        machine.SetDebugObserver(nullptr);
        if (!hooks.SongStart() || !hooks.EscTime() || hooks.LoadError() != 0) return 0;
        return double(*hooks.EscTime() - *hooks.SongStart()) / double(pc::kPitHz);
    } catch (const std::exception&) {
        return 0;  // a machine fault: the run itself will say so
    }
}

}  // namespace host
