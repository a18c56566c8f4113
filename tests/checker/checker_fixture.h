// A scratch drive C: for the checker, and the checker run in-process on a
// fresh virtual PC with keys and screen snapshots at virtual times.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/program_image.h"
#include "pc/machine.h"
#include "tests/support/scratch_directory.h"

namespace checker_test {

// A folder of its own per test, removed afterwards.
using ScratchDirectory = korvan_test::ScratchDirectory;

std::vector<std::uint8_t> Bytes(std::string_view text);
std::vector<std::uint8_t> Repeated(std::size_t count, std::uint8_t value);

// The stamp of two expected sums ("0126", "00FF") and lengths in bytes.
checker::StoredStamp StampOf(std::string_view programSum, std::uint32_t programLength, std::string_view dataSum,
                             std::uint32_t dataLength);

// The 80 x 25 text screen at one moment.
struct Screen {
    std::array<std::uint8_t, 4000> cells{};
    std::uint8_t Character(int column, int row) const { return cells[std::size_t(((row - 1) * 80 + column - 1) * 2)]; }
    std::uint8_t Attribute(int column, int row) const {
        return cells[std::size_t(((row - 1) * 80 + column - 1) * 2 + 1)];
    }
    // `count` characters from (column, row).
    std::string Text(int column, int row, int count) const;
};
Screen TakeScreen(const pc::Machine& machine, std::uint16_t segment = 0xB800);

// Compares a screen with a file of 25 character lines and 25 attribute lines
// (see screens/README); an empty string when they agree, else the cells
// that differ.
// With KORVAN_WRITE_SCREENS=1 in the environment the file is written from
// the screen instead (to regenerate after an intended change; review them).
std::string CompareWithFile(const Screen& screen, const std::filesystem::path& file);

// Sentrel loaded on a fresh machine whose drive C: is `directory`.
class CheckerRun {
public:
    CheckerRun(const std::filesystem::path& directory, const checker::StoredStamp& stamp,
               pc::MachineConfig config = {});
    // A key press and release at a virtual time.
    void Key(double seconds);
    // A snapshot of the text screen at a virtual time.
    void SnapshotAt(double seconds);
    // Runs the program to its end; the exit code, or nullopt when it was
    // still running at `limitSeconds`.
    std::optional<int> Run(double limitSeconds = 30);

    pc::Machine machine;
    std::vector<Screen> snapshots;

private:
    checker::StoredStamp stamp_;
};

}  // namespace checker_test
