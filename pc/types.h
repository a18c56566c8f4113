// Basic types shared by every part of the virtual PC.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace pc {

// Virtual time is counted in PIT input ticks: the 1193182 Hz crystal divided
// down as on every PC. Integer time keeps every run bit-for-bit repeatable.
using Tick = std::uint64_t;
inline constexpr Tick kPitHz = 1193182;
inline constexpr Tick kNever = ~Tick{0};

// Converts virtual seconds (possibly fractional, from the command line) to
// ticks once, at the edge; inside the machine time is never floating point.
Tick SecondsToTicks(double seconds);

// Deleter of what calloc gave: the system's zeroed pages, for the machine's
// large tables, touched only where they are written.
struct CallocFree {
    void operator()(void* bytes) const { std::free(bytes); }
};

// A real-mode far pointer as it is stored in memory: offset word first.
struct FarPtr {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;
    constexpr std::uint32_t Linear() const { return std::uint32_t(segment) * 16u + offset; }
    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// Something the program did that real hardware would have answered with a
// crash or a hang (an interrupt vector into nowhere, memory past the end).
// The runner reports it and ends the run.
class MachineFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by DOS function 4Ch; unwinds the program back to the runner.
struct ProgramExit {
    std::uint8_t code = 0;
};

// Thrown by the host (time limit, window closed) to switch the PC off.
struct PowerOff {
    int exitCode = 0;
    std::string reason;
};

}  // namespace pc
