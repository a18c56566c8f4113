/*
 * Runs a small DOS program on the virtual machine: a timer interrupt feeds a triangle wave to the
 * Sound Blaster while the main loop changes a colour at each retrace, then a key press is logged
 * to a file. Its strings sit at fixed offsets in the image, and DOS calls reach them through the
 * segment the image was loaded at. The Sound Blaster is started first because its write port, or 0
 * for none, decides whether the interrupt handler outputs samples. The timer hook lives only as
 * long as the retrace loop, so the old vector is back before the program waits for a key.
 */
#include "tests/dosprog/test_program.h"

#include <array>
#include <cstring>
#include <string_view>

namespace testprog {

namespace {

// Layout of the code segment (offsets from the image start).
constexpr std::uint16_t kBanner = 0x0000;
constexpr std::uint16_t kPrompt = 0x0040;
constexpr std::uint16_t kDone = 0x0080;
constexpr std::uint16_t kLogName = 0x00C0;
// Blank in the image and filled at run time, since DOS writes from virtual memory.
constexpr std::uint16_t kLogLine = 0x00E0;
// Only an address for vector 8 to hold. The image has zeros here, and the routine installed at it
// is host code.
constexpr std::uint16_t kHandlerOffset = 0x0200;
constexpr std::uint16_t kImageBytes = 0x0400;

// The dollar sign ends the string for the DOS print call and is not shown.
constexpr std::string_view kBannerText = "Korvan II machine test\r\n$";
constexpr std::string_view kPromptText = "Press a key.\r\n$";
constexpr std::string_view kDoneText = "Key noted in TESTPROG.LOG. Bye.\r\n$";
// Carries no terminator of its own; the zero-filled image supplies the NUL after it.
constexpr std::string_view kLogNameText = "TESTPROG.LOG";
constexpr std::uint16_t kLogLineLength = 8;  // "key XX\r\n"

// The timer clock of 1193182 Hz divided by 97 gives about 12300 interrupts a second.
constexpr std::uint16_t kDivisor = 97;

void Put(std::vector<std::uint8_t>& image, std::uint16_t at, std::string_view text) {
    std::memcpy(image.data() + at, text.data(), text.size());
}

// Bit 7 set means the DSP is still busy. The poll count is bounded, so a card that does not answer
// cannot hang the caller.
bool WaitDspReady(pc::Machine& m, std::uint16_t port) {
    for (int i = 0; i < 2550; ++i)
        if (!(m.In(port) & 0x80)) return true;
    return false;
}

// Lets a retrace already in progress end before waiting for the next to begin, so two quick calls
// cannot count the same one twice.
void WaitRetrace(pc::Machine& m) {
    while (m.In(0x3DA) & 0x08) {}
    while (!(m.In(0x3DA) & 0x08)) {}
}

struct SoundHook {
    pc::Machine& m;
    pc::FarPtr saved{};
    std::uint16_t port;
    std::uint8_t phase = 0;
    std::uint64_t interrupts = 0;

