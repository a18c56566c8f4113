// The sample interrupt: one output sample from the four voices per timer
// interrupt, delivered to the output device, and a sequencer tick every
// samplesPerTick interrupts. The mix itself is in mixer.cpp.
#include "engine/engine.h"

namespace engine {

namespace {
// A DSP takes a data byte within a few microseconds; 32 reads (about 27 us)
// leave the sample period room for the foreground even when the DSP never
// answers (a requested device 1 without a card), instead of starving it.
constexpr int kDspWaitReads = 32;
}  // namespace

inline void Engine::WaitDspBit7Clear() {
    // Locals: the machine's stores would otherwise make the compiler read
    // both again on every pass.
    pc::Machine& machine = machine_;
    const std::uint16_t port = outputPort;
    for (int i = 0; i < kDspWaitReads; ++i) {
        if ((machine.In(port) & pc::SoundBlaster::kBusy) == 0) return;
    }
}

void Engine::SampleInterrupt() {
    if (outputDevice == kDeviceSoundBlaster) {
        WaitDspBit7Clear();
        machine_.Out(outputPort, pc::SoundBlaster::kCommandDirectOutput);
    }
    const std::uint8_t outputByte = MixSample();
    DeliverSample(outputByte);
    if (scopeEnabled != 0) DrawScopeDot(outputByte);
    machine_.Out(pc::Pic::kCommandPort, pc::Pic::kNonSpecificEoi);
    tickCountdown = std::uint16_t(tickCountdown - 1);
    if (tickCountdown != 0) return;
    tickCountdown = samplesPerTick;
    SequencerTick();
}

void Engine::DeliverSample(std::uint8_t outputByte) {
    switch (outputDevice) {
        case kDeviceSoundBlaster:
            WaitDspBit7Clear();
            machine_.Out(outputPort, outputByte);
            return;
        case kDeviceLpt1:
        case kDeviceLpt1 + 1:
        case kDeviceLpt1 + 2:
        case kDeviceLpt1 + 3: machine_.Out(outputPort, outputByte); return;
        default: {
            // No DAC: timer channel 2 in mode 0 holds the speaker low for
            // `count` input ticks of each sample period and high for the
            // rest, so the sample's level becomes the pulse width. A higher
            // byte gives a shorter low phase. Never 0 (that would be 65536).
            unsigned count = ((outputByte ^ 0xFFu) * pitDivisor >> 8) + 1;
            if (count > 0xFF) count = 0xFF;
            machine_.Out(pc::Pit::kChannel2Port, std::uint8_t(count));
            return;
        }
    }
}

}  // namespace engine
