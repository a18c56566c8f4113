/*
 * Sets up a machine with two DOS blocks, one for the engine's data and one for file names. The
 * initial data image is copied in before the engine is constructed on that segment. Names go to
 * the start of their block, so each replaces the last.
 */
#include "tests/engine/engine_rig.h"

#include <algorithm>
#include <stdexcept>

namespace korvan_test {

EngineRig::EngineRig(pc::MachineConfig config) : machine(std::make_unique<pc::Machine>(std::move(config))) {
    const pc::DosMemoryResult data = machine->dos.Allocate(engine::Engine::kDataParagraphs);
    // Sixteen paragraphs are 256 bytes, room for 255 characters and the NUL.
    const pc::DosMemoryResult names = machine->dos.Allocate(16);
    if (!data.Ok() || !names.Ok()) throw std::runtime_error("no DOS memory for the engine");
    dataSegment = data.segment;
    nameSegment = names.segment;
    const std::vector<std::uint8_t> image = engine::Engine::EngineDataImage();
    auto target = machine->memory.Bytes(dataSegment, 0, image.size());
    std::copy(image.begin(), image.end(), target.begin());
    engine = std::make_unique<engine::Engine>(*machine, dataSegment);
}

pc::FarPtr PutName(pc::Memory& memory, std::uint16_t segment, const std::string& name) {
    auto bytes = memory.Bytes(segment, 0, name.size() + 1);
    std::copy(name.begin(), name.end(), bytes.begin());
    bytes[name.size()] = 0;
    return {0, segment};
}

pc::FarPtr EngineRig::Name(const std::string& name) { return PutName(machine->memory, nameSegment, name); }

}  // namespace korvan_test
