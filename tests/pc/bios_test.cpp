// The ROM BIOS: power-on tables, the keyboard and timer handlers entered
// through real interrupts, int 16h waits, int 10h cursor and teletype.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace {

using pc::Bios;
using pc::FarPtr;
using pc::Machine;
using pc::MachineConfig;
using pc::Tick;

constexpr std::uint16_t kBda = Bios::kDataSegment;
constexpr Tick kMillisecond = pc::kPitHz / 1000;

// Sends scan codes from the keyboard now and lets them all be handled.
void Type(Machine& m, const std::vector<std::uint8_t>& codes) {
    for (std::uint8_t code : codes) m.keyboard.Queue(m.Now(), code);
    m.Elapse(Tick(codes.size() + 2) * 2 * kMillisecond);
}

// The words in the BIOS buffer from head to tail, as stored.
std::vector<std::uint16_t> BufferWords(const Machine& m) {
    std::vector<std::uint16_t> words;
    std::uint16_t at = m.memory.Read16(kBda, Bios::kBufferHead);
    const std::uint16_t tail = m.memory.Read16(kBda, Bios::kBufferTail);
    while (at != tail && words.size() < 32) {
        words.push_back(m.memory.Read16(kBda, at));
        at = std::uint16_t(at + 2);
        if (at >= Bios::kBufferEnd) at = Bios::kBufferStart;
    }
    return words;
}

std::uint32_t TickCount(const Machine& m) {
    return std::uint32_t(m.memory.Read16(kBda, Bios::kTickCount)) |
           std::uint32_t(m.memory.Read16(kBda, Bios::kTickCount + 2)) << 16;
}

std::string RowText(const Machine& m, int row, int columns = 80) {
    std::string text;
    for (int column = 0; column < columns; ++column) {
        text.push_back(char(m.memory.Read8(0xB800, std::uint16_t((row * 80 + column) * 2))));
    }
    return text;
}

void Print(Machine& m, const std::string& text) {
    for (char c : text) m.bios.TeletypeOutput(std::uint8_t(c));
}

// --- power on ---

TEST(BiosPowerOn, VectorTablePointsAtTheRomRoutines) {
    Machine m;
    EXPECT_EQ(m.memory.ReadFar(0, 0x08 * 4), (FarPtr{0xFEA5, 0xF000}));
    EXPECT_EQ(m.memory.ReadFar(0, 0x09 * 4), (FarPtr{0xE987, 0xF000}));
    EXPECT_EQ(m.bios.TimerHandlerAddress(), (FarPtr{0xFEA5, 0xF000}));
    EXPECT_EQ(m.bios.KeyboardHandlerAddress(), (FarPtr{0xE987, 0xF000}));
    const FarPtr dummy = m.memory.ReadFar(0, 0);
    EXPECT_EQ(dummy.segment, 0xF000);
    for (int n = 0; n < 256; ++n) {
        if (n == 8 || n == 9) continue;
        ASSERT_EQ(m.memory.ReadFar(0, std::uint16_t(n * 4)), dummy) << "vector " << n;
    }
    EXPECT_TRUE(m.HasRoutine(dummy));
    m.SoftwareInterrupt(0x1C);  // an unclaimed vector returns at once
}

TEST(BiosPowerOn, DataAreaDescribesTheMachine) {
    MachineConfig config;
    config.lptBases = {0x378, 0x278};
    Machine m(config);
    EXPECT_EQ(m.memory.Read16(kBda, 0x08), 0x378);
    EXPECT_EQ(m.memory.Read16(kBda, 0x0A), 0x278);
    EXPECT_EQ(m.memory.Read16(kBda, 0x0C), 0);
    EXPECT_EQ(m.memory.Read16(kBda, 0x0E), 0);
    const std::uint16_t equipment = m.memory.Read16(kBda, 0x10);
    EXPECT_EQ(equipment >> 14, 2);       // two printers
    EXPECT_EQ((equipment >> 4) & 3, 2);  // 80 x 25 colour
    EXPECT_EQ(m.memory.Read16(kBda, 0x13), 640);
    EXPECT_EQ(m.memory.Read16(kBda, 0x1A), 0x1E);
    EXPECT_EQ(m.memory.Read16(kBda, 0x1C), 0x1E);
    EXPECT_EQ(m.memory.Read16(kBda, 0x80), 0x1E);
    EXPECT_EQ(m.memory.Read16(kBda, 0x82), 0x3E);
    EXPECT_EQ(m.memory.Read8(kBda, 0x49), 0x03);
    EXPECT_EQ(m.memory.Read16(kBda, 0x4A), 80);
    EXPECT_EQ(m.memory.Read16(kBda, 0x63), 0x3D4);
    EXPECT_EQ(m.memory.Read8(kBda, 0x84), 24);
    EXPECT_EQ(m.memory.Read16(kBda, 0x85), 16);
    EXPECT_EQ(m.vga.Mode(), 0x03);
}

