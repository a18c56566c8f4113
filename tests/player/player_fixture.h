// Runs the player in-process on a fresh virtual PC, with spies on the DAC
// and the sound output, and snapshots of what the program must give back.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/support/audio_capture.h"
#include "tests/support/scratch_directory.h"
#include "player/program.h"

namespace player_test {

inline constexpr pc::Tick kFrameTicks = pc::kPitHz / 70;  // one refresh
inline constexpr std::uint8_t kEscPress = 0x01, kEscRelease = 0x81;
inline constexpr std::uint8_t kAPress = 0x1E, kARelease = 0x9E;

pc::Tick Seconds(double seconds);

// The hardware state the player takes over and must hand back.
struct Resources {
    std::vector<std::uint8_t> vectors;  // the whole vector table
    std::uint8_t picMask = 0;
    std::uint32_t timer0Count = 0;
    std::uint8_t port61 = 0;
    static Resources Take(pc::Machine& machine);
};

using SoundRecorder = korvan_test::AudioCapture;

// Sits on the DAC ports in front of the VGA and remembers the colour table
// as it stood after the last write made in mode 13h.
class DacSpy : public pc::PortDevice {
public:
    explicit DacSpy(pc::Machine& machine);
    ~DacSpy() override;
    std::uint8_t In(std::uint16_t port) override;
    void Out(std::uint16_t port, std::uint8_t value) override;
    std::array<pc::Vga::DacEntry, 256> lastGraphicsDac{};
    int graphicsWrites = 0;
    int textWrites = 0;

private:
    pc::Machine& machine_;
};

class PlayerRun {
public:
    explicit PlayerRun(pc::MachineConfig config = {});
    ~PlayerRun();

    // Loads the player with `tail` (as DOS builds it: "" or " ARGS") and
    // runs it to its end; returns the exit code.
    int Run(const std::string& tail);
    // The same in two steps, so a test can change the machine in between.
    void Load(const std::string& tail);
    int RunLoaded();
    // Queues a scan code at a virtual time.
    void Key(double seconds, std::uint8_t code) { machine->keyboard.Queue(Seconds(seconds), code); }
    // Runs `check` inside the machine at a virtual time, with the program.
    void At(double seconds, std::function<void(player::Program&)> check);

    korvan_test::ScratchDirectory scratch{"korvan-player"};
    std::filesystem::path directory = scratch.Path();
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<player::Program> program;
    pc::LoadedProgram loaded;
    SoundRecorder sound;
    std::unique_ptr<DacSpy> dacSpy;
    Resources before;
    bool sawGraphics = false;
    // The text screen's characters (row 1..25, column 1..80) and attributes.
    std::string TextRow(int row) const;
    std::uint8_t Attribute(int row, int column) const;

private:
    std::vector<std::pair<pc::Tick, std::function<void(player::Program&)>>> checks_;
};

// A module of tecnoballz-data, or an empty path when it is not installed.
std::filesystem::path RealModule();

}  // namespace player_test
