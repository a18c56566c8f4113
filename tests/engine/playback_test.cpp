// Playback control: the IRQ0 hook, the timer and speaker ports, and what
// stopping leaves behind.
#include "tests/engine/engine_fixture.h"
#include "tests/support/port_tap.h"

namespace korvan_test {
namespace {

// Starts and stops playback on the virtual machine and compares vectors, timer channels, interrupt
// mask and speaker port before, during and after. StartPlayback needs InitEngine and a loaded
// module first; it then takes over IRQ0 and releases the sequencer, and Elapse lets the interrupts
// run. StopPlayback puts the hardware back and frees the module, so another start needs another
// load. Later tests use the same fixture to check the exact order of port writes and what a
// stopped song leaves in the voices.
class PlaybackTest : public EngineFixture {
protected:
    void LoadSong() {
        ModuleBuilder builder;
        builder.Sample(1, {.length = 2000, .volume = 64, .loopStart = 0, .loopLength = 2000})
            .Cell(0, 0, 0, {.sample = 1, .period = 428});
        LoadAndRun(builder);
        State().sequencerHalted = 1;  // as after a load: the hook releases it
    }
    pc::FarPtr BiosTimer() const { return machine->bios.TimerHandlerAddress(); }
    // The BIOS keeps its tick count as 32 bits in its data area, the low word at 0040:006C and the
    // high word at 0040:006E.
    std::uint32_t BiosTicks() { return machine->memory.Read16(0x40, 0x6C) | machine->memory.Read16(0x40, 0x6E) << 16; }
};

TEST_F(PlaybackTest, RefusedBeforeInitEngine) {
    const pc::Tick before = machine->Now();
    EXPECT_FALSE(engine->StartPlayback());
    EXPECT_EQ(machine->ReadVector(8), BiosTimer());
    // 65536 is the BIOS's own divisor, so the timer was not touched.
    EXPECT_EQ(machine->pit.Channel(0).count, 65536u);
    EXPECT_EQ(engine->timerHooked, 0);
    EXPECT_LE(machine->Now() - before, 1u);  // the vector read above
}

TEST_F(PlaybackTest, RefusedWithoutAModule) {
    engine->InitEngine(engine::Engine::kAutoDevice);
    EXPECT_FALSE(engine->StartPlayback());
    EXPECT_EQ(machine->dos.GetVector(8), BiosTimer());
    EXPECT_EQ(engine->timerHooked, 0);
}

TEST_F(PlaybackTest, HookReprogramsTheTimerAndKeepsTheMask) {
    LoadSong();
    const std::uint8_t mask = machine->pic.Mask();
    ASSERT_TRUE(engine->StartPlayback());
    EXPECT_EQ(engine->timerHooked, 1);
    EXPECT_EQ(engine->savedTimerVector, BiosTimer());
    EXPECT_EQ(engine->savedPicMask, mask);
    // The mask is closed while the timer is reprogrammed, so equality here means that it was
    // opened again to the same value.
    EXPECT_EQ(machine->pic.Mask(), mask);
    EXPECT_EQ(machine->dos.GetVector(8), engine->SampleInterruptAddress());
    EXPECT_EQ(machine->pit.Channel(0).count, 97u);
    EXPECT_EQ(machine->pit.Channel(0).mode, 2);
    EXPECT_EQ(machine->pit.Channel(2).mode, 0);
    // Low byte only: one port write per sample is enough to load a count of at most 97.
    EXPECT_EQ(machine->pit.Channel(2).access, 1);
    // Bit 0 is the gate of timer channel 2 and bit 1 lets its output through to the speaker.
    EXPECT_EQ(machine->systemPort.Value() & 0x03, 0x03);
    EXPECT_EQ(State().sequencerHalted, 0);
    EXPECT_EQ(engine->outputPort, 0x22C);
}

TEST_F(PlaybackTest, InterruptsRunAtTheSampleRateAndTheBiosClockStandsStill) {
    LoadSong();
    const std::uint32_t biosTicks = BiosTicks();
    ASSERT_TRUE(engine->StartPlayback());
    RowRecorder recorder;
    engine->SetRowObserver(&recorder);
    const std::uint64_t before = machine->InterruptCount(0);
    machine->Elapse(pc::kPitHz);  // one virtual second
    const std::uint64_t count = machine->InterruptCount(0) - before;
    EXPECT_NEAR(double(count), 1193182.0 / 97.0, 3.0);
    // The engine's handler does not pass the interrupt on to the BIOS one, so the time of day
    // stops while music plays.
    EXPECT_EQ(BiosTicks(), biosTicks);
    // About 50.4 ticks a second at speed 6: 8 rows.
    EXPECT_EQ(recorder.rows.size(), 8u);
    EXPECT_NE(VoiceOf(0).position, 0);
    engine->SetRowObserver(nullptr);
}

TEST_F(PlaybackTest, UnhookRestoresEverything) {
    LoadSong();
    const std::uint8_t mask = machine->pic.Mask();
    ASSERT_TRUE(engine->StartPlayback());
    machine->Elapse(10000);
    ASSERT_TRUE(engine->StopPlayback());
    EXPECT_EQ(engine->timerHooked, 0);
    EXPECT_EQ(State().sequencerHalted, 1);
    EXPECT_EQ(machine->dos.GetVector(8), BiosTimer());
    EXPECT_EQ(machine->pic.Mask(), mask);
    EXPECT_EQ(machine->pit.Channel(0).count, 65536u);
    EXPECT_EQ(machine->pit.Channel(0).mode, 2);
    // 1331 in mode 3 is a square wave of roughly 896 Hz, in place of the one-shot counts used for
    // samples.
    EXPECT_EQ(machine->pit.Channel(2).count, 1331u);
    EXPECT_EQ(machine->pit.Channel(2).mode, 3);
    EXPECT_EQ(machine->systemPort.Value() & 0x03, 0);
    const std::uint32_t biosTicks = BiosTicks();
    const std::uint64_t before = machine->InterruptCount(0);
    machine->Elapse(pc::kPitHz);
    // 1193182 / 65536 is 18.2 interrupts a second. The BIOS count moving at the same rate shows
    // that its handler is really being reached again.
    EXPECT_NEAR(double(machine->InterruptCount(0) - before), 18.2, 1.0);
    EXPECT_NEAR(double(BiosTicks() - biosTicks), 18.2, 1.0);
}

TEST_F(PlaybackTest, StartingTwiceContinuesTheSong) {
    LoadSong();
    ASSERT_TRUE(engine->StartPlayback());
    machine->Elapse(pc::kPitHz);
    const std::uint16_t row = State().rowOffset;
    ASSERT_GT(row, 0);
    ASSERT_TRUE(engine->StartPlayback());
    // Had the second start saved the vector anew, it would have kept the engine's own handler, and
    // stopping would then put that back instead of the BIOS one.
    EXPECT_EQ(engine->savedTimerVector, BiosTimer());
    EXPECT_EQ(State().rowOffset, row);
    // A quarter of a second is about 12 ticks, or two rows, so the offset is sure to have moved
    // on.
    machine->Elapse(pc::kPitHz / 4);
    EXPECT_GT(State().rowOffset, row);
    engine->StopPlayback();
    EXPECT_EQ(machine->dos.GetVector(8), BiosTimer());
}

TEST_F(PlaybackTest, StopWithNothingLoadedTouchesNothing) {
    engine->InitEngine(engine::Engine::kAutoDevice);
    const pc::Tick before = machine->Now();
    const std::uint8_t port61 = machine->systemPort.Value();
    EXPECT_TRUE(engine->StopPlayback());
    // An unmoved virtual clock shows that no step that costs time was taken.
    EXPECT_EQ(machine->Now(), before);
    EXPECT_EQ(machine->systemPort.Value(), port61);
    EXPECT_EQ(State().sequencerHalted, 1);
}

TEST_F(PlaybackTest, StopReleasesTheModuleOnceAndBlocksARestart) {
    // Taken before the load, so that equality after the stop means that the song's blocks all went
    // back to DOS.
    const std::uint32_t free = FreeParagraphs();
    LoadSong();
    ASSERT_TRUE(engine->StartPlayback());
    EXPECT_TRUE(engine->StopPlayback());
    EXPECT_EQ(FreeParagraphs(), free);
    EXPECT_EQ(engine->moduleLoaded, 0);
    for (auto segment : engine->sampleSegments) EXPECT_EQ(segment, 0);
    for (auto segment : engine->patternSegments) EXPECT_EQ(segment, 0);
    // Another program's block where the song's was: a second stop leaves it be.
    auto other = machine->dos.Allocate(66);
    ASSERT_TRUE(other.Ok());
    EXPECT_TRUE(engine->StopPlayback());
    EXPECT_EQ(engine->memoryError, 0);
    EXPECT_FALSE(engine->StartPlayback());
    // The block can still be freed here, which it could not be if the second stop had already
    // released it through a stale segment.
    EXPECT_TRUE(machine->dos.Free(other.segment).Ok());
}

TEST_F(PlaybackTest, ScopeColourAndVolumeSettings) {
    EXPECT_EQ(engine->SetScopeColour(1), 1);
    // The setter returns the colour it replaces, so each call reads back the one before; the first
    // shows that 1 is the initial colour.
    EXPECT_EQ(engine->SetScopeColour(14), 1);
    EXPECT_EQ(engine->SetScopeColour(1), 14);
    engine->SetVolumeScale(128);
    for (const auto& channel : engine->channels) EXPECT_EQ(channel.volumeScale, 128);
    VoiceOf(0).volume = 1;
    VoiceOf(1).volume = 2;
    VoiceOf(2).volume = 3;
    VoiceOf(3).volume = 64;
    EXPECT_EQ(engine->GetVoiceVolumes(), (std::array<std::uint8_t, 4>{1, 2, 3, 64}));
}

TEST_F(PlaybackTest, VolumeScaleReachesTheVoiceAtTheNextVolumeChange) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 100, .volume = 64})
        .Cell(0, 0, 0, {.sample = 1, .period = 428})
        .Cell(0, 1, 0, {.effect = 0xC, .parameter = 0x40});
    LoadAndRun(builder);
    RunRows(1);
    engine->SetVolumeScale(128);
    // Still the volume from the note's own row: changing the scale does not touch a voice that is
    // already sounding.
    EXPECT_EQ(VoiceOf(0).volume, 63);
    RunRows(1);
    // Effect C on row 1 sets volume 0x40 again, now scaled: 64 x 128 / 256 = 32.
    EXPECT_EQ(VoiceOf(0).volume, 32);
}

}  // namespace
}  // namespace korvan_test

