// The music engine: loads a 4-channel module into DOS memory blocks, plays it
// from the timer interrupt one output sample at a time, drives a Sound
// Blaster, a parallel-port DAC or the PC speaker, and draws the oscilloscope.
//
// One Engine object holds every engine variable. It lives on a pc::Machine
// and touches it only as a DOS program would: DOS calls for files, memory and
// vectors, port I/O for the timer, interrupt controller and sound devices,
// and plain memory for the sample blocks and video memory.
//
// The engine's data area (the Sound Blaster message, the header buffer and
// the far address of the sample interrupt) is part of the program image: the
// program places EngineDataImage() at `dataSegment` before it constructs the
// engine.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/engine_state.h"
#include "pc/machine.h"

namespace engine {

class Engine {
public:
    // Layout of the data area, offsets from `dataSegment`:0.
    static constexpr std::uint16_t kMessageOffset = 0x0000;
    static constexpr std::uint16_t kMessageDigitOffset = kMessageOffset + 33;
    static constexpr std::uint16_t kHeaderBufferOffset = 0x0030;
    static constexpr std::uint16_t kHeaderBufferSize = module_format::kHeaderSize31;
    static constexpr std::uint16_t kSampleInterruptOffset = 0x0470;
    static constexpr std::uint16_t kDataParagraphs = 0x0048;

    static constexpr std::uint8_t kAutoDevice = 255;
    static constexpr std::uint8_t kTimerVector = 0x08;
    static constexpr int kChannels = 4;
    static constexpr int kMaxSamples = module_format::kSamples31;
    static constexpr int kMaxPatterns = 64;
    static constexpr int kScopeColumns = 319;

    // The fixed timing: the nominal output rate for every device, and the
    // sequencer's tick, about 50 a second: one every kSamplesPerTick sample
    // interrupts (12219 / 50 = 244).
    static constexpr std::uint16_t kSampleRate = 12219;
    static constexpr std::uint16_t kTickRate = 50;
    static constexpr std::uint16_t kSamplesPerTick = kSampleRate / kTickRate;

    // The initial bytes of the data area (kDataParagraphs x 16 bytes).
    static std::vector<std::uint8_t> EngineDataImage();

    Engine(pc::Machine& machine, std::uint16_t dataSegment);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- settings and timing ---
    void InitEngine(std::uint8_t requestedDevice);
    void ComputeTiming();
    void ApplyMasterVolume();

    // --- loader ---
    // `fileName`: NUL-terminated DOS path in virtual memory.
    LoadError LoadModule(pc::FarPtr fileName, std::uint32_t startOffset);
    bool ReleaseModule();
    void SelectLayout15();
    void SelectLayout31();

    // --- playback control ---
    bool StartPlayback();
    bool StopPlayback();
    void HookTimer();
    void UnhookTimer();
    std::uint16_t SetScopeColour(std::uint8_t colour);
    void ScopeOn();
    void ScopeOff();
    void SetVolumeScale(std::uint8_t value);
    std::array<std::uint8_t, 4> GetVoiceVolumes() const;

    // --- output devices ---
    void DetectParallelDac();
    void DetectSoundBlaster();
    bool WaitDspWriteReady(std::uint16_t port);

    // --- sample interrupt ---
    // The IRQ0 handler body (installed at SampleInterruptAddress()).
    void SampleInterrupt();
    // The signed mix of the four voices as the output byte (80h = silence),
    // advancing every voice by one output sample.
    std::uint8_t MixSample();
    void DrawScopeDot(std::uint8_t outputByte);
    pc::FarPtr SampleInterruptAddress() const { return {kSampleInterruptOffset, dataSegment_}; }

    // --- sequencer ---
    // Once every samplesPerTick interrupts: kept out of the interrupt's own
    // code, which is entered for every sample.
    [[gnu::noinline]] void SequencerTick();
    void RunTickEffects();
    void PlayCell(int channel, std::uint32_t cell);
    void AdvanceRow();
    void NextPosition();
    void SetVoiceStep(Voice& voice, std::uint16_t period);
    void RefreshVoiceStep(int channel);

    // --- row-start effects ---
    void RowEffects(int channel);
    void ExtendedEffect(int channel);
    void SetFinetune(int channel);
    void AdvanceInvertLoop(int channel);

    // --- per-tick effects ---
    void TickEffects(int channel);
    void SetPortamentoTarget(int channel);

