// The mixer arithmetic, the oscilloscope and the interrupt's tick counting.
#include "tests/engine/engine_fixture.h"

namespace korvan_test {
namespace {

// Checks the sample arithmetic from the bottom up: single mixes on hand-built voices, then scope
// dots, then whole timer interrupts. SetUp fills a memory block, Start points a voice at it and
// the tests call MixSample directly, so no song takes part until the last test. A mix advances the
// voice's 8.8 position first and reads the byte after, which is why tests with step 0x0100 put
// their data at offset 1. Voices keep their state between calls, so successive mixes carry on from
// each other.
class MixerTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // 64 paragraphs of 16 bytes make the 1024 bytes that Start gives as dataBytes.
        auto block = machine->dos.Allocate(64);
        ASSERT_TRUE(block.Ok());
        sampleSegment = block.segment;
        for (std::uint16_t i = 0; i < 1024; ++i) machine->memory.Write8(sampleSegment, i, std::uint8_t(i));
    }
    // A voice at a note start on the test block.
    engine::Voice& Start(int n, std::uint16_t end, std::uint16_t step, std::uint8_t volume) {
        engine::Voice& voice = VoiceOf(n);
        // Clears position, fraction and the loop fields too, so a second Start on the same voice
        // begins again at byte 0 with no loop.
        voice = {};
        voice.segment = sampleSegment;
        voice.dataBytes = 1024;
        voice.end = end;
        voice.step = step;
        voice.volume = volume;
        return voice;
    }
    void Fill(std::uint16_t offset, std::uint8_t value) { machine->memory.Write8(sampleSegment, offset, value); }
    std::uint16_t sampleSegment = 0;
};

TEST_F(MixerTest, SilentVoicesGive80h) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(engine->MixSample(), 0x80);
}

struct ProductCase {
    std::uint8_t byte, volume, output;
};
void PrintTo(const ProductCase& c, std::ostream* out) {
    *out << "byte " << int(c.byte) << ", volume " << int(c.volume);
}
class ProductTest : public MixerTest, public ::testing::WithParamInterface<ProductCase> {};

