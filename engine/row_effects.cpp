// Row-start effects: sample offset, position jump, set volume, pattern break,
// set speed, and the extended commands shared with the per-tick effects.
#include "engine/effects.h"
#include "engine/engine.h"
#include "engine/module_format.h"
#include "engine/tables.h"

namespace engine {

using namespace module_format;

namespace {
constexpr std::uint8_t kSpeedLimit = 32;  // 20h and above would be a tempo: ignored
}  // namespace

void Engine::RowEffects(int channel) {
    AdvanceInvertLoop(channel);
    switch (CommandOf(channels[channel])) {
        case Command::SampleOffset: SampleOffsetEffect(channel); return;
        case Command::PositionJump: PositionJump(channel); return;
        case Command::SetVolume: SetVolumeEffect(channel); return;
        case Command::PatternBreak: PatternBreak(channel); return;
        case Command::Extended: ExtendedEffect(channel); return;
        case Command::SetSpeed: SetSpeedEffect(channel); return;
        // The rest act on the ticks after: undo a pitch left by the last
        // tick's arpeggio or vibrato.
        default: RefreshVoiceStep(channel); return;
    }
}

void Engine::SampleOffsetEffect(int channel) {
    ChannelState& ch = channels[channel];
    Voice& voice = voices[channel];
    if (ch.parameter != 0) ch.sampleOffset = ch.parameter;  // 900 reuses the last offset
    // Only a note starts a sample at an offset; without one the voice plays on.
    if ((ch.note & 0x0FFF) == 0) return;
    const auto offset = std::uint16_t(ch.sampleOffset * 256u);
    if (offset < voice.end) {
        voice.position = offset;
    } else {
        voice.end = voice.position;  // ends at its next sample, or goes to its loop
    }
}

void Engine::PositionJump(int channel) {
    // NextPosition adds the 1 back (B00 gives 255 here and 0 after it) and
    // takes a position at or past the song's end as its end.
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
    switch (ExtendedCommandOf(ch)) {
        case ExtendedCommand::Filter: return;  // no such hardware
        case ExtendedCommand::FineSlideUp:
            if (rowTick) FineSlideUp(channel);
            return;
        case ExtendedCommand::FineSlideDown:
            if (rowTick) FineSlideDown(channel);
            return;
        case ExtendedCommand::Glissando: ch.glissFunk = std::uint8_t((ch.glissFunk & 0xF0) | x); return;
        case ExtendedCommand::VibratoWaveform: ch.waveControl = std::uint8_t((ch.waveControl & 0xF0) | x); return;
        case ExtendedCommand::SetFinetune: SetFinetune(channel); return;
        case ExtendedCommand::PatternLoop:
            if (rowTick) PatternLoop(channel);
            return;
        case ExtendedCommand::TremoloWaveform: ch.waveControl = std::uint8_t((ch.waveControl & 0x0F) | x << 4); return;
        case ExtendedCommand::Unused8: return;
        case ExtendedCommand::Retrigger: Retrigger(channel); return;
        case ExtendedCommand::FineVolumeUp:
            if (rowTick) FineVolumeUp(channel);
            return;
        case ExtendedCommand::FineVolumeDown:
            if (rowTick) FineVolumeDown(channel);
            return;
        case ExtendedCommand::NoteCut: NoteCut(channel); return;
        case ExtendedCommand::NoteDelay: NoteDelay(channel); return;
        case ExtendedCommand::PatternDelay:
            if (rowTick) PatternDelay(channel);
            return;
        case ExtendedCommand::InvertLoop:
            if (rowTick) SetInvertLoop(channel);
            return;
    }
}

// E1x / E2x: a portamento of x on the row tick only (the mask keeps the
// low nibble).
void Engine::FineSlideUp(int channel) {
    playerState.fineSlideMask = 0x0F;
    PortamentoUp(channel);
}

void Engine::FineSlideDown(int channel) {
    playerState.fineSlideMask = 0x0F;
    PortamentoDown(channel);
}

// EEx: repeats the row x more times; a delay already running is not restarted.
void Engine::PatternDelay(int channel) {
    if (playerState.patternDelayCount == 0) {
        playerState.patternDelayRequest = std::uint8_t((channels[channel].parameter & 0x0F) + 1);
    }
}

// EFx: the invert-loop speed, taking its first step at once.
void Engine::SetInvertLoop(int channel) {
    ChannelState& ch = channels[channel];
    const std::uint8_t x = ch.parameter & 0x0F;
    ch.glissFunk = std::uint8_t((ch.glissFunk & 0x0F) | x << 4);
    if (x != 0) AdvanceInvertLoop(channel);
}

void Engine::PatternLoop(int channel) {
    ChannelState& ch = channels[channel];
    const std::uint8_t x = ch.parameter & 0x0F;
    if (x == 0) {
        ch.loopRow = std::uint8_t(playerState.rowOffset / kRowBytes);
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
