// The effect commands of a cell: the low nibble of its third byte, and for
// command E the high nibble of the parameter. The dispatchers (RowEffects
// for the row tick, TickEffects for the ticks after it, ExtendedEffect for
// both) switch on these.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace engine {

enum class Command : std::uint8_t {
    Arpeggio = 0x0,
    PortamentoUp = 0x1,
    PortamentoDown = 0x2,
    TonePortamento = 0x3,
    Vibrato = 0x4,
    TonePortamentoVolumeSlide = 0x5,
    VibratoVolumeSlide = 0x6,
    Tremolo = 0x7,
    Unused8 = 0x8,
    SampleOffset = 0x9,
    VolumeSlide = 0xA,
    PositionJump = 0xB,
    SetVolume = 0xC,
    PatternBreak = 0xD,
    Extended = 0xE,
    SetSpeed = 0xF,
};

enum class ExtendedCommand : std::uint8_t {
    Filter = 0x0,
    FineSlideUp = 0x1,
    FineSlideDown = 0x2,
    Glissando = 0x3,
    VibratoWaveform = 0x4,
    SetFinetune = 0x5,
    PatternLoop = 0x6,
    TremoloWaveform = 0x7,
    Unused8 = 0x8,
    Retrigger = 0x9,
    FineVolumeUp = 0xA,
    FineVolumeDown = 0xB,
    NoteCut = 0xC,
    NoteDelay = 0xD,
    PatternDelay = 0xE,
    InvertLoop = 0xF,
};

inline Command CommandOf(const ChannelState& channel) { return Command(channel.command & 0x0F); }
inline ExtendedCommand ExtendedCommandOf(const ChannelState& channel) {
    return ExtendedCommand(channel.parameter >> 4);
}

}  // namespace engine