    void SetRowObserver(RowObserver* observer) { rowObserver_ = observer; }

    // The module's header as read (in the data area).
    std::uint8_t HeaderByte(std::uint16_t offset) const;
    std::uint16_t HeaderWord(std::uint16_t offset) const;  // host order, after conversion
    std::uint16_t DataSegment() const { return dataSegment_; }

    // --- engine settings ---
    std::uint8_t engineReady = 0;
    std::uint16_t sampleRate = 0;
    std::uint8_t masterVolume = 0;
    std::uint8_t repeatSong = 0;
    OutputDevice outputDevice = kDeviceNone;
    std::uint8_t moduleLoaded = 0;
    std::uint8_t memoryError = 0;

    // --- timing ---
    std::uint16_t pitDivisor = 0;
    std::uint16_t samplesPerTick = 0;
    std::uint16_t tickCountdown = 0;
    std::uint16_t stepScale = 0;
    std::uint32_t stepNumerator = 0;

    // --- sequencer state, owned by the interrupt while the timer is hooked ---
    PlayerState playerState;
    std::array<ChannelState, kChannels> channels{};
    std::array<Voice, kChannels> voices{};

    // --- module in memory ---
    ModuleLayout moduleLayout;
    std::array<std::uint16_t, kMaxSamples> sampleSegments{};
    std::array<std::uint16_t, kMaxPatterns> patternSegments{};
    std::uint8_t patternCount = 0;
    std::uint32_t startOffset = 0;

    // --- playback control ---
    std::uint8_t timerHooked = 0;
    pc::FarPtr savedTimerVector{};
    std::uint8_t savedPicMask = 0;

    // --- output devices ---
    std::array<DeviceEntry, 6> deviceTable{{{kKindNone, 0},
                                            {kKindSoundBlaster, 0},
                                            {kKindParallelDac, 0},
                                            {kKindParallelDac, 0},
                                            {kKindParallelDac, 0},
                                            {kKindParallelDac, 0}}};
    std::uint16_t outputPort = 0;

    // --- oscilloscope ---
    std::uint8_t scopeEnabled = 1;
    std::uint8_t scopeColour = 1;
    std::uint16_t scopeIndex = 1;
    std::array<std::uint16_t, kScopeColumns> scopeSavedOffset{};
    std::array<std::uint8_t, kScopeColumns> scopeSavedColour{};

private:
    // loader steps
    LoadError DetectModuleLayout(std::uint16_t handle);
    LoadError ReadHeader(std::uint16_t handle);
    void CountPatterns();
    LoadError LoadPatterns(std::uint16_t handle);
    LoadError LoadSamples(std::uint16_t handle);
    void ModuleReset();
    bool ReadIntoBlock(std::uint16_t handle, pc::FarPtr buffer, std::uint16_t count);
    LoadError FailLoad(LoadError code);

    // sequencer helpers
    void TakeSample(int channel, int sampleNumber);
    void StartNote(int channel);
    void ApplyVoiceVolume(int channel, std::uint8_t volume);
    std::uint8_t SongLength() const;
    RowPlace RowPlaceNow() const;

    // effects
    void SampleOffsetEffect(int channel);
    void PositionJump(int channel);
    void PatternBreak(int channel);
    void SetVolumeEffect(int channel);
    void SetSpeedEffect(int channel);
    void PatternLoop(int channel);
    void Arpeggio(int channel);
    void PortamentoUp(int channel);
    void PortamentoDown(int channel);
    void TonePortamento(int channel);
    void TonePortamentoSlide(int channel);
    void Vibrato(int channel);
    void VibratoSlide(int channel);
    void Tremolo(int channel);
    void VolumeSlide(int channel);
    void Retrigger(int channel);
    void NoteCut(int channel);
    void NoteDelay(int channel);
    void FineVolumeUp(int channel);
    void FineVolumeDown(int channel);
    void FineSlideUp(int channel);
    void FineSlideDown(int channel);
    void PatternDelay(int channel);
    void SetInvertLoop(int channel);

    // output
    void DeliverSample(std::uint8_t outputByte);
    // Taken twice per sample: inline in the sample interrupt (sample_interrupt.cpp).
    [[gnu::always_inline]] inline void WaitDspBit7Clear();
    void SetMessageDigit(std::uint16_t base);

    pc::Machine& machine_;
    std::uint16_t dataSegment_;
    RowObserver* rowObserver_ = nullptr;
};

}  // namespace engine
