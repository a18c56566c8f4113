// VGA (or, configured as "mono", an MDA-style monochrome adapter in mode 7).
//
//   3C0h: attribute controller index/data flip-flop (reset by reading 3DAh);
//         registers 00h-0Fh are the 16 text palette entries (default 00h-05h,
//         14h, 07h, 38h-3Fh), 10h mode control (bit 3 = blink enable).
//   3C1h read: attribute data.
//   3C7h write: DAC read index; read: DAC state (03h after a read index).
//   3C8h write/read: DAC write index.
//   3C9h: DAC data, three 6-bit values (red, green, blue) per entry; the
//         index advances by itself after each third byte, for reads and
//         writes alike (wrapping from 255 to 0).
//   3D4h/3D5h (3B4h/3B5h on mono): CRT controller index and data. A 16-bit
//         write to 3D4h writes the index (low byte) and then the value (high
//         byte). Registers kept: 00h-18h; 09h maximum scan line (bits 0-4 cell
//         height - 1, bit 7 scan doubling), 0Ah/0Bh cursor start/end (bit 5
//         of 0Ah hides the cursor), 0Ch/0Dh start address, 0Eh/0Fh cursor
//         location.
//   3DAh (3BAh on mono) read: input status 1; bit 3 vertical retrace, bit 0
//         display disabled (horizontal or vertical blanking).
//
// The display refreshes at 70 Hz (mode 7 and mode 3 too); the vertical retrace
// lasts kRetraceTicks at the start of each frame. Frame f starts at tick
// f * 1193182 / 70 (rounded down), exactly, so frames never drift.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/io_map.h"
#include "pc/types.h"

namespace pc {

class Machine;

enum class Adapter : std::uint8_t { Vga, Mono };

class Vga : public PortDevice {
public:
    static constexpr std::uint32_t kRefreshHz = 70;
    static constexpr Tick kRetraceTicks = 76;  // two scan lines' worth at 31.5 kHz
    static constexpr std::uint16_t kTextSegment = 0xB800;
    static constexpr std::uint16_t kMonoSegment = 0xB000;
    static constexpr std::uint16_t kGraphicsSegment = 0xA000;
    static constexpr std::uint8_t kRetraceBit = 0x08;
    static constexpr std::uint16_t kAttributePort = 0x3C0;
    static constexpr std::uint16_t kAttributeReadPort = 0x3C1;
    static constexpr std::uint16_t kDacReadIndexPort = 0x3C7;
    static constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
    static constexpr std::uint16_t kDacDataPort = 0x3C9;
    static constexpr std::uint16_t kColourCrtcPort = 0x3D4;  // index; data at +1
    static constexpr std::uint16_t kMonoCrtcPort = 0x3B4;
    static constexpr std::uint16_t kColourStatusPort = 0x3DA;
    static constexpr std::uint16_t kMonoStatusPort = 0x3BA;

    Vga(Machine& machine, IoMap& io, Adapter adapter);

    std::uint8_t In(std::uint16_t port) override;
    void Out(std::uint16_t port, std::uint8_t value) override;
    // The DAC data port takes whole strings (a palette load is 768 bytes).
    bool TakesBlocks(std::uint16_t port) const override { return port == kDacDataPort; }
    void OutBlock(std::uint16_t port, const std::uint8_t* data, std::size_t count) override;
    void InBlock(std::uint16_t port, std::uint8_t* data, std::size_t count) override;
    // Input status 1 cannot change before the next retrace edge.
    Tick StableUntil(std::uint16_t port, Tick now) const override;

    // Programs the registers for a BIOS mode (3, 7 or 13h): loads the standard
    // DAC, the attribute palette and the CRTC values (register 9 = 4Fh in mode
    // 3 and 7, 41h in mode 13h). Clearing memory is the BIOS's job.
    void SetMode(std::uint8_t mode);

    Adapter GetAdapter() const { return adapter_; }
    std::uint8_t Mode() const { return mode_; }
    bool GraphicsMode() const { return mode_ == 0x13; }
    std::uint16_t TextSegment() const { return adapter_ == Adapter::Mono ? kMonoSegment : kTextSegment; }
    std::uint16_t CrtcPort() const { return adapter_ == Adapter::Mono ? kMonoCrtcPort : kColourCrtcPort; }

    using DacEntry = std::array<std::uint8_t, 3>;  // 6-bit red, green, blue
    const std::array<DacEntry, 256>& Dac() const { return dac_; }
    std::uint8_t Crtc(std::uint8_t index) const { return index < crtc_.size() ? crtc_[index] : 0; }
    // Text cell height in scan lines: CRTC register 9 bits 0-4, plus one.
    int CellHeight() const { return (crtc_[9] & 0x1F) + 1; }
    std::uint8_t AttributePalette(int index) const { return attribute_[index & 15]; }
    bool BlinkEnabled() const { return (attributeMode_ & 0x08) != 0; }
    // Cursor location as a character offset (CRTC 0Eh/0Fh), shape from 0Ah/0Bh.
    std::uint16_t CursorOffset() const { return std::uint16_t(crtc_[0x0E] << 8 | crtc_[0x0F]); }
    std::uint8_t CursorStart() const { return crtc_[0x0A]; }
    std::uint8_t CursorEnd() const { return crtc_[0x0B]; }
    std::uint16_t StartAddress() const { return std::uint16_t(crtc_[0x0C] << 8 | crtc_[0x0D]); }

    // Retrace timing.
    static Tick FrameStart(std::uint64_t frame);
    std::uint64_t FrameAt(Tick time) const;
    bool InRetrace(Tick time) const;
    // The next time after `time` at which bit 3 of input status 1 changes.
    Tick NextRetraceEdge(Tick time) const;

    // Called at the start of every vertical retrace (the host presents the
    // picture and paces the machine there). At most a few observers.
    void AddFrameObserver(std::function<void(Tick)> observer);

private:
    void ScheduleFrame(std::uint64_t frame);
    void LoadStandardDac();
    std::uint8_t ReadDac();
    void WriteDac(std::uint8_t value);
    void WriteCrtc(std::uint8_t value);
    void WriteAttribute(std::uint8_t value);
    std::uint8_t ReadAttribute() const;
    std::uint16_t StatusPort() const;

    Machine& machine_;
    Adapter adapter_;
    std::uint8_t mode_ = 3;
    std::array<DacEntry, 256> dac_{};
    std::uint8_t dacWriteIndex_ = 0;
    std::uint8_t dacReadIndex_ = 0;
    int dacWriteComponent_ = 0;
    int dacReadComponent_ = 0;
    DacEntry dacLatch_{};
    bool dacReading_ = false;
    std::array<std::uint8_t, 0x19> crtc_{};
    std::uint8_t crtcIndex_ = 0;
    std::array<std::uint8_t, 16> attribute_{};
    std::uint8_t attributeMode_ = 0x0C;
    std::uint8_t attributeIndex_ = 0;
    bool attributeFlipFlopData_ = false;
    std::vector<std::function<void(Tick)>> frameObservers_;
};

}  // namespace pc
