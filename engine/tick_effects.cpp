// Per-tick effects: arpeggio, portamentos, vibrato, tremolo, volume slides,
// and the retrigger, note cut and note delay of the extended commands.
#include "engine/effects.h"
#include "engine/engine.h"
#include "engine/module_format.h"
#include "engine/tables.h"

namespace engine {

using module_format::kMaxVolume;

namespace {
constexpr std::uint16_t kHighestPeriod = 113;  // highest pitch a slide reaches
constexpr std::uint16_t kLowestPeriod = 856;   // lowest pitch

const std::uint16_t* PeriodRow(std::uint8_t finetune) {
    return &kPeriodTable[std::size_t(finetune & 0x0F) * kNotesPerRow];
}

// The waveform shared by vibrato and tremolo: 0 sine, 1 ramp, 2 and 3 square.
unsigned WaveAmplitude(std::uint8_t waveform, std::uint8_t position) {
    const unsigned index = (position >> 2) & 31u;
    switch (waveform & 3) {
        case 0: return kVibratoTable[index];
        case 1: return position < 128 ? index * 8 : 255 - index * 8;
        default: return 255;
    }
}
}  // namespace

void Engine::TickEffects(int channel) {
    AdvanceInvertLoop(channel);
    const ChannelState& ch = channels[channel];
    const Command command = CommandOf(ch);
    if (command == Command::Arpeggio && ch.parameter == 0) {  // no effect at all
        RefreshVoiceStep(channel);
        return;
    }
    // Tremolo, the volume slide and the row-tick commands end a pitch change
    // an arpeggio or vibrato of an earlier row left (RefreshVoiceStep).
    switch (command) {
        case Command::Arpeggio: Arpeggio(channel); return;
        case Command::PortamentoUp: PortamentoUp(channel); return;
        case Command::PortamentoDown: PortamentoDown(channel); return;
        case Command::TonePortamento: TonePortamento(channel); return;
        case Command::Vibrato: Vibrato(channel); return;
        case Command::TonePortamentoVolumeSlide:
            TonePortamentoSlide(channel);
            VolumeSlide(channel);
            return;
        case Command::VibratoVolumeSlide:
            VibratoSlide(channel);
            VolumeSlide(channel);
            return;
        case Command::Tremolo:
            RefreshVoiceStep(channel);
            Tremolo(channel);
            return;
        case Command::VolumeSlide:
            RefreshVoiceStep(channel);
            VolumeSlide(channel);
            return;
        case Command::Extended: ExtendedEffect(channel); return;
        case Command::Unused8:
        case Command::SampleOffset:
        case Command::PositionJump:
        case Command::SetVolume:
        case Command::PatternBreak:
        case Command::SetSpeed: RefreshVoiceStep(channel); return;
    }
}

void Engine::Arpeggio(int channel) {
    const ChannelState& ch = channels[channel];
    const unsigned r = playerState.tick % 3u;
    if (r == 0) {
        SetVoiceStep(voices[channel], ch.period);
        return;
    }
    const unsigned notes = r == 1 ? ch.parameter >> 4 : ch.parameter & 0x0Fu;
    const int index = FindPeriodIndex(ch.finetune, ch.period);
    if (index == kNotesPerRow) return;
    // Past the row's end the count runs on into the next row, and past the
    // last row onto the zero padding (step 0 for that tick).
    SetVoiceStep(voices[channel], PeriodRow(ch.finetune)[index + notes]);
}

void Engine::PortamentoUp(int channel) {
    ChannelState& ch = channels[channel];
    const std::uint8_t amount = ch.parameter & playerState.fineSlideMask;
    playerState.fineSlideMask = 0xFF;
    ch.period = std::uint16_t(ch.period - amount);
    // The limit looks at the low 12 bits only: a wrapped period stays low.
    if ((ch.period & 0x0FFF) < kHighestPeriod) ch.period = std::uint16_t((ch.period & 0xF000) | kHighestPeriod);
    SetVoiceStep(voices[channel], ch.period & 0x0FFF);
}

void Engine::PortamentoDown(int channel) {
    ChannelState& ch = channels[channel];
    const std::uint8_t amount = ch.parameter & playerState.fineSlideMask;
    playerState.fineSlideMask = 0xFF;
    ch.period = std::uint16_t(ch.period + amount);
    if ((ch.period & 0x0FFF) >= kLowestPeriod) ch.period = std::uint16_t((ch.period & 0xF000) | kLowestPeriod);
    SetVoiceStep(voices[channel], ch.period & 0x0FFF);
}

void Engine::TonePortamento(int channel) {
    ChannelState& ch = channels[channel];
    if (ch.parameter != 0) {
        ch.portaSpeed = ch.parameter;
        ch.parameter = 0;  // the rest of the row, and its repeats, see 300
    }
    TonePortamentoSlide(channel);
}

void Engine::TonePortamentoSlide(int channel) {
    ChannelState& ch = channels[channel];
    if (ch.wantedPeriod == 0) return;
    if (ch.portaDirection == 0) {
        ch.period = std::uint16_t(ch.period + ch.portaSpeed);
        if (!(std::int16_t(ch.wantedPeriod) > std::int16_t(ch.period))) {
            ch.period = ch.wantedPeriod;
            ch.wantedPeriod = 0;
        }
    } else {
        ch.period = std::uint16_t(ch.period - ch.portaSpeed);
        if (!(std::int16_t(ch.wantedPeriod) < std::int16_t(ch.period))) {
            ch.period = ch.wantedPeriod;
            ch.wantedPeriod = 0;
        }
    }
    std::uint16_t period = ch.period;
    if (ch.glissFunk & 0x0F) {
        int index = FindPeriodIndex(ch.finetune, period);
        if (index == kNotesPerRow) index = kNotesPerRow - 1;
        period = PeriodRow(ch.finetune)[index];
    }
    SetVoiceStep(voices[channel], period);
}

void Engine::SetPortamentoTarget(int channel) {
    ChannelState& ch = channels[channel];
    const std::uint16_t target = ch.note & 0x0FFF;
    int index = FindPeriodIndex(ch.finetune, target);
    if (index == kNotesPerRow) index = kNotesPerRow - 1;
    if ((ch.finetune & 0x08) && index > 0) --index;
    ch.wantedPeriod = PeriodRow(ch.finetune)[index];
    ch.portaDirection = 0;
    if (ch.wantedPeriod == ch.period) {
        ch.wantedPeriod = 0;
    } else if (ch.wantedPeriod < ch.period) {
        ch.portaDirection = 1;
    }
}

void Engine::Vibrato(int channel) {
    ChannelState& ch = channels[channel];
    if (ch.parameter != 0) {
        if (ch.parameter & 0x0F) ch.vibratoCommand = std::uint8_t((ch.vibratoCommand & 0xF0) | (ch.parameter & 0x0F));
        if (ch.parameter & 0xF0) ch.vibratoCommand = std::uint8_t((ch.vibratoCommand & 0x0F) | (ch.parameter & 0xF0));
    }
    VibratoSlide(channel);
}

// Vibrato from its second step: the command memory as it stands (effect 6).
void Engine::VibratoSlide(int channel) {
    ChannelState& ch = channels[channel];
    const unsigned amplitude = WaveAmplitude(ch.waveControl & 0x0F, ch.vibratoPosition);
    const auto delta = std::uint16_t(((ch.vibratoCommand & 0x0Fu) * amplitude) >> 7);
    const auto period = std::uint16_t(ch.vibratoPosition < 128 ? ch.period + delta : ch.period - delta);
    SetVoiceStep(voices[channel], period);
    ch.vibratoPosition = std::uint8_t(ch.vibratoPosition + ((ch.vibratoCommand >> 2) & 0x3C));
}

void Engine::Tremolo(int channel) {
    ChannelState& ch = channels[channel];
    if (ch.parameter != 0) {
        if (ch.parameter & 0x0F) ch.tremoloCommand = std::uint8_t((ch.tremoloCommand & 0xF0) | (ch.parameter & 0x0F));
        if (ch.parameter & 0xF0) ch.tremoloCommand = std::uint8_t((ch.tremoloCommand & 0x0F) | (ch.parameter & 0xF0));
    }
    const unsigned amplitude = WaveAmplitude(ch.waveControl >> 4, ch.tremoloPosition);
    const unsigned delta = ((ch.tremoloCommand & 0x0Fu) * amplitude) >> 6;
    int volume = ch.tremoloPosition < 128 ? int(ch.volume) + int(delta) : int(ch.volume) - int(delta);
    if (volume < 0 || volume > 255) volume = 0;  // the 8-bit carry or borrow
    if (volume > kMaxVolume) volume = kMaxVolume;
    // The channel volume stays; the voice keeps the tremolo value until
    // something writes the voice volume again.
    ApplyVoiceVolume(channel, std::uint8_t(volume));
    ch.tremoloPosition = std::uint8_t(ch.tremoloPosition + ((ch.tremoloCommand >> 2) & 0x3C));
}

void Engine::VolumeSlide(int channel) {
    ChannelState& ch = channels[channel];
    const unsigned up = ch.parameter >> 4;
    int volume = ch.volume;
    if (up != 0) {
        volume += int(up);
        if (volume >= kMaxVolume) volume = kMaxVolume;
    } else {
        volume -= ch.parameter & 0x0F;
        if (volume < 0) volume = 0;
    }
    ch.volume = std::uint8_t(volume);
    ApplyVoiceVolume(channel, ch.volume);
}

void Engine::Retrigger(int channel) {
    const ChannelState& ch = channels[channel];
    const std::uint8_t x = ch.parameter & 0x0F;
    if (x == 0 || playerState.tick % x != 0) return;
    Voice& voice = voices[channel];
    // A restart plays the channel's sample, also one still waiting for the
    // playing one to end.
    if (voice.sampleWaiting) StartNote(channel);
    voice.position = 0;
    voice.end = std::uint16_t(2 * ch.sampleLength);
}

void Engine::NoteCut(int channel) {
    ChannelState& ch = channels[channel];
    if (playerState.tick != (ch.parameter & 0x0F)) return;
    ch.volume = 0;
    voices[channel].volume = 0;
}

void Engine::NoteDelay(int channel) {
    const ChannelState& ch = channels[channel];
    if (playerState.tick != (ch.parameter & 0x0F) || ch.note == 0) return;
    StartNote(channel);
    RefreshVoiceStep(channel);
}

}  // namespace engine
