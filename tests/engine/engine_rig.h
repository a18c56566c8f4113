// A fresh machine with a fresh engine on it, as the program sets them up:
// the engine's data area in a DOS block of its own, and a block for the
// file names handed to the loader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "pc/machine.h"

namespace korvan_test {

// Writes `name` NUL-terminated at `segment`:0 and returns its address.
pc::FarPtr PutName(pc::Memory& memory, std::uint16_t segment, const std::string& name);

struct EngineRig {
    // Throws std::runtime_error when DOS has no memory for the blocks.
    explicit EngineRig(pc::MachineConfig config);

    // `name` as a NUL-terminated string in virtual memory.
    pc::FarPtr Name(const std::string& name);

    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<engine::Engine> engine;
    std::uint16_t dataSegment = 0;
    std::uint16_t nameSegment = 0;
};

}  // namespace korvan_test
