// libFuzzer target: Sentrel on a data file of any bytes and length, with
// keys typed at times the input picks, against a stamp that matches the
// file or is off in its sum or its length. The run must end, by the keys
// the host answers each wait with, and its verdict must follow the stamp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "checker/checksum.h"
#include "checker/program.h"
#include "checker/program_image.h"
#include "pc/machine.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::uint8_t kSpacePress = 0x39, kSpaceRelease = 0xB9;

// Answers each wait a little after it starts, as the headless host does.
class KeyAnswerer : public checker::KeyWaitObserver {
public:
    explicit KeyAnswerer(pc::Machine& machine) : machine_(machine) {}
    void WaitingForKey() override {
        machine_.keyboard.Queue(machine_.Now() + pc::SecondsToTicks(0.1), kSpacePress);
        machine_.keyboard.Queue(machine_.Now() + pc::SecondsToTicks(0.15), kSpaceRelease);
    }

private:
    pc::Machine& machine_;
};

std::array<std::uint8_t, 4> Digits(std::uint16_t sum) {
    const std::string text = checker::WordToHex(sum);
    return {std::uint8_t(text[0]), std::uint8_t(text[1]), std::uint8_t(text[2]), std::uint8_t(text[3])};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 2) return 0;
    // Byte 0: what is wrong with the stamp (0 nothing, 1 the sum, 2 the
    // length); byte 1: keys typed early, one every 1/8 s; the rest: the file.
    const int wrong = bytes[0] % 3;
    const int earlyKeys = bytes[1] % 8;
    const std::string_view data(reinterpret_cast<const char*>(bytes + 2), size - 2);

    korvan_fuzz::Scratch scratch("checker");
    korvan_fuzz::WriteFile(scratch.Path() / "korvan2", "abc");
    korvan_fuzz::WriteFile(scratch.Path() / "KORVAN2.DAT", data);
    std::uint16_t sum = 0;
    for (const char c : data) sum = std::uint16_t(sum + std::uint8_t(c));
    if (wrong == 1) sum = std::uint16_t(sum + 1);
    std::uint32_t length = std::uint32_t(data.size()) + (wrong == 2 ? 1 : 0);
    std::array<std::uint8_t, 8> digits{};
    const auto program = Digits(0x0126);  // "abc"
    const auto file = Digits(sum);
    std::copy(program.begin(), program.end(), digits.begin());
    std::copy(file.begin(), file.end(), digits.begin() + 4);

    pc::MachineConfig config;
    config.dosDirectory = scratch.Path();
    pc::Machine machine(config);
    KeyAnswerer answerer(machine);
    machine.SetDebugObserver(&answerer);
    for (int i = 0; i < earlyKeys; ++i) {
        machine.keyboard.Queue(pc::SecondsToTicks(i / 8.0), kSpacePress);
        machine.keyboard.Queue(pc::SecondsToTicks(i / 8.0 + 0.01), kSpaceRelease);
    }
    machine.events.Add(pc::SecondsToTicks(60), [](pc::Tick) { throw pc::PowerOff{124, "time limit"}; });
    const pc::LoadedProgram loaded =
        machine.dos.LoadProgram(checker::BuildProgramImage(checker::ScrambleStamp(digits, {3, length})), "", "SENTREL");
    int code = -1;
    try {
        checker::RunSentrel(machine, loaded);
        code = 0;
    } catch (const pc::ProgramExit& exit) {
        code = exit.code;
    } catch (const pc::PowerOff&) {
        __builtin_trap();  // the run did not end
    }
    machine.SetDebugObserver(nullptr);
    if (code != (wrong == 0 ? checker::kExitIntact : checker::kExitErrors)) __builtin_trap();
    return 0;
}
