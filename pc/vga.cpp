// The VGA: DAC, attribute controller, CRT controller and input status 1, with
// the register sets of the three BIOS modes the programs use.
//
// Mode tables. The CRTC values are those of a VGA's own mode set for 80 x 25
// text (9 x 16 cells, 400 lines) and for 320 x 200 x 256 (200 lines doubled
// to 400). The DAC of the text modes holds the 64 colours of the EGA-style
// rgbRGB code in entries 0-3Fh, since the attribute palette (00h-05h, 14h,
// 07h, 38h-3Fh) points into exactly those; mode 7 on a monochrome monitor
// uses the grey code of the same 64 entries (08h normal, 10h dim, 18h bright).
// Entries 40h-FFh, and the whole table in mode 13h, get the 256-colour
// default: 16 EGA colours, 16 greys, nine 24-step hue wheels, 8 blacks. A
// mode set thus leaves the same DAC whatever was there before.
//
// Horizontal blanking is not modelled: bit 0 of input status 1 follows the
// vertical retrace, so a polling loop sees one change per edge only.
#include "pc/vga.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"

namespace pc {

namespace {

constexpr std::uint8_t kCrtcProtect = 0x80;  // register 11h bit 7: 00h-07h locked
constexpr std::uint8_t kDisplayDisabledBit = 0x01;

using CrtcTable = std::array<std::uint8_t, 0x19>;

// 80 x 25 text, cursor lines 13-14 of the 16-line cell.
constexpr CrtcTable kTextCrtc = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                                 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
// Mode 7 differs only in the underline row (register 14h).
constexpr CrtcTable kMonoCrtc = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                                 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x0D, 0x96, 0xB9, 0xA3, 0xFF};
// 320 x 200 x 256: two scan lines per pixel row, doubleword addressing.
constexpr CrtcTable kGraphicsCrtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};

using AttributeTable = std::array<std::uint8_t, 16>;
constexpr AttributeTable kColourAttributes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                              0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr AttributeTable kMonoAttributes = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                            0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
constexpr AttributeTable kIdentityAttributes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

// Attribute mode control: line graphics + blink (text), + mono, graphics + 8-bit colour.
constexpr std::uint8_t kTextAttributeMode = 0x0C;
constexpr std::uint8_t kMonoAttributeMode = 0x0E;
constexpr std::uint8_t kGraphicsAttributeMode = 0x41;

// The 16 steps of the grey ramp in entries 10h-1Fh.
constexpr std::array<std::uint8_t, 16> kGreyRamp = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// EGA colour n of the 16-colour set: blue 1, green 2, red 4, bright 8; brown
// (6) has its green halved.
Vga::DacEntry EgaColour(int n) {
    auto level = [&](int bit) { return std::uint8_t(((n & bit) ? 42 : 0) + ((n & 8) ? 21 : 0)); };
    Vga::DacEntry entry = {level(4), level(2), level(1)};
    if (n == 6) entry[1] = 21;
    return entry;
}

// One of the 64 colours of the rgbRGB code: bits 0-2 primary blue, green,
// red at 42, bits 3-5 secondary blue, green, red at 21.
Vga::DacEntry RgbRgbColour(int n) {
    auto level = [&](int primary, int secondary) {
        return std::uint8_t(((n & primary) ? 42 : 0) + ((n & secondary) ? 21 : 0));
    };
    return {level(4, 32), level(2, 16), level(1, 8)};
}

// Grey code of mode 7 on the same 64 entries: bit 3 normal, bit 4 intensity.
Vga::DacEntry MonoColour(int n) {
    auto v = std::uint8_t(((n & 8) ? 42 : 0) + ((n & 16) ? 21 : 0));
    return {v, v, v};
}

// A hue wheel of 24 entries between a low and a high level: blue, magenta,
// red, yellow, green, cyan and back towards blue, four steps per sixth.
void FillHueWheel(std::array<Vga::DacEntry, 256>& dac, int first, int low, int high) {
    std::array<std::uint8_t, 5> step{};
    for (int k = 0; k < 5; ++k) {
        // k quarters of the way from low to high, halves rounded down.
        step[std::size_t(k)] = std::uint8_t(low + (k * (high - low) + 1) / 4);
    }
    auto rise = [&](int i) { return step[std::size_t(i)]; };
    auto fall = [&](int i) { return step[std::size_t(4 - i)]; };
    const auto lo = step[0];
    const auto hi = step[4];
    for (int i = 0; i < 4; ++i) {
        dac[std::size_t(first + i)] = {rise(i), lo, hi};       // blue -> magenta
        dac[std::size_t(first + 4 + i)] = {hi, lo, fall(i)};   // magenta -> red
        dac[std::size_t(first + 8 + i)] = {hi, rise(i), lo};   // red -> yellow
        dac[std::size_t(first + 12 + i)] = {fall(i), hi, lo};  // yellow -> green
        dac[std::size_t(first + 16 + i)] = {lo, hi, rise(i)};  // green -> cyan
        dac[std::size_t(first + 20 + i)] = {lo, fall(i), hi};  // cyan -> blue
    }
}

