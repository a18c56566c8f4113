// Sequencer: the tick driver, row decoding, note starts and the order list.
#include "engine/effects.h"
#include "engine/engine.h"
#include "engine/module_format.h"
#include "engine/tables.h"

namespace engine {

using namespace module_format;

namespace {
// The whole block of a sample of `words` as allocated: the data, then zero
// slack.
std::uint32_t BlockBytes(std::uint16_t words) { return (std::uint32_t(words) / 16 + 1) * 32; }

// A loop of one word is the format's mark for "no loop"; two words and more loop.
constexpr std::uint16_t kMinimumLoopWords = 2;

}  // namespace

std::uint8_t Engine::SongLength() const {
    return HeaderByte(std::uint16_t(moduleLayout.orderListOffset - kSongLengthBeforeOrders));
}

void Engine::SetVoiceStep(Voice& voice, std::uint16_t period) {
    if (period == 0) {
        voice.step = 0;
        return;
    }
    // A quotient beyond 16 bits (tiny periods) would be a divide fault on
    // the real processor; the fastest step stands in for it.
    std::uint32_t quotient = stepNumerator / period;
    voice.step = std::uint16_t(quotient > 0xFFFF ? 0xFFFF : quotient);
}

void Engine::RefreshVoiceStep(int channel) { SetVoiceStep(voices[channel], channels[channel].period); }

void Engine::ApplyVoiceVolume(int channel, std::uint8_t volume) {
    voices[channel].volume = std::uint8_t((unsigned(volume) * channels[channel].volumeScale) >> 8);
}

void Engine::SequencerTick() {
    PlayerState& state = playerState;
    if (state.sequencerHalted == 1) return;
    state.tick = std::uint8_t(state.tick + 1);
    if (state.tick < state.speed) {
        RunTickEffects();
        if (state.positionJumpPending) NextPosition();
        return;
    }
    state.tick = 0;
    if (rowObserver_) rowObserver_->RowReached(RowPlaceNow());
    if (state.patternDelayCount != 0) {
        RunTickEffects();
        AdvanceRow();
        return;
    }
    const std::uint8_t pattern = HeaderByte(std::uint16_t(moduleLayout.orderListOffset + state.orderPosition));
    // Order entries past the loaded patterns (reachable through a position
    // jump beyond the song) have no block: their rows read as empty cells.
    const std::uint16_t segment = pattern < kMaxPatterns ? patternSegments[pattern] : 0;
    const std::uint8_t* row = nullptr;
    if (segment != 0 && state.rowOffset < kPatternBytes) {
        row = machine_.memory.Bytes(segment, state.rowOffset, kRowBytes).data();
    }
    for (int c = 0; c < kChannels; ++c) {
        std::uint32_t cell = 0;
        if (row) {
            const std::uint8_t* b = row + kCellBytes * c;
            cell = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        }
        PlayCell(c, cell);
    }
    AdvanceRow();
}

RowPlace Engine::RowPlaceNow() const {
    const PlayerState& state = playerState;
    RowPlace place{state.orderPosition, state.rowOffset / kRowBytes, state.speed, state.patternDelayCount, {}, {}};
    for (int c = 0; c < kChannels; ++c) {
        place.loopRow[std::size_t(c)] = channels[std::size_t(c)].loopRow;
        place.loopCount[std::size_t(c)] = channels[std::size_t(c)].loopCount;
    }
    return place;
}

void Engine::RunTickEffects() {
    for (int c = 0; c < kChannels; ++c) TickEffects(c);
}

void Engine::TakeSample(int channel, int sampleNumber) {
    ChannelState& ch = channels[channel];
    Voice& voice = voices[channel];
    const auto header = std::uint16_t(kSampleHeadersOffset + (sampleNumber - 1) * kSampleHeaderSize);
    ch.sampleSegment = sampleSegments[sampleNumber - 1];
    ch.sampleLength = HeaderWord(std::uint16_t(header + kSampleLength));
    // Only 16 finetune rows exist; a larger byte keeps its low nibble.
    ch.finetune = HeaderByte(std::uint16_t(header + kSampleFinetune)) & 0x0F;
    // Voice volumes above 64 would wrap the 8-bit mix into noise.
    const std::uint8_t volume = HeaderByte(std::uint16_t(header + kSampleVolume));
    ch.volume = volume > kMaxVolume ? kMaxVolume : volume;
    ApplyVoiceVolume(channel, ch.volume);

    std::uint16_t loopStart = HeaderWord(std::uint16_t(header + kSampleLoopStart));
    std::uint16_t loopLength = HeaderWord(std::uint16_t(header + kSampleLoopLength));
    // A loop that reaches past the sample's data is cut at its end, so the
    // voice never plays bytes the sample does not have.
    if (loopStart >= ch.sampleLength) {
        loopLength = 0;
    } else if (loopLength > ch.sampleLength - loopStart) {
        loopLength = std::uint16_t(ch.sampleLength - loopStart);
    }
    voice.nextSegment = ch.sampleSegment;
    voice.nextDataBytes = ch.sampleSegment ? BlockBytes(ch.sampleLength) : 0;
    if (loopLength >= kMinimumLoopWords) {
        ch.loopStart = std::uint16_t(loopStart * 2);
        ch.loopLength = loopLength;
        voice.nextLoopStart = ch.loopStart;
        voice.nextLoopEnd = std::uint16_t(ch.loopStart + 2 * loopLength);
    } else {
        ch.loopStart = 0;
        ch.loopLength = ch.sampleLength;
        voice.nextLoopStart = 0;
        voice.nextLoopEnd = 0;
    }
    // Without a note in the cell the playing sample finishes its pass first
    // (StartNote takes the new one at once).
    voice.sampleWaiting = 1;
}

void Engine::StartNote(int channel) {
    const ChannelState& ch = channels[channel];
    Voice& voice = voices[channel];
    voice.segment = ch.sampleSegment;
    voice.dataBytes = ch.sampleSegment ? BlockBytes(ch.sampleLength) : 0;
    voice.loopStart = voice.nextLoopStart;
    voice.loopEnd = voice.nextLoopEnd;
    voice.sampleWaiting = 0;
    voice.position = 0;
    voice.end = std::uint16_t(2 * ch.sampleLength);
}

void Engine::PlayCell(int channel, std::uint32_t cell) {
    ChannelState& ch = channels[channel];
    if (ch.note == 0 && ch.command == 0 && ch.parameter == 0) RefreshVoiceStep(channel);
    const bool tremoloBefore = CommandOf(ch) == Command::Tremolo;
    ch.note = std::uint16_t(cell >> 16);
    ch.command = std::uint8_t(cell >> 8);
    ch.parameter = std::uint8_t(cell);
    // Tremolo modulates only what its rows sound: the row after it is heard
    // at the channel's volume again.
    if (tremoloBefore && CommandOf(ch) != Command::Tremolo) ApplyVoiceVolume(channel, ch.volume);

    int sample = (ch.note >> 8 & 0xF0) | ch.command >> 4;
    // Only 31 samples exist: a larger number takes none.
    if (sample > kMaxSamples) sample = 0;
    if (sample != 0) TakeSample(channel, sample);

    const std::uint16_t period = ch.note & 0x0FFF;
    if (period == 0) {
        RowEffects(channel);
        return;
    }
    const Command command = CommandOf(ch);
    const bool extended = command == Command::Extended;
    if (extended && ExtendedCommandOf(ch) == ExtendedCommand::SetFinetune) {
        SetFinetune(channel);
    } else if (command == Command::TonePortamento || command == Command::TonePortamentoVolumeSlide) {
        SetPortamentoTarget(channel);
        RowEffects(channel);
        return;
    } else if (command == Command::SampleOffset) {
        RowEffects(channel);
    }
    // A note above the table's highest (extended octaves write 71-107)
    // plays at the period the cell gives; index 36 would name the next
    // finetune row's lowest note, or run past the table.
    const int index = FindPeriodIndex(0, period);
    ch.period = index == kNotesPerRow ? period : kPeriodTable[std::size_t(ch.finetune & 0x0F) * kNotesPerRow + index];
    if (extended && ExtendedCommandOf(ch) == ExtendedCommand::NoteDelay) {
        RowEffects(channel);
        return;
    }
    // Bit 2 of each waveform (E4x, E7x) keeps the wave running across
    // notes; clear, as after loading, a note starts it again.
    if (!(ch.waveControl & 0x04)) ch.vibratoPosition = 0;
    if (!(ch.waveControl & 0x40)) ch.tremoloPosition = 0;
    StartNote(channel);
    SetVoiceStep(voices[channel], ch.period);
    RowEffects(channel);
}

void Engine::AdvanceRow() {
    PlayerState& state = playerState;
    state.rowOffset = std::uint16_t(state.rowOffset + kRowBytes);
    if (state.patternDelayRequest != 0) {
        state.patternDelayCount = state.patternDelayRequest;
        state.patternDelayRequest = 0;
    }
    if (state.patternDelayCount != 0) {
        --state.patternDelayCount;
        if (state.patternDelayCount != 0) state.rowOffset = std::uint16_t(state.rowOffset - kRowBytes);
    }
    if (state.loopJumpPending) {
        state.loopJumpPending = 0;
        state.rowOffset = std::uint16_t(kRowBytes * state.breakRow);
        state.breakRow = 0;
    }
    if (state.rowOffset >= kPatternBytes) {
        NextPosition();
        return;
    }
    if (state.positionJumpPending) NextPosition();
}

void Engine::NextPosition() {
    PlayerState& state = playerState;
    state.rowOffset = std::uint16_t(kRowBytes * state.breakRow);
    state.breakRow = 0;
    state.positionJumpPending = 0;
    state.orderPosition = std::uint8_t((state.orderPosition + 1) % kOrderListEntries);
    // At or past the song's end: a jump beyond the song (B7F and BFE are
    // common marks for "back to the start") restarts it, as the trackers do.
    if (state.orderPosition >= SongLength()) {
        state.orderPosition = 0;
        if (repeatSong != 1) {
            state.sequencerHalted = 1;
            if (rowObserver_) rowObserver_->SequencerHalted();
            return;
        }
    }
    if (rowObserver_) rowObserver_->PositionEntered(state.orderPosition);
}

}  // namespace engine
