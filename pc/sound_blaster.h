// Sound Blaster DSP at a configurable base (210h..280h; none on machines
// configured without a card). Only what direct-mode playback needs:
//
//   base+6 write: reset. Writing 1 then 0 resets the DSP; afterwards AAh waits
//                 in the read port.
//   base+Ah read: read data (AAh after a reset, else the last byte again).
//   base+Ch write: command / data. D1h speaker on, D3h speaker off, 10h direct
//                 8-bit output: the next byte written is output at once, at
//                 the current virtual time. E1h version: 01h waits in the
//                 read port (the major number of 1.05; the minor one is not
//                 given). Other commands are accepted and ignored.
//   base+Ch read: write status; bit 7 set while the DSP is busy taking the
//                 previous byte (a few microseconds after each write).
//   base+Eh read: read status; bit 7 set while read data waits.
#pragma once

#include <cstdint>

#include "pc/audio_sink.h"
#include "pc/event_queue.h"
#include "pc/io_map.h"
#include "pc/types.h"

namespace pc {

class SoundBlaster final : public PortDevice {
public:
    static constexpr std::uint16_t kResetOffset = 0x06;
    static constexpr std::uint16_t kReadDataOffset = 0x0A;
    static constexpr std::uint16_t kWriteOffset = 0x0C;
    static constexpr std::uint16_t kReadStatusOffset = 0x0E;
    static constexpr std::uint8_t kCommandDirectOutput = 0x10;
    static constexpr std::uint8_t kCommandSpeakerOn = 0xD1;
    static constexpr std::uint8_t kCommandSpeakerOff = 0xD3;
    static constexpr std::uint8_t kBusy = 0x80;
    // How long the DSP stays busy after a byte, in PIT ticks (about 1.7 us).
    static constexpr Tick kBusyTicks = 2;

    SoundBlaster(const EventQueue& clock, const AudioOut& audio, IoMap& io, std::uint16_t base);
    ~SoundBlaster() override;

    std::uint8_t In(std::uint16_t port) override;
    void Out(std::uint16_t port, std::uint8_t value) override;
    Tick StableUntil(std::uint16_t port, Tick now) const override;

    std::uint16_t Base() const { return base_; }
    bool SpeakerOn() const { return speakerOn_; }
    // Time until which the write port reads busy.
    Tick BusyUntil() const { return busyUntil_; }

    // The write port, taken several times per sample by direct-mode
    // playback: the machine runs these inline.
    std::uint8_t WriteStatus(Tick now) const {
        return now < busyUntil_ || inReset_ ? std::uint8_t(0xFF) : std::uint8_t(0x7F);
    }
    [[gnu::always_inline]] void Write(Tick now, std::uint8_t value) {
        busyUntil_ = now + kBusyTicks;
        // Direct-mode playback, two writes per sample, goes first.
        if (directByteNext_) {
            directByteNext_ = false;
            if (AudioSink* sink = audio_.sink) sink->DacByte(now, value, DacSource::SoundBlaster);
            return;
        }
        if (value == kCommandDirectOutput) {
            directByteNext_ = true;
            return;
        }
        Command(value);
    }

private:
    void Command(std::uint8_t value);

    const EventQueue& clock_;
    const AudioOut& audio_;
    IoMap& io_;
    std::uint16_t base_;
    bool speakerOn_ = false;
    bool inReset_ = false;
    std::uint8_t readData_ = 0xFF;
    bool readReady_ = false;
    // The next byte written is direct-output data (the only command with a
    // data byte here).
    bool directByteNext_ = false;
    Tick busyUntil_ = 0;
};

}  // namespace pc
