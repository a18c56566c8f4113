// The vector services, virtual time and the console.
#include <gtest/gtest.h>

#include <string>

#include "tests/pc/dos_fixture.h"

namespace {

using namespace dos_fixture;

// Vector n is at n * 4 in segment 0, offset word first: 0x60 has its offset at 0x180 and its
// segment at 0x182.
TEST_F(DosTest, VectorsAreFarPointersInTheTable) {
    D().SetVector(0x60, FarPtr{0x1234, 0x5678});
    EXPECT_EQ(M().memory.Read16(0, 0x60 * 4), 0x1234);
    EXPECT_EQ(M().memory.Read16(0, 0x60 * 4 + 2), 0x5678);
    EXPECT_EQ(D().GetVector(0x60), (FarPtr{0x1234, 0x5678}));
    // The other direction: a vector written straight into memory must be seen by GetVector, so the
    // table itself is what counts.
    M().memory.WriteFar(0, 0x61 * 4, FarPtr{0x0010, 0xF000});
    EXPECT_EQ(D().GetVector(0x61), (FarPtr{0x0010, 0xF000}));
}

TEST_F(DosTest, EveryServiceTakesVirtualTime) {
    WriteHostFile(Root() / "A.TXT", "a");
    // Many of these calls fail, such as those on handle 77, which was not opened: a service has to
    // take time on its error path too.
    const std::vector<std::function<void()>> services = {
        [&] { D().Allocate(1); },
        [&] { D().Free(0x1234); },
        [&] { D().Resize(0x1234, 1); },
        [&] { Open("A.TXT", 0); },
        [&] { D().Close(77); },
        [&] { D().Read(77, Buffer(), 1); },
        [&] { D().Write(77, Buffer(), 1); },
        [&] { D().Seek(77, 0, 0); },
        [&] { D().GetVector(8); },
        [&] { D().SetVector(0x60, {}); },
    };
    for (std::size_t i = 0; i < services.size(); ++i) {
        pc::Tick before = M().Now();
        services[i]();
        EXPECT_GT(M().Now(), before) << i;
    }
}

// ------------------------------------------------------------------ console

class DosConsoleTest : public DosTest {
protected:
    // Character at a text screen cell of page 0 (mode 3 after power-on).
    char Cell(int row, int column) { return char(M().memory.Read8(0xB800, std::uint16_t((row * 80 + column) * 2))); }
    std::string Row(int row, int length) {
        std::string text;
        for (int column = 0; column < length; ++column) text.push_back(Cell(row, column));
        return text;
    }
    int CursorColumn() { return M().bios.GetCursor(0).column; }
    int CursorRow() { return M().bios.GetCursor(0).row; }
};

TEST_F(DosConsoleTest, PrintStringStopsAtTheDollar) {
    M().bios.SetVideoMode(3);
    const std::string text = "Hi\r\nthere$junk";
    D().PrintString(Buffer(text));
    EXPECT_EQ(Row(0, 2), "Hi");
    // The sixth cell is still blank, so neither the dollar nor the text behind it was printed.
    EXPECT_EQ(Row(1, 6), "there ");
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorColumn(), 5);
}

TEST_F(DosConsoleTest, PrintStringWithoutDollarEndsAfterOneSegment) {
    M().bios.SetVideoMode(3);
    // Fills the segment with 0x10000 bytes, which end right before 2000:0000, where the dollar
    // goes.
    auto bytes = M().memory.Bytes(0x1000, 0, 0x10000);
    std::fill(bytes.begin(), bytes.end(), 'x');
    M().memory.Write8(0x2000, 0, '$');  // right behind the segment: never reached
    D().PrintString(FarPtr{0, 0x1000});
    // 65536 characters fill 819 rows and 16 columns of the last one.
    EXPECT_EQ(CursorColumn(), 65536 % 80);
    // The screen has scrolled, so the cursor stays on the bottom row.
    EXPECT_EQ(CursorRow(), 24);
}

TEST_F(DosConsoleTest, StandardOutputAndErrorWriteToTheScreenWithTabs) {
    M().bios.SetVideoMode(3);
    // The tab moves from column 2 to column 8, so c lands in the ninth cell. The result counts the
    // 4 bytes passed in, not the cells used.
    EXPECT_EQ(WriteText(1, "ab\tc").value, 4);
    EXPECT_EQ(Row(0, 9), "ab      c");
    EXPECT_EQ(WriteText(2, "\r\nE").value, 3);
    EXPECT_EQ(Cell(1, 0), 'E');
}

TEST_F(DosConsoleTest, StandardInputReadsATypedLineWithEcho) {
    M().bios.SetVideoMode(3);
    // Keys straight into the BIOS buffer: a, b, backspace, c, Enter.
    const std::uint16_t keys[] = {0x1E61, 0x3062, 0x0E08, 0x2E63, 0x1C0D};
    std::uint16_t slot = pc::Bios::kBufferStart;
    for (std::uint16_t key : keys) {
        M().memory.Write16(pc::Bios::kDataSegment, slot, key);
        slot += 2;
    }
    // Head at the first key and tail behind the last (5 keys, 10 bytes) mark the keys as waiting,
    // so Read finds a whole line.
    M().memory.Write16(pc::Bios::kDataSegment, pc::Bios::kBufferHead, pc::Bios::kBufferStart);
    M().memory.Write16(pc::Bios::kDataSegment, pc::Bios::kBufferTail, slot);

    // The edited line is "ac\r\n". Asking for 3 bytes leaves the line feed, which the next read
    // returns without new keys.
    auto first = D().Read(0, Buffer(), 3);
    ASSERT_TRUE(first.Ok());
    EXPECT_EQ(BufferText(first.value), "ac\r");
    auto rest = D().Read(0, Buffer(), 10);
    ASSERT_TRUE(rest.Ok());
    EXPECT_EQ(BufferText(rest.value), "\n");
    // The backspace also removed b from the screen, and c took its cell.
    EXPECT_EQ(Row(0, 3), "ac ");
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorColumn(), 0);
}

}  // namespace