namespace korvan_test {
namespace {

class NoCardTest : public EngineFixture {
protected:
    pc::MachineConfig Config() const override {
        pc::MachineConfig config;
        config.soundBlasterBase = std::nullopt;
        config.lptBases = {};
        return config;
    }
};

TEST_F(NoCardTest, RequestedSoundBlasterThatIsNotThereNeverHangsTheInterrupt) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 100}).Cell(0, 0, 0, {.sample = 1, .period = 428});
    // Asking for device 1 by number bypasses the automatic choice, which would have taken the
    // speaker on this machine.
    engine->InitEngine(1);
    ASSERT_EQ(Load(builder.Build()), engine::load_error::kNone);
    ASSERT_TRUE(engine->StartPlayback());
    EXPECT_EQ(engine->outputPort, 0);
    // A handler that waited for an answer from the absent card would never come back from here.
    machine->Elapse(pc::kPitHz / 10);
    // The BIOS rate would give about 2 interrupts in this tenth of a second, the engine's rate
    // about 1230.
    EXPECT_GT(machine->InterruptCount(0), 100u);
    EXPECT_TRUE(engine->StopPlayback());
    EXPECT_EQ(machine->dos.GetVector(8), machine->bios.TimerHandlerAddress());
}

TEST_F(NoCardTest, RequestedDeviceBeyondTheTableHasNoPortAndUsesTheSpeaker) {
    ModuleBuilder builder;
    engine->InitEngine(9);
    ASSERT_EQ(Load(builder.Build()), engine::load_error::kNone);
    ASSERT_TRUE(engine->StartPlayback());
    EXPECT_EQ(engine->outputPort, 0);
    // About 20 interrupts, well short of the 244 of the first tick, so each sample is silence and
    // the last count is 48 + 1.
    machine->Elapse(2000);
    EXPECT_EQ(machine->pit.Channel(2).mode, 0);
    EXPECT_EQ(machine->pit.Channel(2).count, std::uint32_t(((0x80 ^ 0xFF) * 97 >> 8) + 1));
    EXPECT_TRUE(engine->StopPlayback());
}

}  // namespace
}  // namespace korvan_test