TEST(BiosPowerOn, MonochromeMachineStartsInMode7) {
    MachineConfig config;
    config.adapter = pc::Adapter::Mono;
    config.lptBases = {};
    Machine m(config);
    EXPECT_EQ(m.memory.Read8(kBda, 0x49), 0x07);
    EXPECT_EQ(m.memory.Read16(kBda, 0x63), 0x3B4);
    EXPECT_EQ((m.memory.Read16(kBda, 0x10) >> 4) & 3, 3);
    EXPECT_EQ(m.memory.Read16(kBda, 0x10) >> 14, 0);
    EXPECT_EQ(m.memory.Read16(kBda, 0x08), 0);
}

TEST(BiosPowerOn, TimerChannelsProgrammed) {
    Machine m;
    const auto channel0 = m.pit.Channel(0);
    EXPECT_EQ(channel0.mode, 3);
    EXPECT_EQ(channel0.count, 65536u);
    EXPECT_TRUE(channel0.counting);
    const auto channel2 = m.pit.Channel(2);
    EXPECT_EQ(channel2.mode, 3);
    EXPECT_TRUE(channel2.counting);
    EXPECT_EQ(m.systemPort.Value() & 0x03, 0);  // speaker silent
}

// --- int 8 ---

TEST(BiosTimer, TickCountRunsAt18Point2HzWithEoi) {
    Machine m;
    const std::uint32_t before = TickCount(m);
    m.Elapse(10 * pc::kPitHz);
    // 1193182 / 65536 = 18.2 interrupts a second.
    const std::uint32_t ticks = TickCount(m) - before;
    EXPECT_GE(ticks, 181u);
    EXPECT_LE(ticks, 183u);
    EXPECT_EQ(ticks, m.InterruptCount(0));
    EXPECT_EQ(m.pic.InService(), 0);  // every tick acknowledged
}

TEST(BiosTimer, OneVirtualSecondGivesEighteenTicks) {
    Machine m;
    const auto channel0 = m.pit.Channel(0);
    const std::uint32_t before = TickCount(m);
    m.ElapseUntil(channel0.loadTime + pc::kPitHz);
    EXPECT_EQ(TickCount(m) - before, pc::kPitHz / 65536);
}

TEST(BiosTimer, MidnightWrapsTheCountAndSetsTheFlag) {
    Machine m;
    m.memory.Write16(kBda, Bios::kTickCount, 0x00AF);
    m.memory.Write16(kBda, Bios::kTickCount + 2, 0x0018);
    m.Elapse(65536 + 10);
    EXPECT_EQ(TickCount(m), 0u);
    EXPECT_EQ(m.memory.Read8(kBda, 0x70), 1);
}

// --- int 9 ---