// The product is signed byte times volume, and its high byte is added to the 80h centre. 0x7F at
// 64 is 8128, or 0x1FC0: 0x1F gives 0x9F. 0x80 at 64 is -8192: -32 gives 0x60. 0x40 at 63 is 4032,
// or 0x0FC0: 15 gives 0x8F.
TEST_P(ProductTest, HighByteOfTheSignedProductFloored) {
    Fill(1, GetParam().byte);
    Start(0, 100, 0x0100, GetParam().volume);
    EXPECT_EQ(engine->MixSample(), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ProductTest,
                         ::testing::Values(ProductCase{0x7F, 64, 0x9F}, ProductCase{0x80, 64, 0x60},
                                           ProductCase{0xFF, 1, 0x7F},  // -1 adds -1, not 0
                                           ProductCase{0x01, 1, 0x80}, ProductCase{0x7F, 0, 0x80},
                                           ProductCase{0x40, 63, 0x8F}));

// Four full-volume voices just fit a byte without clipping: 4 x 31 gives 0xFC at the top, and 4 x
// -32 takes 0x80 down to exactly 0x00.
TEST_F(MixerTest, FourVoicesAddUp) {
    Fill(1, 0x7F);
    for (int n = 0; n < 4; ++n) Start(n, 100, 0x0100, 64);
    EXPECT_EQ(engine->MixSample(), 0x80 + 4 * 31);
    Fill(2, 0x80);
    EXPECT_EQ(engine->MixSample(), 0x00);
}

TEST_F(MixerTest, VolumeZeroStillAdvances) {
    engine::Voice& voice = Start(0, 100, 0x0180, 0);
    EXPECT_EQ(engine->MixSample(), 0x80);
    EXPECT_EQ(voice.position, 1);
    EXPECT_EQ(voice.fraction, 0x80);
    engine->MixSample();
    EXPECT_EQ(voice.position, 3);
    EXPECT_EQ(voice.fraction, 0x00);
}

TEST_F(MixerTest, PositionWrapsAt16BitsWithTheFractionsCarry) {
    // 0xFFFE.80 + 1.80: the fraction's carry and the whole step take the
    // 16-bit position past 0xFFFF to 0, where the next byte is read.
    Fill(0, 0x7F);
    // The end is tested before the advance, so 0xFFFE must lie below it or the voice would not
    // move.
    engine::Voice& voice = Start(0, 0xFFFF, 0x0180, 64);
    voice.position = 0xFFFE;
    voice.fraction = 0x80;
    EXPECT_EQ(engine->MixSample(), 0x80 + 31);
    EXPECT_EQ(voice.position, 0);
    EXPECT_EQ(voice.fraction, 0);
}

TEST_F(MixerTest, FirstByteAfterANoteStartIsPastTheAdvance) {
    Fill(0, 0x7F);
    Fill(1, 0x10);
    Fill(2, 0x20);
    // 0.80 + 2.C0 is 3.40 in hex, so byte 3 would be read; without the preset fraction it would be
    // byte 2.
    engine::Voice& voice = Start(0, 100, 0x02C0, 64);
    voice.fraction = 0x80;  // the carry of this first advance adds one more byte
    engine->MixSample();
    EXPECT_EQ(voice.position, 3);
    Start(0, 100, 0x00AE, 64);  // period 428: the first byte read is byte 0 again
    Fill(0, 0x40);
    EXPECT_EQ(engine->MixSample(), 0x80 + 16);
}

TEST_F(MixerTest, NonLoopingVoiceStopsAtItsEnd) {
    for (std::uint16_t i = 0; i < 20; ++i) Fill(i, 0x40);
    // The end is compared before the advance: at 9 the voice may still step, so byte 12 sounds
    // although it lies past end 10. The fill runs to 20 to cover that overshoot.
    engine::Voice& voice = Start(0, 10, 0x0300, 64);
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 6; ++i) out.push_back(engine->MixSample());
    // Positions 3, 6, 9, 12 are played; then 12 >= 10 and it stays.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x90, 0x90, 0x90, 0x90, 0x80, 0x80}));
    EXPECT_EQ(voice.position, 12);
}

TEST_F(MixerTest, LoopingVoiceWrapsKeepingTheOvershoot) {
    // The first pass runs to end 20, beyond the loop; the first wrap replaces end with loopEnd.
    // Volume 0 keeps the sample bytes out of it, since the positions alone are checked.
    engine::Voice& voice = Start(0, 20, 0x0780, 0);
    voice.loopStart = 8;
    voice.loopEnd = 14;
    std::vector<std::uint16_t> positions;
    for (int i = 0; i < 7; ++i) {
        engine->MixSample();
        positions.push_back(voice.position);
    }
    // 7.5, 15, 22.5: 2.5 past end 20, so 10.5 from loop start 8; then 18
    // (4 past loopEnd 14): 12; 19.5: 13.5; 21 (7 past, more than the 6-byte
    // loop): 9; 16.5: 10.5.
    EXPECT_EQ(positions, (std::vector<std::uint16_t>{7, 15, 10, 12, 13, 9, 10}));
    EXPECT_EQ(voice.fraction, 0x80);
    EXPECT_EQ(voice.end, 14);
}

TEST_F(MixerTest, ReadsNeverLeaveTheVoicesData) {
    // A step that overshoots far past the data: nothing past dataBytes is read.
    Fill(1023, 0x7F);
    machine->memory.Write8(sampleSegment, 1024 + 200, 0x7F);  // beyond the block's data
    // One step of 200 bytes goes from 1024 to 1224, still below end 2000, so dataBytes is what has
    // to stop the read. Either neighbouring 0x7F, the last data byte or the one at 1224, would
    // show up as 0x9F.
    engine::Voice& voice = Start(0, 1024, 0xC800, 64);
    voice.position = 1024;
    voice.end = 2000;
    EXPECT_EQ(engine->MixSample(), 0x80);
    EXPECT_EQ(voice.position, 1024 + 200);
}

