/*
 * Answers the card's 16 ports from a few flags and the clock, with no events queued. Bytes for the
 * write port go through the inline Write, which stamps the busy time, sends direct-output data to
 * the audio sink and hands the remaining commands to Command. A reset and the version command
 * leave their answers in the single readData_ slot, where a newer one replaces the older.
 */
#include "pc/sound_blaster.h"

namespace pc {

namespace {
constexpr std::uint8_t kResetAnswer = 0xAA;
constexpr std::uint8_t kCommandVersion = 0xE1;
}  // namespace

SoundBlaster::SoundBlaster(const EventQueue& clock, const AudioOut& audio, IoMap& io, std::uint16_t base)
    : clock_(clock), audio_(audio), io_(io), base_(base) {
    io_.Claim(base_, 16, this);
    // These do the same work as the kWriteOffset cases of In and Out, so the two must stay in
    // step.
    io_.Bind(
        std::uint16_t(base_ + kWriteOffset), this,
        [](PortDevice* d, std::uint16_t) {
            const auto* card = static_cast<SoundBlaster*>(d);
            return card->WriteStatus(card->clock_.Now());
        },
        [](PortDevice* d, std::uint16_t, std::uint8_t value) {
            auto* card = static_cast<SoundBlaster*>(d);
            card->Write(card->clock_.Now(), value);
        },
        IoMap::Hot::DspWrite);
}

SoundBlaster::~SoundBlaster() { io_.Release(base_, 16); }

std::uint8_t SoundBlaster::In(std::uint16_t port) {
    switch (port - base_) {
        case kWriteOffset: return WriteStatus(clock_.Now());
        case kReadDataOffset: readReady_ = false; return readData_;
        case kReadStatusOffset: return readReady_ ? 0xFF : 0x7F;
        default: return 0xFF;
    }
}

Tick SoundBlaster::StableUntil(std::uint16_t port, Tick now) const {
    // While busy, the status stays FFh until busyUntil_ unless another byte is written; otherwise
    // no stable span is given.
    if (port - base_ == kWriteOffset && now < busyUntil_) return busyUntil_;
    return now;
}

void SoundBlaster::Out(std::uint16_t port, std::uint8_t value) {
    switch (port - base_) {
        case kResetOffset:
            if (value & 1) {
                inReset_ = true;
            } else if (inReset_) {
                inReset_ = false;
                // A pending 10h is dropped, so the next byte written counts as a command and not
                // as a sample.
                directByteNext_ = false;
                readData_ = kResetAnswer;
                readReady_ = true;
            }
            break;
        case kWriteOffset: Write(clock_.Now(), value); break;
        default: break;
    }
}

void SoundBlaster::Command(std::uint8_t value) {
    switch (value) {
        case kCommandDirectOutput: directByteNext_ = true; break;
        case kCommandSpeakerOn: speakerOn_ = true; break;
        case kCommandSpeakerOff: speakerOn_ = false; break;
        case kCommandVersion:
            readData_ = 0x01;  // version 1.05 answers in two bytes; the first is enough here
            readReady_ = true;
            break;
        default: break;
    }
}

}  // namespace pc
