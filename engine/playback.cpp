// Playback control: the IRQ0 hook, the timer's sample rate, and the small
// settings the foreground may change while the song plays.
#include "engine/engine.h"

namespace engine {

namespace {
constexpr std::uint8_t kAllMasked = 0xFF;
constexpr std::uint8_t kChannel0RateGenerator = 0x34;  // channel 0, low/high, mode 2, binary
constexpr std::uint8_t kChannel2OneShotLow = 0x90;     // channel 2, low byte only, mode 0
constexpr std::uint8_t kChannel2SquareWave = 0xB6;     // channel 2, low/high, mode 3
constexpr std::uint8_t kSpeakerBits = pc::SystemPort::kTimer2Gate | pc::SystemPort::kSpeakerData;
}  // namespace

// Fails with nothing changed unless both flags are 1. Unhooking comes first: on a restart,
// HookTimer would otherwise save the engine's own handler as the vector to restore.
bool Engine::StartPlayback() {
    if (engineReady != 1 || moduleLoaded != 1) return false;
    UnhookTimer();
    // A requested device number beyond the table has no port.
    outputPort = outputDevice < deviceTable.size() ? deviceTable[outputDevice].port : 0;
    HookTimer();
    return true;
}

// All interrupts on this controller stay masked while the vector and the timer change, so no tick
// arrives between the two. The saved mask goes back only afterwards, and the sequencer is released
// last.
void Engine::HookTimer() {
    timerHooked = 1;
    savedTimerVector = machine_.dos.GetVector(kTimerVector);
    savedPicMask = machine_.In(pc::Pic::kMaskPort);
    machine_.DisableInterrupts();
    machine_.Out(pc::Pic::kMaskPort, kAllMasked);
    machine_.EnableInterrupts();
    machine_.dos.SetVector(kTimerVector, SampleInterruptAddress());
    machine_.Out(pc::Pit::kControlPort, kChannel0RateGenerator);
    // The control word announced low byte, then high byte; the channel takes the two writes in
    // that order.
    machine_.Out(pc::Pit::kChannel0Port, std::uint8_t(pitDivisor));
    machine_.Out(pc::Pit::kChannel0Port, std::uint8_t(pitDivisor >> 8));
    machine_.Out(pc::Pit::kControlPort, kChannel2OneShotLow);
    // Only the gate and data bits are set; the port's other bits keep their values.
    machine_.Out(pc::SystemPort::kPort, std::uint8_t(machine_.In(pc::SystemPort::kPort) | kSpeakerBits));
    machine_.DisableInterrupts();
    machine_.Out(pc::Pic::kMaskPort, savedPicMask);
    machine_.EnableInterrupts();
    playerState.sequencerHalted = 0;
}

// The hardware is restored only if it was hooked, so a repeated call just halts the sequencer
// again.
void Engine::UnhookTimer() {
    if (engineReady == 1 && timerHooked == 1) {
        timerHooked = 0;
        machine_.DisableInterrupts();
        machine_.Out(pc::Pic::kMaskPort, kAllMasked);
        machine_.EnableInterrupts();
        machine_.Out(pc::SystemPort::kPort, std::uint8_t(machine_.In(pc::SystemPort::kPort) & ~kSpeakerBits));
        machine_.Out(pc::Pit::kControlPort, kChannel0RateGenerator);
        // A count of 0 means 65536 to the timer, which gives the BIOS rate of about 18.2 ticks a
        // second.
        machine_.Out(pc::Pit::kChannel0Port, 0);
        machine_.Out(pc::Pit::kChannel0Port, 0);
        // Playback left channel 2 taking single-byte counts; the two-byte beep count needs this
        // mode first.
        machine_.Out(pc::Pit::kControlPort, kChannel2SquareWave);
        machine_.Out(pc::Pit::kChannel2Port, std::uint8_t(pc::Bios::kBeepCount));
        machine_.Out(pc::Pit::kChannel2Port, std::uint8_t(pc::Bios::kBeepCount >> 8));
        machine_.dos.SetVector(kTimerVector, savedTimerVector);
        machine_.DisableInterrupts();
        machine_.Out(pc::Pic::kMaskPort, savedPicMask);
        machine_.EnableInterrupts();
    }
    playerState.sequencerHalted = 1;
}

// The timer is unhooked before the blocks are freed, so its interrupt can't play from memory
// already returned. On false, the segments not yet freed remain in their tables and another call
// tries them again.
bool Engine::StopPlayback() {
    if (timerHooked == 1) UnhookTimer();
    const bool released = ReleaseModule();
    // Nothing may start on blocks that went back to DOS.
    moduleLoaded = 0;
    return released;
}

std::uint16_t Engine::SetScopeColour(std::uint8_t colour) {
    const std::uint8_t previous = scopeColour;
    scopeColour = colour;
    return previous;
}

void Engine::ScopeOn() { scopeEnabled = 1; }

void Engine::ScopeOff() { scopeEnabled = 0; }

// Only stores the scale; no voice volume is recomputed here.
void Engine::SetVolumeScale(std::uint8_t value) {
    for (ChannelState& channel : channels) channel.volumeScale = value;
}

std::array<std::uint8_t, 4> Engine::GetVoiceVolumes() const {
    return {voices[0].volume, voices[1].volume, voices[2].volume, voices[3].volume};
}

}  // namespace engine
