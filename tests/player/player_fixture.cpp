/*
 * Starts a virtual PC on a scratch directory, loads the player image into it and runs it until an
 * exception carries out the exit code. Keys and checks are queued before the run, because control
 * comes back only when the program has ended. Load takes the snapshot of the machine's state
 * first, so a test can compare it with a later one. The screen helpers then read what is left in
 * text memory.
 */
#include "tests/player/player_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace player_test {

pc::Tick Seconds(double seconds) { return pc::SecondsToTicks(seconds); }

Resources Resources::Take(pc::Machine& machine) {
    Resources resources;
    // 256 interrupt vectors of four bytes each fill the first 1024 bytes of memory. They are
    // copied, so the snapshot stays as it was while the program runs.
    auto table = machine.memory.Bytes(0, 0, 1024);
    resources.vectors.assign(table.begin(), table.end());
    resources.picMask = machine.pic.Mask();
    resources.timer0Count = machine.pit.Channel(0).count;
    resources.port61 = machine.systemPort.Value();
    return resources;
}

DacSpy::DacSpy(pc::Machine& machine) : machine_(machine) { machine_.io.Claim(0x3C7, 3, this); }

DacSpy::~DacSpy() { machine_.io.Claim(0x3C7, 3, &machine_.vga); }

std::uint8_t DacSpy::In(std::uint16_t port) { return machine_.vga.In(port); }

void DacSpy::Out(std::uint16_t port, std::uint8_t value) {
    machine_.vga.Out(port, value);
    // The VGA has already taken the byte, so the table copied below includes it. Writes to the
    // other two ports pass through uncounted.
    if (port != 0x3C9) return;
    if (machine_.vga.GraphicsMode()) {
        ++graphicsWrites;
        lastGraphicsDac = machine_.vga.Dac();
    } else {
        ++textWrites;
    }
}

PlayerRun::PlayerRun(pc::MachineConfig config) {
    config.dosDirectory = directory;
    machine = std::make_unique<pc::Machine>(config);
    machine->SetAudioSink(&sound);
    dacSpy = std::make_unique<DacSpy>(*machine);
    machine->vga.AddFrameObserver([this](pc::Tick) {
        if (machine->vga.GraphicsMode()) sawGraphics = true;
    });
}

PlayerRun::~PlayerRun() {
    // `sound` is declared after `machine` and so destroyed before it; the sink is detached first.
    // The spy must also go while the machine exists, because its destructor hands the DAC ports
    // back to the VGA.
    machine->SetAudioSink(nullptr);
    program.reset();
    dacSpy.reset();
}

void PlayerRun::At(double seconds, std::function<void(player::Program&)> check) {
    checks_.push_back({Seconds(seconds), std::move(check)});
}

int PlayerRun::Run(const std::string& tail) {
    Load(tail);
    return RunLoaded();
}

void PlayerRun::Load(const std::string& tail) {
    before = Resources::Take(*machine);
    loaded = machine->dos.LoadProgram(player::BuildProgramImage(), tail);
    program = std::make_unique<player::Program>(*machine, loaded);
}

int PlayerRun::RunLoaded() {
    for (auto& [time, check] : checks_) {
        machine->events.Add(time, [this, check = check](pc::Tick) { check(*program); });
    }
    // A runaway program is stopped well after any test's scripted end.
    machine->events.Add(Seconds(120), [](pc::Tick) { throw pc::PowerOff{99, "test time limit"}; });
    try {
        program->Run();
    } catch (const pc::ProgramExit& exit) {
        return exit.code;
    } catch (const pc::PowerOff& off) {
        // Marks the test as failed even if the caller ignores the returned code.
        ADD_FAILURE() << "the player did not end: " << off.reason;
        return off.exitCode;
    }
}

std::string PlayerRun::TextRow(int row) const {
    std::string text;
    // A cell takes two bytes, character then attribute, and a row 160. Row 2, column 3 is at
    // offset 160 + 4 = 164, with its attribute at 165.
    for (int column = 1; column <= 80; ++column)
        text.push_back(char(machine->memory.Read8(0xB800, std::uint16_t((row - 1) * 160 + (column - 1) * 2))));
    return text;
}

std::uint8_t PlayerRun::Attribute(int row, int column) const {
    return machine->memory.Read8(0xB800, std::uint16_t((row - 1) * 160 + (column - 1) * 2 + 1));
}

std::filesystem::path RealModule() {
    std::filesystem::path file = "/usr/share/games/tecnoballz/musics/area1-game.mod";
    return std::filesystem::exists(file) ? file : std::filesystem::path{};
}

}  // namespace player_test
