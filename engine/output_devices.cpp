// Output device probes: parallel-port DACs from the BIOS table, then a
// Sound Blaster DSP at one of six base ports.
#include "engine/engine.h"

namespace engine {

namespace {
constexpr std::uint16_t kFirstBase = 0x210;
constexpr std::uint16_t kLastBase = 0x260;  // 270h is not tried
constexpr std::uint16_t kBaseStep = 0x10;
constexpr std::uint32_t kResetLoop = 10;
}  // namespace

// Every slot's port goes into the table, 0 included, and the first one that isn't 0 becomes the
// device. With none, outputDevice ends as kDeviceNone, whatever it held before.
void Engine::DetectParallelDac() {
    OutputDevice found = kDeviceNone;
    for (int slot = 0; slot < 4; ++slot) {
        const std::uint16_t base =
            machine_.Peek16(pc::Bios::kDataSegment, std::uint16_t(pc::Bios::kPrinterPorts + 2 * slot));
        deviceTable[slot + 2].port = base;
        if (base != 0 && found == kDeviceNone) found = OutputDevice(kDeviceLpt1 + slot);
    }
    outputDevice = found;
}

// Patches one character of the message printed on success: base 220h shifted right by 4 is 22h,
// whose low nibble gives '2'.
void Engine::SetMessageDigit(std::uint16_t base) {
    machine_.memory.Write8(dataSegment_, kMessageDigitOffset, std::uint8_t('0' + (base >> 4 & 0x0F)));
}

// When no base answers, outputDevice keeps its earlier value, so a parallel port found before
// stays selected.
void Engine::DetectSoundBlaster() {
    for (std::uint16_t base = kFirstBase; base <= kLastBase; base = std::uint16_t(base + kBaseStep)) {
        SetMessageDigit(base);
        machine_.Out(std::uint16_t(base + pc::SoundBlaster::kResetOffset), 1);
        machine_.Loop(kResetLoop);
        machine_.Out(std::uint16_t(base + pc::SoundBlaster::kResetOffset), 0);
        const auto writePort = std::uint16_t(base + pc::SoundBlaster::kWriteOffset);
        if (WaitDspWriteReady(writePort)) {
            machine_.dos.PrintString({kMessageOffset, dataSegment_});
            machine_.Out(writePort, pc::SoundBlaster::kCommandSpeakerOn);
            // The write port is stored, not the base, because StartPlayback copies this entry to
            // outputPort unchanged.
            deviceTable[kDeviceSoundBlaster].port = writePort;
            outputDevice = kDeviceSoundBlaster;
            return;
        }
    }
}

// Polls until the busy bit reads clear, giving up after 10 * 255 = 2550 reads.
bool Engine::WaitDspWriteReady(std::uint16_t port) {
    for (int outer = 0; outer < 10; ++outer) {
        for (int inner = 0; inner < 255; ++inner) {
            if ((machine_.In(port) & pc::SoundBlaster::kBusy) == 0) return true;
        }
    }
    return false;
}

}  // namespace engine