    // The routine is installed before the vector points at it, and interrupts stay off until
    // vector and divisor agree. Command 0x34 selects timer channel 0, low byte then high byte,
    // mode 2.
    SoundHook(pc::Machine& machine, std::uint16_t codeSegment, std::uint16_t dspPort) : m(machine), port(dspPort) {
        pc::FarPtr handler{kHandlerOffset, codeSegment};
        m.InstallRoutine(
            handler, [](void* hook) { static_cast<SoundHook*>(hook)->Interrupt(); }, this);
        saved = m.dos.GetVector(8);
        m.DisableInterrupts();
        m.dos.SetVector(8, handler);
        m.Out(0x43, 0x34);
        m.Out(0x40, std::uint8_t(kDivisor));
        m.Out(0x40, std::uint8_t(kDivisor >> 8));
        m.EnableInterrupts();
    }
    // A divisor of 0 counts as 65536, the usual BIOS rate of about 18.2 Hz. It is put back with
    // interrupts off, so the old handler is not called at the fast rate.
    ~SoundHook() {
        m.DisableInterrupts();
        m.Out(0x43, 0x34);
        m.Out(0x40, 0);
        m.Out(0x40, 0);
        m.dos.SetVector(8, saved);
        m.EnableInterrupts();
    }
    // A triangle at about 96 Hz: deterministic and easy to recognise in a WAV.
    void Interrupt() {
        ++interrupts;
        // Phase 126 gives 252, 128 gives 254 and 254 gives 2. Steps of 2 wrap the byte after 128
        // interrupts, and 12300 / 128 is about 96 Hz.
        std::uint8_t sample = phase < 128 ? std::uint8_t(phase * 2) : std::uint8_t((255 - phase) * 2);
        phase = std::uint8_t(phase + 2);
        if (port) {
            WaitDspReady(m, port);
            // Direct output takes two bytes, the command 0x10 and then the sample, with a ready
            // wait before each.
            m.Out(port, 0x10);
            WaitDspReady(m, port);
            m.Out(port, sample);
        }
        // End of interrupt to the controller; without it no further timer interrupt would arrive.
        m.Out(0x20, 0x20);
    }
};

// Sixteen columns of 20 pixels in four bands of 50 lines, colours 16 to 79. The top left bar has
// colour 16, the entry that RunSoundAndRetraces cycles.
void DrawBars(pc::Machine& m) {
    auto screen = m.memory.Bytes(0xA000, 0, 64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[y * 320 + x] = std::uint8_t(16 + (x / 20) + (y / 50) * 16);
}

}  // namespace

pc::ProgramImage TestProgramImage() {
    pc::ProgramImage image;
    image.bytes.assign(kImageBytes, 0);
    Put(image.bytes, kBanner, kBannerText);
    Put(image.bytes, kPrompt, kPromptText);
    Put(image.bytes, kDone, kDoneText);
    Put(image.bytes, kLogName, kLogNameText);
    image.extraParagraphs = 0x100;  // 4 KiB of stack
    return image;
}

std::uint64_t RunSoundAndRetraces(pc::Machine& m, std::uint16_t codeSegment, std::uint16_t dspWritePort, int frames,
                                  const std::function<void(int frame)>& eachFrame) {
    SoundHook hook(m, codeSegment, dspWritePort);
    for (int f = 0; f < frames; ++f) {
        WaitRetrace(m);
        m.Out(0x3C8, 16);  // cycle one colour so every frame changes the DAC
        // DAC components have six bits, so the frame number wraps at 64.
        m.Out(0x3C9, std::uint8_t(f & 63));
        m.Out(0x3C9, 0);
        m.Out(0x3C9, std::uint8_t(63 - (f & 63)));
        if (eachFrame) eachFrame(f);
    }
    // The count is copied out before the hook's destructor restores the timer.
    return hook.interrupts;
}

std::uint16_t StartSoundBlaster(pc::Machine& m) {
    if (!m.GetSoundBlaster()) return 0;
    // The write port is base + 0x0C, so 6 below it is the reset port, which needs a 1, a short
    // delay and a 0.
    const std::uint16_t dsp = std::uint16_t(m.GetSoundBlaster()->Base() + 0x0C);
    m.Out(std::uint16_t(dsp - 6), 1);
    m.Loop(10);
    m.Out(std::uint16_t(dsp - 6), 0);
    if (!WaitDspReady(m, dsp)) return 0;
    m.Out(dsp, 0xD1);
    return dsp;
}

void TestProgramMain(pc::Machine& m, const pc::LoadedProgram& loaded) {
    std::uint16_t cs = loaded.imageSegment;
    m.dos.PrintString({kBanner, cs});
    const std::uint16_t dsp = StartSoundBlaster(m);
    m.bios.SetVideoMode(0x13);
    DrawBars(m);
    RunSoundAndRetraces(m, cs, dsp, 140);  // two seconds of sound and colour
    m.bios.SetVideoMode(0x03);
    m.dos.PrintString({kBanner, cs});
    m.dos.PrintString({kPrompt, cs});
    std::uint16_t key = m.bios.WaitKey();

    static constexpr char kHex[] = "0123456789ABCDEF";
    // Only the high byte of the key, its scan code, is logged: 0x1C0D gives "key 1C".
    std::array<char, kLogLineLength> line{'k',  'e', 'y', ' ', kHex[(key >> 12) & 15], kHex[(key >> 8) & 15],
                                          '\r', '\n'};
    std::memcpy(m.memory.Bytes(cs, kLogLine, kLogLineLength).data(), line.data(), line.size());
    // Mode 1 opens for writing. Create would empty an existing log, so it is tried only when the
    // open fails.
    auto opened = m.dos.Open({kLogName, cs}, 1);
    if (!opened.Ok()) opened = m.dos.Create({kLogName, cs}, 0);
    if (opened.Ok()) {
        // Origin 2 is the end of the file, so earlier lines are kept.
        m.dos.Seek(opened.value, 2, 0);
        m.dos.Write(opened.value, {kLogLine, cs}, kLogLineLength);
        m.dos.Close(opened.value);
        m.dos.PrintString({kDone, cs});
        m.dos.Exit(0);
    }
    m.dos.Exit(1);
}

}  // namespace testprog
