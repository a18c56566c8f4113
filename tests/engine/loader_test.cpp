// Module loading: both layouts, pattern counting, samples, start offsets,
// every reachable failure and the state each one leaves.
#include "tests/engine/engine_fixture.h"

namespace korvan_test {
namespace {

using engine::load_error::kNone;

class LoaderTest : public EngineFixture {
protected:
    // The base SetUp must come first, as it creates the engine.
    void SetUp() override {
        EngineFixture::SetUp();
        engine->InitEngine(engine::Engine::kAutoDevice);
    }
    // Counts non-zero table entries, not DOS blocks. That is why the failure tests also compare
    // FreeParagraphs, which would show a block whose entry was cleared without being freed.
    int AllocatedBlocks() const {
        int count = 0;
        for (auto segment : engine->sampleSegments) count += segment != 0;
        for (auto segment : engine->patternSegments) count += segment != 0;
        return count;
    }
    // Leaves exactly `paragraphs` free in one block for the loader.
    void LeaveFree(std::uint16_t paragraphs) {
        // Asks for more than DOS can have, so the call fails and reports the largest free block.
        // The extra 1 below pays for the header of the block left over: with 1000 free and 142
        // wanted, 857 are taken, 1 is the header and 142 remain.
        auto probe = machine->dos.Allocate(0xFFFF);
        ASSERT_FALSE(probe.Ok());
        ASSERT_TRUE(machine->dos.Allocate(std::uint16_t(probe.largest - paragraphs - 1)).Ok());
    }
};

struct LayoutCase {
    std::string signature;
    int sampleCount;
    int orderListOffset;
    int headerSize;
};
// GoogleTest finds this overload by name and uses it for the parameter in failure messages instead
// of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << "signature \"" << c.signature << "\""; }

class LayoutTest : public LoaderTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, SignatureSelectsTheLayout) {
    const LayoutCase& c = GetParam();
    ModuleBuilder builder;
    builder.Signature(c.signature).Cell(0, 0, 0, {.sample = 1, .period = 428});
    ASSERT_EQ(Load(builder.Build()), kNone);
    EXPECT_EQ(engine->moduleLayout.sampleCount, c.sampleCount);
    EXPECT_EQ(engine->moduleLayout.orderListOffset, c.orderListOffset);
    EXPECT_EQ(engine->moduleLayout.headerSize, c.headerSize);
}

// The offsets follow from the format: 20 bytes of title, 30 per sample and 2 more put the order
// list at 952 for 31 samples and 472 for 15. Then come 128 order bytes and, only in the larger
// layout, 4 of signature, giving 1084 and 600. XM.K has the known letters one place late and must
// not match.
INSTANTIATE_TEST_SUITE_P(Signatures, LayoutTest,
                         ::testing::Values(LayoutCase{"M.K.", 31, 952, 1084}, LayoutCase{"M.??", 31, 952, 1084},
                                           LayoutCase{"FLT4", 31, 952, 1084}, LayoutCase{"M!K!", 15, 472, 600},
                                           LayoutCase{"XM.K", 15, 472, 600}, LayoutCase{"4CHN", 15, 472, 600}));

TEST_F(LoaderTest, FifteenSampleModuleReadsPatternsFromByte600) {
    ModuleBuilder builder(15);
    builder.Orders({0, 1}, 2).Cell(1, 2, 3, {.sample = 15, .period = 0x123, .effect = 0xC, .parameter = 0x20});
    // Lengths are in words, so 4 means the 8 data bytes given here.
    builder.Sample(15, {.length = 4, .data = {1, 2, 3, 4, 5, 6, 7, 8}});
    const auto bytes = builder.Build();
    ASSERT_EQ(bytes.size(), 600u + 2 * 1024 + 8);
    ASSERT_EQ(Load(bytes), kNone);
    EXPECT_EQ(engine->moduleLayout.sampleCount, 15);
    EXPECT_EQ(engine->patternCount, 2);
    // A row is four cells of 4 bytes, so row 2, channel 3 starts at byte 44.
    const auto cell = machine->memory.Bytes(engine->patternSegments[1], 2 * 16 + 3 * 4, 4);
    EXPECT_EQ(cell[0], 0x01);
    EXPECT_EQ(cell[1], 0x23);
    // The sample number is split: its low four bits, F, share this byte with effect C, while its
    // high bits sit above the period in the first byte.
    EXPECT_EQ(cell[2], 0xFC);
    EXPECT_EQ(cell[3], 0x20);
    // The song length follows the title and the 15 sample headers: 20 + 15 * 30 = 470.
    EXPECT_EQ(engine->HeaderByte(470), 2);  // song length
    EXPECT_EQ(machine->memory.Read8(engine->sampleSegments[14], 7), 8);
    // Nothing past the 15-sample header was taken from the file.
    EXPECT_EQ(engine->HeaderByte(600), 0);
}

TEST_F(LoaderTest, LargestOrderEntryCountsEvenBeyondTheSongLength) {
    ModuleBuilder builder;
    // The song is 2 long, yet entry 5 after its end still counts and makes 5 + 1 = 6 patterns.
    // Entry 200 does not raise the count, unlike the 64 that a later test sees refused.
    builder.Orders({0, 1, 5, 200, 2}, 2);
    ASSERT_EQ(builder.PatternsInFile(), 6);
    const std::uint32_t before = FreeParagraphs();
    ASSERT_EQ(Load(builder.Build()), kNone);
    EXPECT_EQ(engine->patternCount, 6);
    for (int i = 0; i < 6; ++i) EXPECT_NE(engine->patternSegments[std::size_t(i)], 0) << i;
    for (int i = 6; i < 64; ++i) EXPECT_EQ(engine->patternSegments[std::size_t(i)], 0) << i;
    // A pattern's 1024 bytes fill 64 paragraphs and its block has one more. With the header that
    // is 66 each, 396 in all.
    EXPECT_EQ(before - FreeParagraphs(), 6u * 66u);  // 65 paragraphs and an MCB each
}

TEST_F(LoaderTest, ZeroLengthSampleTakesNoBytes) {
    ModuleBuilder builder;
    // The empty sample comes first, so the 9 read at the start of the second shows that no file
    // bytes were used up for it.
    builder.Sample(1, {.length = 0}).Sample(2, {.length = 2, .data = {9, 8, 7, 6}});
    ASSERT_EQ(Load(builder.Build()), kNone);
    EXPECT_EQ(engine->sampleSegments[0], 0);
    ASSERT_NE(engine->sampleSegments[1], 0);
    EXPECT_EQ(machine->memory.Read8(engine->sampleSegments[1], 0), 9);
    EXPECT_EQ(machine->memory.Read8(engine->sampleSegments[1], 3), 6);
    // Converted in place to host order.
    EXPECT_EQ(engine->HeaderWord(20 + 30 + 22), 2);
}

TEST_F(LoaderTest, HeaderWordsAreConvertedOnlyForTheLayoutsSamples) {
    ModuleBuilder builder;
    // The two bytes of each word differ, so a missed swap shows: 0x1234 would come back as 0x3412.
    // Finetune and volume are single bytes and must stay as they are.
    builder.Sample(3, {.length = 0x1234, .finetune = 5, .volume = 40, .loopStart = 0x0102, .loopLength = 0x0304});
    ASSERT_EQ(Load(builder.Build()), kNone);
    const std::uint16_t header = 20 + 2 * 30;
    EXPECT_EQ(engine->HeaderWord(header + 22), 0x1234);
    EXPECT_EQ(engine->HeaderWord(header + 26), 0x0102);
    EXPECT_EQ(engine->HeaderWord(header + 28), 0x0304);
    EXPECT_EQ(engine->HeaderByte(header + 24), 5);
    EXPECT_EQ(engine->HeaderByte(header + 25), 40);
}

TEST_F(LoaderTest, LongestSampleLoadsAndOneWordMoreIsRefused) {
    ModuleBuilder longest;
    // 32767 words are 65534 bytes, which still fit a 64 KiB segment; one word more makes 65536.
    longest.Sample(1, {.length = 32767});
    ASSERT_EQ(Load(longest.Build()), kNone);
    EXPECT_NE(engine->sampleSegments[0], 0);
    ASSERT_TRUE(engine->StopPlayback());

    // Taken after the stop. The final comparison holds only if the first module's blocks were
    // already free at this point.
    const std::uint32_t before = FreeParagraphs();
    ModuleBuilder tooLong;
    // The valid sample before the long one shows that a refusal leaves nothing allocated, whatever
    // came earlier in the list.
    tooLong.Sample(1, {.length = 100}).Sample(2, {.length = 32768});
    EXPECT_EQ(Load(tooLong.Build()), engine::load_error::kSampleTooLong);
    EXPECT_EQ(engine->moduleLoaded, 0);
    EXPECT_EQ(AllocatedBlocks(), 0);
    EXPECT_EQ(FreeParagraphs(), before);
}

TEST_F(LoaderTest, StartOffsetInsideALargerFile) {
    ModuleBuilder builder;
    builder.Cell(0, 0, 0, {.sample = 1, .period = 428}).Sample(1, {.length = 4});
    std::vector<std::uint8_t> file(9815, 0xAA);
    // A decoy signature where a module at offset 0 would have it.
    file[1080] = 'F';
    file[1081] = 'L';
    auto module = builder.Build();
    // Marks the title, so that HeaderByte(0) tells the module's header from the 0xAA filler at the
    // front of the file.
    module[0] = 'K';
    file.insert(file.end(), module.begin(), module.end());
    file.insert(file.end(), 300, 0x55);  // more of the larger file behind it
    // The signature sits 1080 bytes into the module, and 9815 + 1080 = 10895.
    ASSERT_EQ(file[10895], 'M');
    ASSERT_EQ(Load(file, 9815), kNone);
    EXPECT_EQ(engine->startOffset, 9815u);
    EXPECT_EQ(engine->moduleLayout.sampleCount, 31);
    EXPECT_EQ(engine->HeaderByte(0), 'K');
    // The second byte of a cell is the low byte of the period: 428 is 0x1AC, so 0xAC, which
    // differs from the filler.
    EXPECT_EQ(machine->memory.Read8(engine->patternSegments[0], 1), 428 & 0xFF);
}

TEST_F(LoaderTest, SuccessResetsPositionAndIgnoresTheRestartByte) {
    ModuleBuilder builder;
    builder.Orders({0, 0, 0}, 3).Restart(2);
    // Stale values go in first, so that every reset checked below is a visible change.
    State().speed = 3;
    State().orderPosition = 9;
    State().rowOffset = 160;
    State().tick = 2;
    VoiceOf(1).segment = 0x1234;
    ASSERT_EQ(Load(builder.Build()), kNone);
    EXPECT_EQ(engine->moduleLoaded, 1);
    EXPECT_EQ(State().speed, 6);
    // The restart byte was 2, so 0 here shows that it was not taken as the starting position.
    EXPECT_EQ(State().orderPosition, 0);
    EXPECT_EQ(State().rowOffset, 0);
    EXPECT_EQ(State().tick, 0);
    EXPECT_EQ(State().sequencerHalted, 1);
    // A segment left in a voice would still refer to memory of an earlier module.
    EXPECT_EQ(VoiceOf(1).segment, 0);
}

TEST_F(LoaderTest, OpenFailureLeavesTheEarlierModuleUsable) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 16});
    ASSERT_EQ(Load(builder.Build()), kNone);
    const auto samples = engine->sampleSegments;
    const auto patterns = engine->patternSegments;
    // Any value but 6 will do, since a load that gets as far as resetting the position also sets
    // the speed to 6.
    State().speed = 4;
    EXPECT_EQ(LoadFile("MISSING.MOD"), engine::load_error::kOpen);
    EXPECT_EQ(engine->moduleLoaded, 1);
    EXPECT_EQ(State().speed, 4);
    EXPECT_EQ(engine->sampleSegments, samples);
    EXPECT_EQ(engine->patternSegments, patterns);
    EXPECT_TRUE(engine->StartPlayback());
}

