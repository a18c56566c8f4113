// Row-start effects: sample offset, position jump, set volume, pattern break,
// set speed, and the extended commands shared with the per-tick effects.
#include "engine/engine.h"
#include "engine/tables.h"

namespace engine {

namespace {
constexpr std::uint8_t kMaxVolume = 64;
constexpr std::uint8_t kLastRow = 63;
constexpr std::uint8_t kSpeedLimit = 32;  // 20h and above would be a tempo: ignored
}  // namespace

void Engine::RowEffects(int channel) {
    AdvanceInvertLoop(channel);
    switch (channels[channel].command & 0x0F) {
        case 0x9: SampleOffsetEffect(channel); break;
        case 0xB: PositionJump(channel); break;
        case 0xD: PatternBreak(channel); break;
        case 0xE: ExtendedEffect(channel); break;
        case 0xF: SetSpeedEffect(channel); break;
        case 0xC: SetVolumeEffect(channel); break;
        // Undo a pitch left by the last tick's arpeggio or vibrato.
        default: RefreshVoiceStep(channel); break;
    }
}

void Engine::SampleOffsetEffect(int channel) {
    ChannelState& ch = channels[channel];
    Voice& voice = voices[channel];
    if (ch.parameter != 0) ch.sampleOffset = ch.parameter;  // 900 reuses the last offset
    const auto offset = std::uint16_t(ch.sampleOffset * 256u);
    if (offset < voice.end) {
        voice.position = offset;
    } else {
        voice.end = voice.position;  // ends at its next sample, or goes to its loop
    }
}

void Engine::PositionJump(int channel) {
    // NextPosition adds the 1 back; B00 gives 255 here and 0 after it.
    playerState.orderPosition = std::uint8_t(channels[channel].parameter - 1);
    playerState.breakRow = 0;
    playerState.positionJumpPending = 1;
}

void Engine::PatternBreak(int channel) {
    const std::uint8_t parameter = channels[channel].parameter;
    // Decimal digits, each taken at its value: D1F is row 25.
    const auto row = std::uint8_t((parameter >> 4) * 10 + (parameter & 0x0F));
    playerState.breakRow = row > kLastRow ? 0 : row;
    playerState.positionJumpPending = 1;
}

void Engine::SetVolumeEffect(int channel) {
    ChannelState& ch = channels[channel];
    ch.volume = ch.parameter > kMaxVolume ? kMaxVolume : ch.parameter;
    ApplyVoiceVolume(channel, ch.volume);
}

void Engine::SetSpeedEffect(int channel) {
    const std::uint8_t parameter = channels[channel].parameter;
    if (parameter == 0 || parameter >= kSpeedLimit) return;
    playerState.speed = parameter;
    playerState.tick = 0;
}

void Engine::SetFinetune(int channel) { channels[channel].finetune = channels[channel].parameter & 0x0F; }

void Engine::AdvanceInvertLoop(int channel) {
    ChannelState& ch = channels[channel];
    const std::uint8_t speed = ch.glissFunk >> 4;
    if (speed == 0) return;
    ch.funkCounter = std::uint8_t(ch.funkCounter + kInvertLoopTable[speed]);
    if (ch.funkCounter & 0x80) ch.funkCounter = 0;
}

void Engine::ExtendedEffect(int channel) {
    ChannelState& ch = channels[channel];
    const std::uint8_t x = ch.parameter & 0x0F;
    const bool rowTick = playerState.tick == 0;
    switch (ch.parameter >> 4) {
        case 0x0: break;  // filter: no such hardware
        case 0x1:
            if (rowTick) {
                playerState.fineSlideMask = 0x0F;
                PortamentoUp(channel);
            }
            break;
        case 0x2:
            if (rowTick) {
                playerState.fineSlideMask = 0x0F;
                PortamentoDown(channel);
            }
            break;
        case 0x3: ch.glissFunk = std::uint8_t((ch.glissFunk & 0xF0) | x); break;
        case 0x4: ch.waveControl = std::uint8_t((ch.waveControl & 0xF0) | x); break;
        case 0x5: SetFinetune(channel); break;
        case 0x6:
            if (rowTick) PatternLoop(channel);
            break;
        case 0x7: ch.waveControl = std::uint8_t((ch.waveControl & 0x0F) | x << 4); break;
        case 0x8: break;
        case 0x9: Retrigger(channel); break;
        case 0xA:
            if (rowTick) FineVolumeUp(channel);
            break;
        case 0xB:
            if (rowTick) FineVolumeDown(channel);
            break;
        case 0xC: NoteCut(channel); break;
        case 0xD: NoteDelay(channel); break;
        case 0xE:
            if (rowTick && playerState.patternDelayCount == 0) playerState.patternDelayRequest = std::uint8_t(x + 1);
            break;
        case 0xF:
            if (rowTick) {
                ch.glissFunk = std::uint8_t((ch.glissFunk & 0x0F) | x << 4);
                if (x != 0) AdvanceInvertLoop(channel);
            }
            break;
    }
}

void Engine::PatternLoop(int channel) {
    ChannelState& ch = channels[channel];
    const std::uint8_t x = ch.parameter & 0x0F;
    if (x == 0) {
        ch.loopRow = std::uint8_t(playerState.rowOffset / 16);
        return;
    }
    if (ch.loopCount == 0) {
        ch.loopCount = x;
    } else {
        --ch.loopCount;
        if (ch.loopCount == 0) return;  // the loop is over
    }
    playerState.breakRow = ch.loopRow;
    playerState.loopJumpPending = 1;
}

void Engine::FineVolumeUp(int channel) {
    ChannelState& ch = channels[channel];
    const unsigned volume = ch.volume + (ch.parameter & 0x0Fu);
    ch.volume = std::uint8_t(volume >= kMaxVolume ? kMaxVolume : volume);
    ApplyVoiceVolume(channel, ch.volume);
}

void Engine::FineVolumeDown(int channel) {
    ChannelState& ch = channels[channel];
    const int volume = int(ch.volume) - (ch.parameter & 0x0F);
    ch.volume = std::uint8_t(volume < 0 ? 0 : volume);
    ApplyVoiceVolume(channel, ch.volume);
}

}  // namespace engine