TEST_F(MixerTest, OscilloscopeDrawsAndRestoresColumns) {
    const std::uint32_t video = 0xA0000;
    auto pixel = [&](int x, int y) -> std::uint8_t& {
        return machine->memory.Data()[video + std::uint32_t(y) * 320 + x];
    };
    // A background colour other than 0, so that saving and restoring it can be told from clearing
    // the pixel.
    pixel(0, 99) = 7;
    engine->DrawScopeDot(0x80);  // column 0, row 35 + 64
    EXPECT_EQ(pixel(0, 99), 1);
    EXPECT_EQ(engine->scopeSavedColour[0], 7);
    // The saved offset is not counted from the top of the screen: 65 rows is 34 less than the
    // dot's row 99.
    EXPECT_EQ(engine->scopeSavedOffset[0], 65 * 320);
    // The index goes up by 2 a column, from 1 for column 0.
    EXPECT_EQ(engine->scopeIndex, 3);
    engine->SetScopeColour(9);
    engine->DrawScopeDot(0x00);  // column 1, row 35
    EXPECT_EQ(pixel(1, 35), 9);
    engine->DrawScopeDot(0xFF);  // column 2, row 162
    EXPECT_EQ(pixel(2, 162), 9);
    // Draws columns 3 to 318, the last one used, which brings the index back to 1 for column 0.
    for (int i = 3; i < 319; ++i) engine->DrawScopeDot(0x80);
    EXPECT_EQ(engine->scopeIndex, 1);
    engine->DrawScopeDot(0x20);  // column 0 again: the old dot goes, the colour comes back
    EXPECT_EQ(pixel(0, 99), 7);
    EXPECT_EQ(pixel(0, 35 + 16), 9);
}

TEST_F(MixerTest, SilentInterruptsDrawAFlatLineOnRow99) {
    engine->InitEngine(engine::Engine::kAutoDevice);
    engine->outputPort = 0x22C;
    // More than the 319 interrupts that follow, so no sequencer tick falls among them.
    engine->tickCountdown = 1000;
    for (int i = 0; i < 319; ++i) engine->SampleInterrupt();
    for (int x = 0; x < 319; ++x) {
        ASSERT_EQ(machine->memory.Read8(0xA000, std::uint16_t(99 * 320 + x)), 1) << "column " << x;
    }
    EXPECT_EQ(machine->memory.Read8(0xA000, std::uint16_t(99 * 320 + 319)), 0);
}

TEST_F(MixerTest, ScopeOffDrawsNothing) {
    engine->ScopeOff();
    engine->InitEngine(engine::Engine::kAutoDevice);
    engine->outputPort = 0x22C;
    engine->tickCountdown = 1000;
    engine->SampleInterrupt();
    EXPECT_EQ(machine->memory.Read8(0xA000, 99 * 320), 0);
    // With the scope off the column does not advance either, so the sweep would resume where it
    // stood.
    EXPECT_EQ(engine->scopeIndex, 1);
    engine->ScopeOn();
    EXPECT_EQ(engine->scopeEnabled, 1);
}

TEST_F(MixerTest, SequencerTickOnEvery244thInterrupt) {
    ModuleBuilder builder;
    LoadAndRun(builder);
    engine->outputPort = engine->deviceTable[1].port;
    RowRecorder recorder;
    engine->SetRowObserver(&recorder);
    // One interrupt short of six ticks: 1463 of 1464. Five ticks have passed and the row is due on
    // the next interrupt.
    for (int i = 0; i < 244 * 6 - 1; ++i) engine->SampleInterrupt();
    EXPECT_EQ(State().tick, 5);
    EXPECT_TRUE(recorder.rows.empty());
    engine->SampleInterrupt();
    EXPECT_EQ(recorder.rows.size(), 1u);
    EXPECT_EQ(engine->tickCountdown, 244);
    // The recorder is a local and the engine outlives it, so the pointer must be taken back before
    // the test returns.
    engine->SetRowObserver(nullptr);
}

}  // namespace
}  // namespace korvan_test