TEST_F(LoaderTest, PatternMemoryShortageFreesEverything) {
    ModuleBuilder builder;
    builder.Orders({0, 1, 2}, 3);
    // Of 142 paragraphs the first pattern takes 65 and a header, leaving 76, and the second leaves
    // 10. The third finds no room, so two blocks have to be given back.
    LeaveFree(2 * 66 + 10);
    // Measured after LeaveFree, whose own block stays allocated throughout.
    const std::uint32_t before = FreeParagraphs();
    EXPECT_EQ(Load(builder.Build()), engine::load_error::kPatternMemory);
    EXPECT_EQ(engine->memoryError, 1);
    EXPECT_EQ(engine->moduleLoaded, 0);
    EXPECT_EQ(State().speed, 6);
    EXPECT_EQ(State().sequencerHalted, 1);
    EXPECT_EQ(AllocatedBlocks(), 0);
    EXPECT_EQ(FreeParagraphs(), before);
}

TEST_F(LoaderTest, SampleMemoryShortageFreesEverything) {
    ModuleBuilder builder;
    // Each sample is 2000 bytes, at least 125 paragraphs. The 213 left free drop to 147 after the
    // pattern and to 22 or fewer after the first sample.
    builder.Sample(1, {.length = 1000}).Sample(2, {.length = 1000});
    // One pattern and the first sample fit, the second does not.
    LeaveFree(66 + 2 * (1000 / 16 + 1) + 1 + 20);
    const std::uint32_t before = FreeParagraphs();
    EXPECT_EQ(Load(builder.Build()), engine::load_error::kSampleMemory);
    EXPECT_EQ(engine->memoryError, 1);
    EXPECT_EQ(engine->moduleLoaded, 0);
    EXPECT_EQ(AllocatedBlocks(), 0);
    EXPECT_EQ(FreeParagraphs(), before);
}