std::array<Vga::DacEntry, 256> DefaultDac() {
    std::array<Vga::DacEntry, 256> dac{};
    for (int n = 0; n < 16; ++n) dac[std::size_t(n)] = EgaColour(n);
    for (int n = 0; n < 16; ++n) {
        auto g = kGreyRamp[std::size_t(n)];
        dac[std::size_t(16 + n)] = {g, g, g};
    }
    // Three intensities, each at high, medium and low saturation: the low
    // level is 0, half, and five sevenths of the high one.
    constexpr std::array<int, 3> kIntensity = {63, 28, 16};
    int first = 32;
    for (int high : kIntensity) {
        for (int low : {0, high / 2, high * 5 / 7}) {
            FillHueWheel(dac, first, low, high);
            first += 24;
        }
    }
    // 248-255 stay black.
    return dac;
}

}  // namespace

Vga::Vga(Machine& machine, IoMap& io, Adapter adapter) : machine_(machine), adapter_(adapter) {
    io.Claim(kAttributePort, 2, this);
    io.Claim(kDacReadIndexPort, 3, this);
    io.Claim(CrtcPort(), 2, this);
    io.Claim(StatusPort(), 1, this);
    SetMode(adapter_ == Adapter::Mono ? 0x07 : 0x03);
    ScheduleFrame(0);
}

std::uint16_t Vga::StatusPort() const { return adapter_ == Adapter::Mono ? kMonoStatusPort : kColourStatusPort; }

std::uint8_t Vga::In(std::uint16_t port) {
    if (port == StatusPort()) {
        attributeFlipFlopData_ = false;  // reading status resets the 3C0h flip-flop
        return InRetrace(machine_.Now()) ? std::uint8_t(kRetraceBit | kDisplayDisabledBit) : 0;
    }
    if (port == CrtcPort()) return crtcIndex_;
    if (port == CrtcPort() + 1) return Crtc(crtcIndex_);
    switch (port) {
        case kAttributePort: return attributeIndex_;
        case kAttributeReadPort: return ReadAttribute();
        case kDacReadIndexPort: return dacReading_ ? 0x03 : 0x00;
        case kDacWriteIndexPort: return dacWriteIndex_;
        case kDacDataPort: return ReadDac();
        default: return 0xFF;
    }
}

void Vga::Out(std::uint16_t port, std::uint8_t value) {
    if (port == CrtcPort()) {
        crtcIndex_ = value;
        return;
    }
    if (port == CrtcPort() + 1) {
        WriteCrtc(value);
        return;
    }
    switch (port) {
        case kAttributePort: WriteAttribute(value); break;
        case kDacReadIndexPort:
            dacReadIndex_ = value;
            dacReadComponent_ = 0;
            dacReading_ = true;
            break;
        case kDacWriteIndexPort:
            dacWriteIndex_ = value;
            dacWriteComponent_ = 0;
            dacReading_ = false;
            break;
        case kDacDataPort: WriteDac(value); break;
        default: break;
    }
}

// Whole entries go straight in; a partial entry at either end goes through
// the latch as single writes would. The index is kept in a local: the byte
// stores into the table would otherwise make it reload after each one.
void Vga::OutBlock(std::uint16_t, const std::uint8_t* data, std::size_t count) {
    while (count > 0 && dacWriteComponent_ != 0) {
        WriteDac(*data++);
        --count;
    }
    if (count >= 3) {
        // Whole entries up to the end of the table at a time: 6-bit values
        // straight into the contiguous table (the index wraps from 255 to 0).
        static_assert(sizeof(dac_) == 256 * 3, "the DAC table is 768 contiguous bytes");
        auto* table = reinterpret_cast<std::uint8_t*>(dac_.data());
        while (count >= 3) {
            const std::size_t entries = std::min<std::size_t>(count / 3, 256u - dacWriteIndex_);
            std::uint8_t* to = table + std::size_t(dacWriteIndex_) * 3;
            const std::size_t bytes = entries * 3;
            std::size_t i = 0;
            // Eight values per mask; the caller's bytes never overlap the table.
            for (; i + 8 <= bytes; i += 8) {
                std::uint64_t eight;
                std::memcpy(&eight, data + i, 8);
                eight &= 0x3F3F3F3F3F3F3F3Fu;
                std::memcpy(to + i, &eight, 8);
            }
            for (; i < bytes; ++i) to[i] = std::uint8_t(data[i] & 0x3F);
            dacWriteIndex_ = std::uint8_t(dacWriteIndex_ + entries);
            data += entries * 3;
            count -= entries * 3;
        }
        dacLatch_ = dac_[std::uint8_t(dacWriteIndex_ - 1)];
    }
    while (count-- > 0) WriteDac(*data++);
}

void Vga::InBlock(std::uint16_t, std::uint8_t* data, std::size_t count) {
    while (count > 0 && dacReadComponent_ != 0) {
        *data++ = ReadDac();
        --count;
    }
    const auto* table = reinterpret_cast<const std::uint8_t*>(dac_.data());
    while (count >= 3) {
        const std::size_t entries = std::min<std::size_t>(count / 3, 256u - dacReadIndex_);
        std::memcpy(data, table + std::size_t(dacReadIndex_) * 3, entries * 3);
        dacReadIndex_ = std::uint8_t(dacReadIndex_ + entries);
        data += entries * 3;
        count -= entries * 3;
    }
    while (count-- > 0) *data++ = ReadDac();
}

