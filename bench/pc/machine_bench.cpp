// One virtual second of the player-like workload: 12301 timer interrupts,
// each writing the Sound Blaster, and 70 retrace waits. Reports virtual
// seconds per CPU second.
#include <benchmark/benchmark.h>

#include "pc/machine.h"
#include "tests/dosprog/test_program.h"

namespace {

void VirtualSecond(benchmark::State& state) {
    pc::Machine machine;
    machine.bios.SetVideoMode(0x13);
    std::uint64_t interrupts = 0;
    for (auto _ : state) {
        interrupts += testprog::RunSoundAndRetraces(machine, 0x2000, 0x22C, 70);
    }
    state.counters["interrupts_per_run"] = benchmark::Counter(double(interrupts) / double(state.iterations()));
    // Each iteration is one virtual second.
    state.counters["virtual_s_per_cpu_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(VirtualSecond)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