TEST_F(LoaderTest, PatternNumbersOf64AndMoreAreRefusedWithCode3) {
    ModuleBuilder builder;
    // Entry 64 would need a 65th pattern, but the segment table has 64 entries. The load fails
    // with the same code as a memory shortage, although there is memory enough.
    builder.Orders({0, 64}, 2);
    const std::uint32_t before = FreeParagraphs();
    EXPECT_EQ(Load(builder.Build()), engine::load_error::kPatternMemory);
    EXPECT_EQ(engine->moduleLoaded, 0);
    EXPECT_EQ(AllocatedBlocks(), 0);
    EXPECT_EQ(FreeParagraphs(), before);
    ModuleBuilder largest;
    // The highest number accepted: entry 63 makes exactly 64 patterns.
    largest.Orders({63}, 1);
    EXPECT_EQ(Load(largest.Build()), kNone);
    EXPECT_EQ(engine->patternCount, 64);
}

struct TruncationCase {
    const char* what;
    std::size_t keep;  // bytes of the module kept
};
void PrintTo(const TruncationCase& c, std::ostream* out) { *out << c.what; }

class TruncationTest : public LoaderTest, public ::testing::WithParamInterface<TruncationCase> {};

TEST_P(TruncationTest, FileEndingEarlyLoadsWithZeros) {
    ModuleBuilder builder;
    // The very last cell of the second pattern, beyond the first cut, so in that case its bytes
    // must read as zero.
    builder.Orders({0, 1}, 2).Cell(1, 63, 3, {.sample = 1, .period = 428, .effect = 0xF, .parameter = 3});
    builder.Sample(1, {.length = 32, .data = std::vector<std::uint8_t>(64, 0x11)});
    auto bytes = builder.Build();
    const std::size_t keep = GetParam().keep;
    const std::size_t fullSize = bytes.size();
    bytes.resize(keep);
    // Fill the memory the blocks will take with a marker, so zeros are the loader's.
    auto probe = machine->dos.Allocate(0xFFFF);
    // Takes the whole largest block, whose size the failed probe has just reported. Freeing it
    // after the fill leaves the 0xEE bytes in place for the loader's blocks to land on.
    auto marker = machine->dos.Allocate(probe.largest);
    ASSERT_TRUE(marker.Ok());
    for (std::uint32_t i = 0; i < std::uint32_t(probe.largest) * 16; ++i) {
        machine->memory.Data()[marker.segment * 16u + i] = 0xEE;
    }
    ASSERT_TRUE(machine->dos.Free(marker.segment).Ok());

    ASSERT_EQ(Load(bytes), kNone) << GetParam().what;
    for (std::size_t p = 0; p < 2; ++p) {
        auto pattern = machine->memory.Bytes(engine->patternSegments[p], 0, 1024);
        for (std::size_t i = 0; i < 1024; ++i) {
            // File offset of this pattern byte. Below the cut the original byte is expected, from
            // the cut on a zero.
            const std::size_t at = 1084 + p * 1024 + i;
            const std::uint8_t expected = at < keep ? builder.Build()[at] : 0;
            ASSERT_EQ(pattern[i], expected) << "pattern " << p << " byte " << i;
        }
    }
    // The sample has 64 bytes of data; the other 32 are slack behind it that must be zero in every
    // case.
    auto sample = machine->memory.Bytes(engine->sampleSegments[0], 0, 96);  // with the slack
    for (std::size_t i = 0; i < 96; ++i) {
        // The sample is the last thing in the module, so it starts 64 bytes before the full size.
        // With the cut inside the sample, 10 bytes of 0x11 remain and the rest are zeros.
        const std::size_t at = fullSize - 64 + i;
        ASSERT_EQ(sample[i], i < 64 && at < keep ? 0x11 : 0) << "sample byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, TruncationTest,
                         ::testing::Values(TruncationCase{"inside the second pattern", 1084 + 1024 + 500},
                                           TruncationCase{"after the patterns", 1084 + 2048},
                                           TruncationCase{"inside the sample", 1084 + 2048 + 10}));

TEST_F(LoaderTest, FileShorterThanTheSignatureOffsetIsAFifteenSampleModuleOfZeros) {
    // At 700 bytes the file ends before offset 1080, so no signature can match, and the patterns
    // that start at byte 600 are cut short too.
    std::vector<std::uint8_t> bytes(700, 0);
    // Song length in the 15-sample layout. The order list stays all zero, which makes one pattern.
    bytes[470] = 1;
    ASSERT_EQ(Load(bytes), kNone);
    EXPECT_EQ(engine->moduleLayout.sampleCount, 15);
    EXPECT_EQ(engine->patternCount, 1);
}

TEST_F(LoaderTest, ReleaseModuleFreesAndClearsEveryEntry) {
    ModuleBuilder builder;
    builder.Orders({0, 1}, 2).Sample(1, {.length = 10}).Sample(31, {.length = 20});
    const std::uint32_t before = FreeParagraphs();
    ASSERT_EQ(Load(builder.Build()), kNone);
    // Two patterns and two samples. Samples 1 and 31 are the first and last entries of the table,
    // so a release that stopped early would miss one.
    EXPECT_EQ(AllocatedBlocks(), 4);
    EXPECT_TRUE(engine->ReleaseModule());
    EXPECT_EQ(AllocatedBlocks(), 0);
    EXPECT_EQ(FreeParagraphs(), before);
    EXPECT_TRUE(engine->ReleaseModule());  // nothing left to give back twice
}

TEST_F(LoaderTest, ReleaseFailureSetsMemoryErrorAndStops) {
    ModuleBuilder builder;
    builder.Sample(1, {.length = 10}).Sample(2, {.length = 10});
    ASSERT_EQ(Load(builder.Build()), kNone);
    const std::uint16_t second = engine->sampleSegments[1];
    // Freeing this segment fails at the first entry, so the release ends before it reaches the
    // second.
    engine->sampleSegments[0] = 0x0123;  // not a block DOS knows
    EXPECT_FALSE(engine->ReleaseModule());
    EXPECT_EQ(engine->memoryError, 1);
    EXPECT_EQ(engine->sampleSegments[1], second);  // later blocks stay allocated
}

}  // namespace
}  // namespace korvan_test

namespace korvan_test {
namespace {

TEST_F(LoaderTest, FailedLoadsGiveTheirFileHandleBack) {
    ModuleBuilder refused;
    // 40000 words are 80000 bytes, so the load is refused only after the file has been opened.
    refused.Sample(1, {.length = 40000});
    WriteFile("bad.mod", refused.Build());
    // Thirty refusals are more than the 20 handles a DOS process has by default. If each kept its
    // handle, a later open would fail with a different code.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(LoadFile("BAD.MOD"), engine::load_error::kSampleTooLong) << i;
    ModuleBuilder good;
    EXPECT_EQ(Load(good.Build()), kNone);
}

}  // namespace
}  // namespace korvan_test
