// A module-free workload for the window's CPU benchmark: what the player's
// show asks of the host, without the player. The timer interrupts 12301
// times a second and each interrupt writes one byte to the Sound Blaster's
// direct output; the foreground waits for every retrace and changes a
// palette entry and a strip of mode-13h pixels, so every frame is presented.
#include <cstdint>

#include "host/program.h"

namespace {

constexpr std::uint16_t kDivisor = 97;
constexpr std::uint16_t kHandlerOffset = 0x0100;
constexpr int kSeconds = 10;

bool WaitDsp(pc::Machine& m, std::uint16_t port) {
    for (int i = 0; i < 2550; ++i)
        if ((m.In(port) & 0x80) == 0) return true;
    return false;
}

void WaitRetrace(pc::Machine& m) {
    while ((m.In(0x3DA) & 0x08) != 0) {
    }
    while ((m.In(0x3DA) & 0x08) == 0) {
    }
}

void Run(pc::Machine& m, const pc::LoadedProgram& loaded) {
    const std::uint16_t dsp = m.GetSoundBlaster() ? std::uint16_t(m.GetSoundBlaster()->Base() + 0x0C) : 0;
    if (dsp != 0) {
        m.Out(std::uint16_t(dsp - 6), 1);
        m.Loop(10);
        m.Out(std::uint16_t(dsp - 6), 0);
        if (WaitDsp(m, dsp)) m.Out(dsp, 0xD1);
    }
    m.bios.SetVideoMode(0x13);
    auto screen = m.memory.Bytes(0xA000, 0, 64000);
    for (int i = 0; i < 64000; ++i) screen[std::size_t(i)] = std::uint8_t(i % 320 / 2);

    std::uint8_t phase = 0;
    const pc::FarPtr handler{kHandlerOffset, loaded.imageSegment};
    m.InstallRoutine(handler, [&m, &phase, dsp] {
        // A 95 Hz triangle through the DSP's direct output.
        const std::uint8_t sample = phase < 128 ? std::uint8_t(phase * 2) : std::uint8_t((255 - phase) * 2);
        phase = std::uint8_t(phase + 2);
        if (dsp != 0 && WaitDsp(m, dsp)) m.Out(dsp, 0x10);
        if (dsp != 0 && WaitDsp(m, dsp)) m.Out(dsp, sample);
        m.Out(0x20, 0x20);
    });
    const pc::FarPtr saved = m.dos.GetVector(8);
    m.DisableInterrupts();
    m.dos.SetVector(8, handler);
    m.Out(0x43, 0x34);
    m.Out(0x40, std::uint8_t(kDivisor));
    m.Out(0x40, std::uint8_t(kDivisor >> 8));
    m.EnableInterrupts();

    for (int frame = 0; frame < kSeconds * 70; ++frame) {
        WaitRetrace(m);
        m.Out(0x3C8, 200);
        m.Out(0x3C9, std::uint8_t(frame & 63));
        m.Out(0x3C9, 0);
        m.Out(0x3C9, std::uint8_t(63 - (frame & 63)));
        // A moving bar, like an oscilloscope trace.
        for (int x = 0; x < 320; ++x) screen[std::size_t(100 * 320 + x)] = std::uint8_t((x + frame) % 320 < 40 ? 200 : 15);
    }

    m.DisableInterrupts();
    m.Out(0x43, 0x34);
    m.Out(0x40, 0);
    m.Out(0x40, 0);
    m.dos.SetVector(8, saved);
    m.EnableInterrupts();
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
        image.bytes.assign(0x200, 0);
        image.extraParagraphs = 0x100;
        return image;
    };
    info.entry = Run;
    return host::RunProgram(info, argc, argv);
}