Tick Vga::StableUntil(std::uint16_t port, Tick now) const { return port == StatusPort() ? NextRetraceEdge(now) : now; }

void Vga::SetMode(std::uint8_t mode) {
    const CrtcTable* crtc = &kTextCrtc;
    const AttributeTable* attributes = &kColourAttributes;
    std::uint8_t attributeMode = kTextAttributeMode;
    switch (mode) {
        case 0x07:
            crtc = &kMonoCrtc;
            attributes = &kMonoAttributes;
            attributeMode = kMonoAttributeMode;
            break;
        case 0x13:
            crtc = &kGraphicsCrtc;
            attributes = &kIdentityAttributes;
            attributeMode = kGraphicsAttributeMode;
            break;
        default: mode = 0x03; break;
    }
    mode_ = mode;
    crtc_ = *crtc;
    crtcIndex_ = 0;
    attribute_ = *attributes;
    attributeMode_ = attributeMode;
    attributeIndex_ = 0;
    attributeFlipFlopData_ = false;
    LoadStandardDac();
}

void Vga::LoadStandardDac() {
    dac_ = DefaultDac();
    if (mode_ != 0x13) {
        for (int n = 0; n < 64; ++n) {
            dac_[std::size_t(n)] = mode_ == 0x07 ? MonoColour(n) : RgbRgbColour(n);
        }
    }
    dacWriteIndex_ = 0;
    dacReadIndex_ = 0;
    dacWriteComponent_ = 0;
    dacReadComponent_ = 0;
    dacReading_ = false;
}

std::uint8_t Vga::ReadDac() {
    std::uint8_t value = dac_[dacReadIndex_][std::size_t(dacReadComponent_)];
    if (++dacReadComponent_ == 3) {
        dacReadComponent_ = 0;
        dacReadIndex_ = std::uint8_t(dacReadIndex_ + 1);  // wraps from 255 to 0
    }
    return value;
}

void Vga::WriteDac(std::uint8_t value) {
    dacLatch_[std::size_t(dacWriteComponent_)] = std::uint8_t(value & 0x3F);
    if (++dacWriteComponent_ == 3) {
        // The entry changes only when its third component arrives.
        dac_[dacWriteIndex_] = dacLatch_;
        dacWriteComponent_ = 0;
        dacWriteIndex_ = std::uint8_t(dacWriteIndex_ + 1);
    }
}

void Vga::WriteCrtc(std::uint8_t value) {
    if (crtcIndex_ >= crtc_.size()) return;
    if (crtcIndex_ <= 0x07 && (crtc_[0x11] & kCrtcProtect)) {
        // Locked timing registers; only the line-compare bit 8 of 07h stays open.
        if (crtcIndex_ == 0x07) crtc_[0x07] = std::uint8_t((crtc_[0x07] & ~0x10) | (value & 0x10));
        return;
    }
    crtc_[crtcIndex_] = value;
}

void Vga::WriteAttribute(std::uint8_t value) {
    if (!attributeFlipFlopData_) {
        attributeIndex_ = std::uint8_t(value & 0x3F);
    } else {
        std::uint8_t index = attributeIndex_ & 0x1F;
        if (index < 0x10) {
            attribute_[index] = std::uint8_t(value & 0x3F);
        } else if (index == 0x10) {
            attributeMode_ = value;
        }
    }
    attributeFlipFlopData_ = !attributeFlipFlopData_;
}

std::uint8_t Vga::ReadAttribute() const {
    std::uint8_t index = attributeIndex_ & 0x1F;
    if (index < 0x10) return attribute_[index];
    if (index == 0x10) return attributeMode_;
    return 0x00;
}

Tick Vga::FrameStart(std::uint64_t frame) { return frame * kPitHz / kRefreshHz; }

std::uint64_t Vga::FrameAt(Tick time) const {
    // The largest f with f * kPitHz / kRefreshHz (rounded down) <= time.
    return (kRefreshHz * (time + 1) - 1) / kPitHz;
}

bool Vga::InRetrace(Tick time) const { return time - FrameStart(FrameAt(time)) < kRetraceTicks; }

Tick Vga::NextRetraceEdge(Tick time) const {
    const std::uint64_t frame = FrameAt(time);
    const Tick retraceEnd = FrameStart(frame) + kRetraceTicks;
    return time < retraceEnd ? retraceEnd : FrameStart(frame + 1);
}

void Vga::AddFrameObserver(std::function<void(Tick)> observer) { frameObservers_.push_back(std::move(observer)); }

void Vga::ScheduleFrame(std::uint64_t frame) {
    machine_.events.Add(FrameStart(frame), [this, frame](Tick when) {
        // The next frame is queued first, so an observer that ends the run
        // (by throwing) leaves the queue consistent.
        ScheduleFrame(frame + 1);
        for (auto& observer : frameObservers_) observer(when);
    });
}

}  // namespace pc
