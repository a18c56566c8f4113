// The memory chain: first fit, splitting, merging, resizing and its errors.
#include <gtest/gtest.h>

#include "tests/pc/dos_fixture.h"

namespace {

using namespace dos_fixture;

TEST_F(DosTest, ConventionalMemoryStartsAsOneFreeBlock) {
    auto blocks = D().Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].segment, kFirstBlock);
    EXPECT_EQ(blocks[0].paragraphs, kAllMemory);
    EXPECT_EQ(blocks[0].owner, 0);
    EXPECT_EQ(M().memory.Read8(Dos::kFirstMcb, 0), 'Z');
}

TEST_F(DosTest, AllocateSplitsFromTheLowestAddressWithMcbsInMemory) {
    auto a = D().Allocate(0x100);
    auto b = D().Allocate(0x200);
    ASSERT_TRUE(a.Ok());
    ASSERT_TRUE(b.Ok());
    EXPECT_EQ(a.segment, kFirstBlock);
    EXPECT_EQ(b.segment, kFirstBlock + 0x101);
    // The MCB of a: 'M', owner DOS (no program runs), size.
    EXPECT_EQ(M().memory.Read8(a.segment - 1, 0), 'M');
    EXPECT_EQ(M().memory.Read16(a.segment - 1, 1), kSystemOwner);
    EXPECT_EQ(M().memory.Read16(a.segment - 1, 3), 0x100);
    // The free rest behind b is the last block.
    std::uint16_t rest = b.segment + 0x200;
    EXPECT_EQ(M().memory.Read8(rest, 0), 'Z');
    EXPECT_EQ(M().memory.Read16(rest, 1), 0);
    EXPECT_EQ(M().memory.Read16(rest, 3), kAllMemory - 0x100 - 1 - 0x200 - 1);
}

TEST_F(DosTest, FreedBlockIsReusedByTheNextAllocationThatFits) {
    auto a = D().Allocate(0x100);
    auto b = D().Allocate(0x200);
    auto c = D().Allocate(0x100);
    ASSERT_TRUE(D().Free(b.segment).Ok());
    // Too big for the hole: goes behind c.
    auto big = D().Allocate(0x300);
    EXPECT_EQ(big.segment, c.segment + 0x101);
    // Fits the hole, which is lower: taken there, split.
    auto small = D().Allocate(0x80);
    EXPECT_EQ(small.segment, b.segment);
    auto second = D().Allocate(0x17F);  // exactly the rest of the hole
    EXPECT_EQ(second.segment, b.segment + 0x81);
    EXPECT_EQ(D().Blocks()[3].segment, c.segment);
    EXPECT_TRUE(a.Ok());
}

TEST_F(DosTest, AdjacentFreeBlocksMerge) {
    auto a = D().Allocate(0x100);
    auto b = D().Allocate(0x100);
    auto c = D().Allocate(0x100);
    ASSERT_TRUE(c.Ok());
    ASSERT_TRUE(D().Free(a.segment).Ok());
    ASSERT_TRUE(D().Free(b.segment).Ok());
    auto blocks = D().Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].segment, a.segment);
    EXPECT_EQ(blocks[0].paragraphs, 0x201);
    EXPECT_EQ(blocks[0].owner, 0);
    // The merged hole holds a block bigger than either part.
    EXPECT_EQ(D().Allocate(0x201).segment, a.segment);
    // Freeing everything gives back the single block.
    ASSERT_TRUE(D().Free(a.segment).Ok());
    ASSERT_TRUE(D().Free(c.segment).Ok());
    blocks = D().Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].paragraphs, kAllMemory);
}

TEST_F(DosTest, AllocationFailureReportsTheLargestFreeBlock) {
    auto none = D().Allocate(0xFFFF);
    EXPECT_EQ(none.error, dos_error::kInsufficientMemory);
    EXPECT_EQ(none.largest, kAllMemory);

    auto a = D().Allocate(0x1000);
    auto b = D().Allocate(0x10);
    ASSERT_TRUE(D().Free(a.segment).Ok());
    std::uint16_t tail = kAllMemory - 0x1001 - 0x11;
    auto fail = D().Allocate(tail + 1);
    EXPECT_EQ(fail.error, dos_error::kInsufficientMemory);
    EXPECT_EQ(fail.largest, tail);
    ASSERT_TRUE(D().Allocate(tail).Ok());
    fail = D().Allocate(0x1001);
    EXPECT_EQ(fail.largest, 0x1000);
    EXPECT_TRUE(b.Ok());
}