struct KeyCase {
    const char* name;
    std::vector<std::uint8_t> codes;
    std::vector<std::uint16_t> stored;
};
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class BiosKeyboard : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BiosKeyboard, ScanCodesBecomeBufferWords) {
    Machine m;
    const KeyCase& c = GetParam();
    Type(m, c.codes);
    EXPECT_EQ(BufferWords(m), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    BiosKeys, BiosKeyboard,
    ::testing::Values(
        KeyCase{"letter", {0x1E, 0x9E}, {0x1E61}}, KeyCase{"shifted_letter", {0x2A, 0x1E, 0x9E, 0xAA}, {0x1E41}},
        KeyCase{"right_shift_letter", {0x36, 0x10, 0x90, 0xB6}, {0x1051}},
        KeyCase{"caps_letter", {0x3A, 0xBA, 0x1E, 0x9E}, {0x1E41}},
        KeyCase{"caps_shift_letter", {0x3A, 0xBA, 0x2A, 0x1E, 0x9E, 0xAA}, {0x1E61}},
        KeyCase{"caps_twice", {0x3A, 0xBA, 0x3A, 0xBA, 0x1E}, {0x1E61}},
        KeyCase{"caps_leaves_digits", {0x3A, 0xBA, 0x02}, {0x0231}},
        KeyCase{"digits", {0x02, 0x82, 0x0B, 0x8B}, {0x0231, 0x0B30}},
        KeyCase{"shifted_digits", {0x2A, 0x02, 0x03, 0xAA}, {0x0221, 0x0340}},
        KeyCase{"punctuation", {0x33, 0x35, 0x2A, 0x28, 0xAA}, {0x332C, 0x352F, 0x2822}},
        KeyCase{"escape", {0x01, 0x81}, {0x011B}},
        KeyCase{"enter_backspace_tab_space", {0x1C, 0x0E, 0x0F, 0x39}, {0x1C0D, 0x0E08, 0x0F09, 0x3920}},
        KeyCase{"ctrl_letter", {0x1D, 0x2E, 0xAE, 0x9D}, {0x2E03}},
        KeyCase{"alt_letter", {0x38, 0x10, 0x90, 0xB8}, {0x1000}},
        KeyCase{"function_keys", {0x3B, 0x2A, 0x3B, 0xAA, 0x58}, {0x3B00, 0x5400, 0x8600}},
        KeyCase{"extended_arrows",
                {0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x4B, 0xE0, 0x4D, 0xE0, 0x50},
                {0x48E0, 0x4BE0, 0x4DE0, 0x50E0}},
        KeyCase{"fake_shift_around_grey_key", {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA, 0x1E}, {0x48E0, 0x1E61}},
        KeyCase{"keypad_enter_and_slash", {0xE0, 0x1C, 0xE0, 0x35}, {0xE00D, 0xE02F}},
        KeyCase{"keypad_cursor", {0x48, 0xC8}, {0x4800}},
        KeyCase{"keypad_digit_with_num_lock", {0x45, 0xC5, 0x48, 0x52}, {0x4838, 0x5230}},
        KeyCase{"releases_only", {0x9E, 0x81, 0xAA, 0xE0, 0xC8}, {}},
        KeyCase{"shift_keys_alone", {0x2A, 0x36, 0x1D, 0x38, 0xB8, 0x9D, 0xB6, 0xAA}, {}},
        KeyCase{"shift_tab_and_alt_digit", {0x2A, 0x0F, 0xAA, 0x38, 0x02, 0xB8}, {0x0F00, 0x7800}},
        KeyCase{"ctrl_grey_left_and_ctrl_backspace", {0x1D, 0xE0, 0x4B, 0x0E, 0x9D}, {0x73E0, 0x0E7F}},
        KeyCase{"pause_sequence", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, {0x1E61}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(BiosKeyboardState, ShiftAndLockFlagsFollowTheKeys) {
    Machine m;
    Type(m, {0x2A});
    EXPECT_EQ(m.bios.ShiftFlags(), 0x02);
    Type(m, {0x1D});
    EXPECT_EQ(m.bios.ShiftFlags(), 0x06);
    Type(m, {0xAA, 0x9D});
    EXPECT_EQ(m.bios.ShiftFlags(), 0x00);
    Type(m, {0x3A, 0x3A, 0x3A});  // typematic repeats toggle once
    EXPECT_EQ(m.bios.ShiftFlags(), 0x40);
    Type(m, {0xBA});
    EXPECT_EQ(m.bios.ShiftFlags(), 0x40);
    // Right Ctrl (E0 1D) and left Ctrl both count; one release leaves the other.
    Type(m, {0xE0, 0x1D, 0x1D, 0x9D});
    EXPECT_EQ(m.bios.ShiftFlags() & 0x04, 0x04);
    Type(m, {0xE0, 0x9D});
    EXPECT_EQ(m.bios.ShiftFlags() & 0x04, 0x00);
}

TEST(BiosKeyboardState, FullBufferDropsTheKey) {
    Machine m;
    // The 16-word ring keeps one slot free: 15 keys fit.
    std::vector<std::uint8_t> codes;
    const std::uint8_t letters[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                    0x18, 0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23};
    for (std::uint8_t code : letters) codes.push_back(code);
    Type(m, codes);
    const auto words = BufferWords(m);
    ASSERT_EQ(words.size(), 15u);
    EXPECT_EQ(words.front(), 0x1071);
    EXPECT_EQ(words.back(), 0x2267);  // 'g'; 'h' was dropped
    // Taking one key frees a slot for the next.
    EXPECT_EQ(m.bios.WaitKey(), 0x1071);
    Type(m, {0x24});
    EXPECT_EQ(BufferWords(m).back(), 0x246A);
    EXPECT_EQ(BufferWords(m).size(), 15u);
}

TEST(BiosKeyboardState, HandlerAcknowledgesKeyboardAndController) {
    Machine m;
    m.Out(0x61, 0x03);  // speaker on: the acknowledge must keep these bits
    const auto before = m.systemPort.AcknowledgeCount();
    Type(m, {0x1E, 0x9E, 0xE0, 0x48});
    EXPECT_EQ(m.systemPort.AcknowledgeCount() - before, 4u);
    EXPECT_EQ(m.systemPort.Value(), 0x03);
    EXPECT_EQ(m.pic.InService(), 0);
    EXPECT_EQ(m.InterruptCount(1), 4u);
}

// A program's keyboard handler that reads the code and chains to the BIOS,
// which reads the port again: the same code reaches the buffer once.
TEST(BiosKeyboardState, ChainedHandlerStoresTheCodeOnce) {
    Machine m;
    const FarPtr bios = m.ReadVector(9);
    const FarPtr ours{0x0300, 0x2000};
    std::vector<std::uint8_t> seen;
    m.InstallRoutine(ours, [&] {
        const std::uint8_t code = m.In(0x60);
        seen.push_back(code);
        if (code == 0x01) {
            m.CallRoutine(bios);
            return;
        }
        const std::uint8_t port = m.In(0x61);
        m.Out(0x61, std::uint8_t(port | 0x80));
        m.Out(0x61, port);
        m.Out(0x20, 0x20);
    });
    m.WriteVector(9, ours);
    Type(m, {0x1E, 0x9E, 0x01, 0x81});
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{0x1E, 0x9E, 0x01, 0x81}));
    EXPECT_EQ(BufferWords(m), (std::vector<std::uint16_t>{0x011B}));
    EXPECT_EQ(m.pic.InService(), 0);
}

TEST(BiosKeyboardState, CtrlBreakEmptiesTheBufferAndSetsTheFlag) {
    Machine m;
    Type(m, {0x1E, 0x1F, 0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D});
    EXPECT_EQ(BufferWords(m), (std::vector<std::uint16_t>{0x0000}));
    EXPECT_EQ(m.memory.Read8(kBda, 0x71) & 0x80, 0x80);
}

// --- int 16h ---

TEST(BiosInt16, WaitKeyReturnsWhenTheKeyArrives) {
    Machine m;
    const Tick arrival = m.Now() + pc::kPitHz / 2;
    m.keyboard.Queue(arrival, 0x1E);
    m.keyboard.Queue(arrival + 5 * kMillisecond, 0x9E);
    const std::uint32_t ticksBefore = TickCount(m);
    EXPECT_EQ(m.bios.WaitKey(), 0x1E61);
    EXPECT_GE(m.Now(), arrival);
    EXPECT_LT(m.Now(), arrival + kMillisecond / 4);
    // The clock kept ticking during the wait.
    EXPECT_GE(TickCount(m) - ticksBefore, 8u);
    EXPECT_FALSE(m.bios.CheckKey().has_value());
}

TEST(BiosInt16, WaitKeyRestoresTheInterruptFlag) {
    Machine m;
    m.keyboard.Queue(m.Now() + 10 * kMillisecond, 0x01);
    m.DisableInterrupts();
    EXPECT_EQ(m.bios.WaitKey(), 0x011B);
    EXPECT_FALSE(m.InterruptsEnabled());
}

TEST(BiosInt16, CheckKeyLeavesTheKeyAndWaitKeyTakesItInOrder) {
    Machine m;
    EXPECT_EQ(m.bios.CheckKey(), std::nullopt);
    Type(m, {0x30, 0xE0, 0x48, 0xE0, 0x1C});
    EXPECT_EQ(m.bios.CheckKey(), std::optional<std::uint16_t>(0x3062));
    EXPECT_EQ(m.bios.CheckKey(), std::optional<std::uint16_t>(0x3062));
    EXPECT_EQ(m.bios.WaitKey(), 0x3062);
    EXPECT_EQ(m.bios.WaitKey(), 0x4800);  // grey Up as the keypad's
    EXPECT_EQ(m.bios.WaitKey(), 0x1C0D);  // keypad Enter as Enter
    EXPECT_EQ(m.bios.CheckKey(), std::nullopt);
    Type(m, {0x1D, 0xE0, 0x4D, 0x9D});
    EXPECT_EQ(m.bios.WaitKey(), 0x7400);  // Ctrl+grey Right
    EXPECT_EQ(m.bios.CheckKey(), std::nullopt);
}

TEST(BiosInt16, HeadWrapsAroundTheRing) {
    Machine m;
    for (int round = 0; round < 40; ++round) {
        Type(m, {0x1E});
        ASSERT_EQ(m.bios.WaitKey(), 0x1E61) << round;
    }
    const std::uint16_t head = m.memory.Read16(kBda, Bios::kBufferHead);
    EXPECT_GE(head, Bios::kBufferStart);
    EXPECT_LT(head, Bios::kBufferEnd);
}

TEST(BiosInt16, ScribbledBufferBoundsFallBackToTheStandardRing) {
    Machine m;
    m.memory.Write16(kBda, 0x80, 0xFFF0);  // start past end: nonsense
    m.memory.Write16(kBda, 0x82, 0x0010);
    Type(m, {0x1E, 0x1F});
    EXPECT_EQ(m.bios.WaitKey(), 0x1E61);
    EXPECT_EQ(m.bios.WaitKey(), 0x1F73);
    EXPECT_EQ(m.memory.Read16(kBda, Bios::kBufferHead), Bios::kBufferStart + 4);
}

// --- int 15h ---

TEST(BiosInt15, WaitMicrosecondsLetsInterruptsThrough) {
    Machine m;
    const Tick start = m.Now();
    const std::uint32_t before = TickCount(m);
    m.bios.WaitMicroseconds(1000000);
    EXPECT_GE(m.Now() - start, pc::kPitHz);
    EXPECT_LT(m.Now() - start, pc::kPitHz + 100);
    EXPECT_GE(TickCount(m) - before, 18u);
}

// --- int 10h ---

TEST(BiosVideo, GetVideoModeReportsModeColumnsAndPage) {
    Machine m;
    auto info = m.bios.GetVideoMode();
    EXPECT_EQ(info.mode, 0x03);
    EXPECT_EQ(info.columns, 80);
    EXPECT_EQ(info.page, 0);
    m.bios.SetVideoMode(0x13);
    info = m.bios.GetVideoMode();
    EXPECT_EQ(info.mode, 0x13);
    EXPECT_EQ(info.columns, 40);
    m.bios.SetVideoMode(0x05);  // not offered: nothing changes
    EXPECT_EQ(m.bios.GetVideoMode().mode, 0x13);
    EXPECT_EQ(m.vga.Mode(), 0x13);
}

TEST(BiosVideo, CursorShapeGoesToDataAreaAndCrtc) {
    Machine m;
    auto cursor = m.bios.GetCursor(0);
    EXPECT_EQ(cursor.start, 0x06);
    EXPECT_EQ(cursor.end, 0x07);
    EXPECT_EQ(m.vga.CursorStart(), 0x0D);
    EXPECT_EQ(m.vga.CursorEnd(), 0x0E);
    // Hidden: bit 5 of the start line, kept through to the CRTC.
    m.bios.SetCursorShape(0x26, 0x07);
    EXPECT_EQ(m.memory.Read16(kBda, 0x60), 0x2607);
    EXPECT_EQ(m.vga.CursorStart(), 0x2D);
    m.bios.SetCursorShape(0x06, 0x07);
    EXPECT_EQ(m.vga.CursorStart(), 0x0D);
    cursor = m.bios.GetCursor(0);
    EXPECT_EQ(cursor.start, 0x06);
    // A shape already in the tall cell's lines is taken as it is.
    m.bios.SetCursorShape(0x00, 0x0F);
    EXPECT_EQ(m.vga.CursorStart(), 0x00);
    EXPECT_EQ(m.vga.CursorEnd(), 0x0F);
}

TEST(BiosVideo, CursorPositionGoesToDataAreaAndCrtc) {
    Machine m;
    m.bios.SetCursorPosition(0, 12, 40);
    const auto cursor = m.bios.GetCursor(0);
    EXPECT_EQ(cursor.row, 12);
    EXPECT_EQ(cursor.column, 40);
    EXPECT_EQ(m.memory.Read16(kBda, 0x50), 0x0C28);
    EXPECT_EQ(m.vga.CursorOffset(), 12 * 80 + 40);
    // Another page: data area only.
    m.bios.SetCursorPosition(1, 3, 4);
    EXPECT_EQ(m.memory.Read16(kBda, 0x52), 0x0304);
    EXPECT_EQ(m.vga.CursorOffset(), 12 * 80 + 40);
}

TEST(BiosTeletype, WritesCharactersAndHandlesControlCodes) {
    Machine m;
    m.memory.Write8(0xB800, 1, 0x1E);  // the teletype keeps a cell's attribute
    Print(m, "Hello\r\nAB\bC");
    EXPECT_EQ(RowText(m, 0, 6), "Hello ");
    EXPECT_EQ(RowText(m, 1, 3), "AC ");
    EXPECT_EQ(m.memory.Read8(0xB800, 1), 0x1E);
    const auto cursor = m.bios.GetCursor(0);
    EXPECT_EQ(cursor.row, 1);
    EXPECT_EQ(cursor.column, 2);
    EXPECT_EQ(m.vga.CursorOffset(), 82);
    Print(m, "\r\b");  // backspace at column 0 stays
    EXPECT_EQ(m.bios.GetCursor(0).column, 0);
}

TEST(BiosTeletype, BellSoundsWithoutWriting) {
    Machine m;
    const Tick start = m.Now();
    Print(m, "\a");
    EXPECT_EQ(RowText(m, 0, 1), " ");
    EXPECT_EQ(m.bios.GetCursor(0).column, 0);
    EXPECT_GE(m.Now() - start, pc::kPitHz / 5);  // a beep lasts a moment
    EXPECT_EQ(m.systemPort.Value() & 0x03, 0);   // and ends
}

TEST(BiosTeletype, WrapsAtTheRightEdge) {
    Machine m;
    m.bios.SetCursorPosition(0, 5, 78);
    Print(m, "xyz");
    EXPECT_EQ(m.memory.Read8(0xB800, (5 * 80 + 78) * 2), 'x');
    EXPECT_EQ(m.memory.Read8(0xB800, (5 * 80 + 79) * 2), 'y');
    EXPECT_EQ(m.memory.Read8(0xB800, (6 * 80) * 2), 'z');
    EXPECT_EQ(m.bios.GetCursor(0).row, 6);
    EXPECT_EQ(m.bios.GetCursor(0).column, 1);
}

TEST(BiosTeletype, LineFeedOnTheLastRowScrollsUp) {
    Machine m;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            m.memory.Write16(0xB800, std::uint16_t((row * 80 + column) * 2), std::uint16_t(0x1F00 | ('A' + row)));
        }
    }
    m.bios.SetCursorPosition(0, 24, 10);
    Print(m, "\n");
    EXPECT_EQ(RowText(m, 0), std::string(80, 'B'));
    EXPECT_EQ(RowText(m, 23), std::string(80, 'Y'));
    for (int column = 0; column < 80; ++column) {
        ASSERT_EQ(m.memory.Read16(0xB800, std::uint16_t((24 * 80 + column) * 2)), 0x0720) << column;
    }
    const auto cursor = m.bios.GetCursor(0);
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(cursor.column, 10);
    EXPECT_EQ(m.vga.CursorOffset(), 24 * 80 + 10);
    // Writing past the last cell scrolls too.
    m.bios.SetCursorPosition(0, 24, 79);
    Print(m, "!");
    EXPECT_EQ(m.memory.Read8(0xB800, (23 * 80 + 79) * 2), '!');
    EXPECT_EQ(m.bios.GetCursor(0).row, 24);
    EXPECT_EQ(m.bios.GetCursor(0).column, 0);
}

TEST(BiosTeletype, MonochromeTextGoesToB000) {
    MachineConfig config;
    config.adapter = pc::Adapter::Mono;
    Machine m(config);
    Print(m, "Ok");
    EXPECT_EQ(m.memory.Read8(0xB000, 0), 'O');
    EXPECT_EQ(m.memory.Read8(0xB000, 2), 'k');
    EXPECT_EQ(m.vga.CursorOffset(), 2);
}

}  // namespace
