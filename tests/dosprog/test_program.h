// A small DOS program of our own that uses the machine the way the player
// does: it hooks IRQ0 at divisor 97, writes one byte per interrupt to the
// Sound Blaster, waits for retraces, reads a key through int 16h, appends a
// line to a file, restores everything and exits.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/machine.h"

namespace testprog {

pc::ProgramImage TestProgramImage();
void TestProgramMain(pc::Machine& machine, const pc::LoadedProgram& loaded);

// The interrupt-and-retrace part on its own: hooks IRQ0 (Sound Blaster at
// `dspWritePort`, 0 for none), waits `frames` retraces while cycling one
// palette entry and calling `eachFrame` (if given) after each, and unhooks.
// Returns the number of interrupts taken. Used by the benchmarks.
std::uint64_t RunSoundAndRetraces(pc::Machine& machine, std::uint16_t codeSegment, std::uint16_t dspWritePort,
                                  int frames, const std::function<void(int frame)>& eachFrame = {});

// Resets the Sound Blaster, if the machine has one, and switches its speaker
// on. Returns its write port, or 0 when there is none or it does not answer.
std::uint16_t StartSoundBlaster(pc::Machine& machine);

}  // namespace testprog
