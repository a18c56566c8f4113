// A module-free workload for the window's CPU benchmark: what the player's
// show asks of the host, without the player. The timer interrupts 12301
// times a second and each interrupt writes one byte to the Sound Blaster's
// direct output; the foreground waits for every retrace and changes a
// palette entry and a strip of mode-13h pixels, so every frame is presented.
#include <cstddef>
#include <cstdint>

#include "host/run/program.h"
#include "tests/dosprog/test_program.h"

namespace {

constexpr int kSeconds = 10;

void Run(pc::Machine& m, const pc::LoadedProgram& loaded) {
    const std::uint16_t dsp = testprog::StartSoundBlaster(m);
    m.bios.SetVideoMode(0x13);
    auto screen = m.memory.Bytes(0xA000, 0, 64000);
    // Colours 32-191: the entry the sound loop cycles (16) stays off screen,
    // so each frame changes only the bar's row and its colour.
    for (int i = 0; i < 64000; ++i) screen[std::size_t(i)] = std::uint8_t(32 + i % 320 / 2);
    testprog::RunSoundAndRetraces(m, loaded.imageSegment, dsp, kSeconds * 70, [&](int frame) {
        m.Out(0x3C8, 200);
        m.Out(0x3C9, std::uint8_t(frame & 63));
        m.Out(0x3C9, 0);
        m.Out(0x3C9, std::uint8_t(63 - (frame & 63)));
        // A moving bar, like an oscilloscope trace.
        for (int x = 0; x < 320; ++x)
            screen[std::size_t(100 * 320 + x)] = std::uint8_t((x + frame) % 320 < 40 ? 200 : 15);
    });
    m.bios.SetVideoMode(0x03);
    m.dos.Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    host::ProgramInfo info;
    info.name = "frontends_workload";
    info.title = "Korvan II window workload";
    info.version = "1.0";
    info.summary = "Ten seconds of timer sound and retraces in mode 13h, for the window's CPU benchmark.";
    info.image = [] {
        pc::ProgramImage image;
        image.bytes.assign(0x400, 0);  // room for the test program's handler address
        image.extraParagraphs = 0x100;
        return image;
    };
    info.entry = Run;
    return host::RunProgram(info, argc, argv);
}
