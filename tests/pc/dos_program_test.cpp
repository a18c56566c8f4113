// Loading a program (environment, prefix, image, its block) and its exit.
#include <gtest/gtest.h>

#include <string>

#include "tests/pc/dos_fixture.h"

namespace {

using namespace dos_fixture;

// Checks the layout in memory as a program would read it: the prefix takes 0x10 paragraphs (256
// bytes) and the image follows directly.
TEST_F(DosTest, LoadProgramBuildsEnvironmentPrefixAndImage) {
    pc::ProgramImage image;
    image.bytes = {0x11, 0x22, 0x33, 0x44, 0x55};
    image.extraParagraphs = 0x100;
    auto program = D().LoadProgram(image, " SONG.MOD", "korvan2");
    std::uint16_t psp = program.pspSegment;
    EXPECT_EQ(program.imageSegment, psp + 0x10);
    EXPECT_EQ(D().CurrentPsp(), psp);

    auto& mem = M().memory;
    // CD 20 is the instruction INT 20h, so a jump to offset 0 of the prefix ends the program.
    EXPECT_EQ(mem.Read8(psp, 0), 0xCD);
    EXPECT_EQ(mem.Read8(psp, 1), 0x20);
    EXPECT_EQ(mem.Read16(psp, 2), Dos::kMemoryTop);
    // Tail: length, text, carriage return.
    EXPECT_EQ(mem.Read8(psp, 0x80), 9);
    // Reads 10 bytes for a length of 9: the carriage return is stored but not counted.
    auto tail = mem.Bytes(psp, 0x81, 10);
    EXPECT_EQ(std::string(tail.begin(), tail.end()), " SONG.MOD\r");
    auto loaded = mem.Bytes(program.imageSegment, 0, 5);
    EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), image.bytes.begin()));

    // Environment first, then the program block with everything else.
    std::uint16_t environment = mem.Read16(psp, 0x2C);
    auto blocks = D().Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].segment, environment);
    EXPECT_EQ(blocks[0].owner, psp);
    EXPECT_EQ(blocks[1].segment, psp);
    EXPECT_EQ(blocks[1].owner, psp);
    // The program block ends exactly at the top of memory, so no free block is left behind it.
    EXPECT_EQ(psp + blocks[1].paragraphs, Dos::kMemoryTop);
    auto mcbName = mem.Bytes(psp - 1, 8, 8);
    // The explicit length 8 keeps the zero that fills up the 7-letter name; without it the string
    // would end before that zero.
    EXPECT_EQ(std::string(mcbName.begin(), mcbName.end()), std::string("KORVAN2\0", 8));

    // The lengths keep the embedded zeros. The first part is 23 bytes for COMSPEC, 9 for PATH, one
    // zero that ends the list and the two-byte count 1, together 35. The program's path follows
    // with 14 characters and its zero.
    const std::string expected =
        std::string("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\x01\0", 35) + std::string("C:\\KORVAN2.EXE\0", 15);
    auto text = mem.Bytes(environment, 0, expected.size());
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
}

// The limit follows from the room in the prefix: 1 length byte, 126 characters and the carriage
// return fill the 128 bytes from 80h to FFh, and the image starts right behind them.
TEST_F(DosTest, CommandTailIsCutAt126Characters) {
    pc::ProgramImage image;
    image.bytes.assign(16, 0);
    auto program = D().LoadProgram(image, std::string(200, 'x'));
    EXPECT_EQ(M().memory.Read8(program.pspSegment, 0x80), 126);
    EXPECT_EQ(M().memory.Read8(program.pspSegment, 0x81 + 125), 'x');
    EXPECT_EQ(M().memory.Read8(program.pspSegment, 0x81 + 126), 0x0D);
    // An empty tail: length 0, the carriage return at 81h.
    Boot({});
    program = D().LoadProgram(image, "");
    EXPECT_EQ(M().memory.Read8(program.pspSegment, 0x80), 0);
    EXPECT_EQ(M().memory.Read8(program.pspSegment, 0x81), 0x0D);
}

TEST_F(DosTest, ProgramOwnsAllMemoryUntilItShrinksItsBlock) {
    pc::ProgramImage image;
    image.bytes.assign(0x2000, 0xAB);
    auto program = D().LoadProgram(image, "");
    std::uint16_t psp = program.pspSegment;
    // Even one paragraph fails, and the largest block is 0, because no free block exists at all.
    auto none = D().Allocate(1);
    EXPECT_EQ(none.error, dos_error::kInsufficientMemory);
    EXPECT_EQ(none.largest, 0);

    // Start-up shrinks the program block; the rest goes back to DOS and the
    // next allocation lands right behind the program.
    std::uint16_t keep = 0x10 + 0x200 + 2;
    ASSERT_TRUE(D().Resize(psp, keep).Ok());
    auto buffer = D().Allocate(4000);
    ASSERT_TRUE(buffer.Ok());
    // The extra paragraph is the MCB of the new block.
    EXPECT_EQ(buffer.segment, psp + keep + 1);
    EXPECT_EQ(D().Blocks().back().owner, 0);
    // Index 2 follows the environment and the program block. While a program runs, new blocks
    // belong to its prefix and not to DOS.
    EXPECT_EQ(D().Blocks()[2].owner, psp);
}

TEST_F(DosTest, ProgramThatDoesNotFitIsAMachineFault) {
    pc::ProgramImage image;
    image.bytes.assign(0x1000, 0);
    // With 0x100 paragraphs of image and 0x10 of prefix, this asks for 0x9910 paragraphs.
    image.extraParagraphs = 0x9800;
    EXPECT_THROW(D().LoadProgram(image, ""), pc::MachineFault);
    // Nothing is left allocated by the failed load.
    auto blocks = D().Blocks();
    // One block means that the environment, which comes before the program in memory, is not left
    // behind either.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].paragraphs, kAllMemory);
    EXPECT_EQ(D().CurrentPsp(), 0);
}

TEST_F(DosTest, ExitClosesFilesFreesBlocksAndThrows) {
    WriteHostFile(Root() / "DATA.BIN", "data");
    // Allocated while no program runs, so its owner is kSystemOwner and Exit must leave it alone.
    auto before = D().Allocate(0x20);  // DOS's own, survives the exit
    pc::ProgramImage image;
    image.bytes.assign(0x100, 0);
    auto program = D().LoadProgram(image, "");
    // Needed for the next allocation, as a freshly loaded program holds all the memory.
    ASSERT_TRUE(D().Resize(program.pspSegment, 0x40).Ok());
    auto mine = D().Allocate(0x100);
    ASSERT_TRUE(mine.Ok());
    auto handle = Open("DATA.BIN", 0);
    ASSERT_TRUE(handle.Ok());

    // Exit does not return; it unwinds with ProgramExit, which carries the exit code.
    try {
        D().Exit(3);
        FAIL() << "Exit returned";
    } catch (const pc::ProgramExit& exit) {
        EXPECT_EQ(exit.code, 3);
    }
    EXPECT_EQ(D().Close(handle.value).error, dos_error::kInvalidHandle);
    EXPECT_EQ(D().CurrentPsp(), 0);
    auto blocks = D().Blocks();
    // The environment, the program and its buffer have merged with the free rest into one block
    // behind the DOS block.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].segment, before.segment);
    EXPECT_EQ(blocks[0].owner, kSystemOwner);
    EXPECT_EQ(blocks[1].owner, 0);
    EXPECT_EQ(blocks[1].segment + blocks[1].paragraphs, Dos::kMemoryTop);
}

}  // namespace