TEST_F(DosTest, ResizeShrinksGrowsAndReportsTheLargestPossible) {
    auto a = D().Allocate(0x100);
    auto b = D().Allocate(0x100);
    auto c = D().Allocate(0x100);
    ASSERT_TRUE(c.Ok());

    // Shrink: the cut-off part is a free block right behind.
    ASSERT_TRUE(D().Resize(b.segment, 0x40).Ok());
    auto blocks = D().Blocks();
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[1].paragraphs, 0x40);
    EXPECT_EQ(blocks[2].segment, b.segment + 0x41);
    EXPECT_EQ(blocks[2].paragraphs, 0xBF);
    EXPECT_EQ(blocks[2].owner, 0);

    // Grow back into it, partly and exactly.
    ASSERT_TRUE(D().Resize(b.segment, 0x80).Ok());
    EXPECT_EQ(D().Blocks()[1].paragraphs, 0x80);
    EXPECT_EQ(D().Blocks()[2].paragraphs, 0x7F);
    EXPECT_EQ(D().Blocks().size(), 5u);
    ASSERT_TRUE(D().Resize(b.segment, 0x100).Ok());
    EXPECT_EQ(D().Blocks()[1].paragraphs, 0x100);
    EXPECT_EQ(D().Blocks().size(), 4u);

    // No free block behind: the block's own size is the most it can have.
    auto fail = D().Resize(a.segment, 0x101);
    EXPECT_EQ(fail.error, dos_error::kInsufficientMemory);
    EXPECT_EQ(fail.largest, 0x100);
    EXPECT_EQ(D().Blocks()[0].paragraphs, 0x100);

    // The last block before the free rest of memory.
    std::uint16_t rest = kAllMemory - 3 * 0x101;
    fail = D().Resize(c.segment, 0xFFFF);
    EXPECT_EQ(fail.error, dos_error::kInsufficientMemory);
    EXPECT_EQ(fail.largest, 0x100 + 1 + rest);
    ASSERT_TRUE(D().Resize(c.segment, fail.largest).Ok());
    EXPECT_EQ(D().Blocks().size(), 3u);
    EXPECT_EQ(M().memory.Read8(c.segment - 1, 0), 'Z');
}

struct MemoryErrorCase {
    const char* what;
    std::uint16_t expected;
    std::function<std::uint16_t(Dos&, std::uint16_t block)> call;
};

TEST_F(DosTest, MemoryErrorCodes) {
    const std::vector<MemoryErrorCase> cases = {
        {"free inside a block", dos_error::kInvalidBlock,
         [](Dos& d, std::uint16_t block) { return d.Free(block + 1).error; }},
        {"free of an MCB's own segment", dos_error::kInvalidBlock,
         [](Dos& d, std::uint16_t block) { return d.Free(block - 1).error; }},
        {"free below the chain", dos_error::kInvalidBlock, [](Dos& d, std::uint16_t) { return d.Free(0x0100).error; }},
        {"free of video memory", dos_error::kInvalidBlock, [](Dos& d, std::uint16_t) { return d.Free(0xA000).error; }},
        {"resize inside a block", dos_error::kInvalidBlock,
         [](Dos& d, std::uint16_t block) { return d.Resize(block + 5, 1).error; }},
        {"resize of segment 0", dos_error::kInvalidBlock, [](Dos& d, std::uint16_t) { return d.Resize(0, 1).error; }},
    };
    for (const auto& c : cases) {
        Boot({});
        auto block = D().Allocate(0x100);
        ASSERT_TRUE(block.Ok());
        auto before = D().Blocks().size();
        EXPECT_EQ(c.call(D(), block.segment), c.expected) << c.what;
        EXPECT_EQ(D().Blocks().size(), before) << c.what;
    }
}

TEST_F(DosTest, DamagedChainIsErrorSeven) {
    auto a = D().Allocate(0x100);
    auto b = D().Allocate(0x100);
    ASSERT_TRUE(b.Ok());
    M().memory.Write8(b.segment - 1, 0, 'X');  // b's MCB overwritten
    EXPECT_EQ(D().Allocate(0x10).error, dos_error::kMcbDestroyed);
    EXPECT_EQ(D().Free(b.segment).error, dos_error::kMcbDestroyed);
    EXPECT_EQ(D().Resize(b.segment, 0x10).error, dos_error::kMcbDestroyed);
    EXPECT_EQ(D().Free(0x9000).error, dos_error::kMcbDestroyed);
    // A block before the damage is still reachable.
    EXPECT_TRUE(D().Resize(a.segment, 0x80).Ok());
    // A size that runs past the top of memory is damage too.
    M().memory.Write8(b.segment - 1, 0, 'M');
    M().memory.Write16(b.segment - 1, 3, 0xF000);
    EXPECT_EQ(D().Allocate(0x10).error, dos_error::kMcbDestroyed);
}

}  // namespace