namespace korvan_test {
namespace {

std::string Format(const char* what, std::uint16_t port, std::uint8_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %02X %02X", what, port, value);
    return text;
}

// Turns the accesses into text, so that a failed comparison prints readable port lines.
std::vector<std::string> Formatted(const std::vector<PortTap::Access>& log) {
    std::vector<std::string> lines;
    for (const PortTap::Access& access : log)
        lines.push_back(Format(access.out ? "out" : "in", access.port, access.value));
    return lines;
}

TEST_F(PlaybackTest, HookAndUnhookWriteThePortsInTheirOrder) {
    LoadSong();
    // The four taps share one log, which keeps the order of accesses across the devices. It is
    // declared before them and so outlives them.
    std::vector<PortTap::Access> log;
    PortTap pic(*machine, machine->pic, 0x21, 1, &log);
    PortTap pit0(*machine, machine->pit, 0x40, 1, &log);
    // Two ports from 0x42: the data port of channel 2 and the timer's control port 0x43.
    PortTap pit2(*machine, machine->pit, 0x42, 2, &log);
    PortTap system(*machine, machine->systemPort, 0x61, 1, &log);
    const std::uint8_t mask = machine->pic.Mask();
    const std::uint8_t port61 = machine->systemPort.Value();
    ASSERT_TRUE(engine->StartPlayback());
    const auto F = Format;
    // Everything happens between masking the interrupts and restoring the mask. 0x34 selects
    // channel 0, both bytes, mode 2, and the divisor follows low byte first as 97, 0. 0x90 selects
    // channel 2, low byte only, mode 0.
    const std::vector<std::string> hook = {
        F("in", 0x21, mask), F("out", 0x21, 0xFF), F("out", 0x43, 0x34),  F("out", 0x40, 97),
        F("out", 0x40, 0),   F("out", 0x43, 0x90), F("in", 0x61, port61), F("out", 0x61, std::uint8_t(port61 | 3)),
        F("out", 0x21, mask)};
    EXPECT_EQ(Formatted(log), hook);
    machine->Elapse(5000);
    // Drops the accesses made by the interrupts while playing, so that the log holds just those of
    // the stop.
    log.clear();
    const std::uint8_t playing61 = machine->systemPort.Value();
    ASSERT_TRUE(engine->StopPlayback());
    // The speaker is closed before the timers change. Divisor bytes 0, 0 mean 65536. 0xB6 sets
    // channel 2 to both bytes, mode 3, and 0x33, 0x05 is 0x0533 = 1331. The mask comes from the
    // value saved at the start, so port 0x21 is not read again.
    const std::vector<std::string> unhook = {
        F("out", 0x21, 0xFF), F("in", 0x61, playing61), F("out", 0x61, std::uint8_t(playing61 & ~3)),
        F("out", 0x43, 0x34), F("out", 0x40, 0),        F("out", 0x40, 0),
        F("out", 0x43, 0xB6), F("out", 0x42, 0x33),     F("out", 0x42, 0x05),
        F("out", 0x21, mask)};
    EXPECT_EQ(Formatted(log), unhook);
}

}  // namespace
}  // namespace korvan_test

namespace korvan_test {
namespace {

TEST_F(PlaybackTest, ReleasedBlocksAreNamedByNoChannelOrVoice) {
    LoadSong();
    // LoadSong leaves the sequencer halted and nothing here hooks the timer, so it is released by
    // hand for RunRows.
    State().sequencerHalted = 0;
    RunRows(1);
    ASSERT_NE(VoiceOf(0).segment, 0);
    ASSERT_NE(Channel(0).sampleSegment, 0);
    EXPECT_TRUE(engine->StopPlayback());
    EXPECT_EQ(VoiceOf(0).segment, 0);
    EXPECT_EQ(Channel(0).sampleSegment, 0);
    // A new song whose first cell has a note but no sample number stays silent.
    ModuleBuilder next;
    // A note without a sample number falls back on what the channel remembers. A segment left over
    // from the first song would make it play memory that was already given back.
    next.Cell(0, 0, 0, {.period = 428});
    ASSERT_EQ(Load(next.Build()), engine::load_error::kNone);
    State().sequencerHalted = 0;
    RunRows(1);
    EXPECT_EQ(VoiceOf(0).segment, 0);
}

}  // namespace
}  // namespace korvan_test
