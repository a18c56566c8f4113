// The text-screen unit: writes straight into video memory, panels with a
// shadow and a centred title, the cursor, the keyboard-buffer tests and the
// chime on the PC speaker.
#include <gtest/gtest.h>

#include "checker/screen_unit.h"
#include "tests/checker/checker_fixture.h"

namespace {

using checker_test::Screen;
using checker_test::TakeScreen;

// Drives the text-screen unit on an emulated PC and checks its effects from outside, in video
// memory, the BIOS state and the speaker line. Each test gets a fresh machine, and the fixture
// runs InitScreenUnit before the test body starts. A test then sets currentAttr, calls the unit
// and takes a Screen snapshot, in which columns and rows count from 1. A snapshot shows the moment
// it was taken, so it has to follow the drawing it checks. The console and the screen unit are
// built from the machine, so it must stay declared ahead of them.
class ScreenUnitTest : public ::testing::Test {
protected:
    explicit ScreenUnitTest(pc::Adapter adapter = pc::Adapter::Vga) : machine(Config(adapter)) {
        screen.InitScreenUnit();
    }
    static pc::MachineConfig Config(pc::Adapter adapter) {
        pc::MachineConfig config;
        config.adapter = adapter;
        return config;
    }
    Screen Now() const { return TakeScreen(machine); }

    pc::Machine machine;
    checker::Console console{machine};
    checker::ScreenUnit screen{machine, console};
};

TEST_F(ScreenUnitTest, WriteAtUsesTheCurrentAttributeAndRunsOnIntoTheNextRow) {
    screen.currentAttr = 0x7E;
    screen.WriteAt(79, 1, "ABC");
    screen.WriteAt(10, 10, "");
    const Screen now = Now();
    EXPECT_EQ(now.Text(79, 1, 2), "AB");
    // Column 80 is the last of a row, so A and B fill columns 79 and 80 and C lands in column 1 of
    // row 2.
    EXPECT_EQ(now.Character(1, 2), 'C');
    EXPECT_EQ(now.Attribute(80, 1), 0x7E);
    EXPECT_EQ(now.Attribute(1, 2), 0x7E);
    EXPECT_EQ(now.Attribute(2, 2), 0x07);  // untouched
    EXPECT_EQ(screen.ReadScreenText(79, 1, 3), "ABC");
}

struct TitleCase {
    const char* name;
    std::uint8_t x1, x2;
    int titleLength;
    int column;
};

// x1 + (x2 - x1 - length) / 2, the half truncated toward zero also when the
// title is longer than the panel.
TEST_F(ScreenUnitTest, PanelTitlesAreCentredWithTheHalfTruncatedTowardZero) {
    // In 5..45 a title of 11 gives (40 - 11) / 2 = 14, hence column 19. In 10..20 a title of 13
    // gives -3 / 2 = -1, hence column 9; rounding down instead would give 8.
    const TitleCase cases[] = {
        {"ten characters in 5..45", 5, 45, 10, 20}, {"odd room rounds left", 5, 45, 11, 19},
        {"as long as the panel", 10, 20, 10, 10},   {"one longer: half of -1 is 0", 10, 20, 11, 10},
        {"three longer: -1", 10, 20, 13, 9},        {"four longer: -2", 10, 20, 14, 8},
        {"five longer: -2", 10, 20, 15, 8},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the mode clears the last case's output. The second case leaves T in columns 19
        // to 29, and the fourth expects none in column 21, outside its own panel.
        machine.bios.SetVideoMode(3);
        screen.currentAttr = 0x7F;
        const std::string title(std::size_t(c.titleLength), 'T');
        screen.DrawPanel(c.x1, 5, c.x2, 8, title);
        const Screen now = Now();
        // The title is all T, so the cells on either side must be checked too to pin down where it
        // starts and ends.
        EXPECT_NE(now.Character(c.column - 1, 5), 'T');
        EXPECT_EQ(now.Text(c.column, 5, c.titleLength), title);
        // The title keeps the panel's background, 7, and takes yellow, 0xE, as its foreground.
        EXPECT_EQ(now.Attribute(c.column, 5), 0x7E);
        EXPECT_NE(now.Character(c.column + c.titleLength, 5), 'T');
        EXPECT_EQ(screen.currentAttr, 0x7F);  // given back
    }
}

// The shadow is the panel's outline two columns right and one row down: the
// glyphs under it stay, in dark grey on black.
TEST_F(ScreenUnitTest, APanelOverTheBlueFillCastsADarkGreyShadowOfFullBlocks) {
    screen.FillScreen(0xDB, 0x19);
    screen.currentAttr = 0x4F;
    screen.DrawPanel(10, 11, 55, 22, "TITLE");
    const Screen now = Now();
    // The scan goes beyond panel and shadow on all sides, so a cell drawn too far shows up as
    // damaged fill.
    for (int row = 10; row <= 24; ++row) {
        for (int column = 8; column <= 58; ++column) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
            const bool panel = column >= 10 && column <= 55 && row >= 11 && row <= 22;
            // The outline 10..55 by 11..22 moves to 12..57 by 12..23. What the panel leaves
            // uncovered is row 23 and columns 56 and 57, which share the corner.
            const bool bottom = row == 23 && column >= 12 && column <= 57;
            const bool right = (column == 56 || column == 57) && row >= 12 && row <= 23;
            if (panel) {
                // Just the background is compared, because the title's foreground differs from the
                // rest of the panel.
                EXPECT_EQ(now.Attribute(column, row) >> 4, 0x4);
            } else if (bottom || right) {
                EXPECT_EQ(now.Character(column, row), 0xDB);
                EXPECT_EQ(now.Attribute(column, row), 0x08);
            } else {
                EXPECT_EQ(now.Character(column, row), 0xDB);
                EXPECT_EQ(now.Attribute(column, row), 0x19);
            }
        }
    }
    // The title in yellow on the panel's red; the rest of the top row blank.
    EXPECT_EQ(now.Text(30, 11, 5), "TITLE");
    EXPECT_EQ(now.Attribute(30, 11), 0x4E);
    EXPECT_EQ(now.Character(29, 11), ' ');
    EXPECT_EQ(now.Attribute(29, 11), 0x4F);
}

TEST_F(ScreenUnitTest, APanelOnAClearedScreenCastsABlackShadow) {
    machine.bios.SetVideoMode(3);
    screen.currentAttr = 0x7F;
    screen.DrawPanel(1, 1, 45, 5, "Sentrel V1.1");
    const Screen now = Now();
    for (int column = 3; column <= 47; ++column) {
        EXPECT_EQ(now.Character(column, 6), ' ');
        EXPECT_EQ(now.Attribute(column, 6), 0x08) << "column " << column;  // a blank in grey on black
    }
    // Row 6 has its shadow from column 3 on, and column 46 from row 2 on; the cells just before
    // keep the cleared screen's 0x07.
    EXPECT_EQ(now.Attribute(2, 6), 0x07);
    EXPECT_EQ(now.Attribute(46, 1), 0x07);
    EXPECT_EQ(now.Attribute(46, 2), 0x08);
    EXPECT_EQ(now.Text(17, 1, 12), "Sentrel V1.1");
}

TEST_F(ScreenUnitTest, MakeAttrNeverSetsTheBlinkBit) {
    EXPECT_EQ(checker::ScreenUnit::MakeAttr(0x0E, 0x07), 0x7E);
    // A background of 0x0F loses its top bit and becomes 7, since bit 7 of the attribute byte is
    // the blink bit.
    EXPECT_EQ(checker::ScreenUnit::MakeAttr(0x0E, 0x0F), 0x7E);
    EXPECT_EQ(checker::ScreenUnit::MakeAttr(0x0F, 0x02), 0x2F);
}

TEST_F(ScreenUnitTest, SavedScreenComesBackWhole) {
    screen.FillScreen(0xDB, 0x19);
    screen.currentAttr = 0x7F;
    screen.WriteAt(80, 25, "Z");
    const Screen before = Now();
    constexpr pc::FarPtr kBuffer{0x0000, 0x3000};
    screen.SaveScreen(kBuffer);
    // Overwrites the screen in between, so a restore that copies nothing cannot pass.
    screen.FillScreen(' ', 0x07);
    screen.RestoreScreen(kBuffer);
    EXPECT_EQ(Now().cells, before.cells);
}

TEST_F(ScreenUnitTest, TheCursorIsHiddenByBit5OfItsStartLine) {
    screen.SetCursorVisible(false);
    pc::Bios::CursorInfo cursor = machine.bios.GetCursor(0);
    // 0x06 with bit 5 (0x20) set is 0x26; the end line is left alone.
    EXPECT_EQ(cursor.start, 0x26);
    EXPECT_EQ(cursor.end, 0x07);
    screen.SetCursorVisible(true);
    cursor = machine.bios.GetCursor(0);
    EXPECT_EQ(cursor.start, 0x06);
    EXPECT_EQ(cursor.end, 0x07);
}

TEST_F(ScreenUnitTest, FlushKeysLeavesNoKeyWaiting) {
    EXPECT_FALSE(screen.KeyWaiting());
    machine.keyboard.Queue(machine.Now(), 0x1E);  // A
    // The release code of A, 0x1E with bit 7 set.
    machine.keyboard.Queue(machine.Now(), 0x9E);
    machine.keyboard.Queue(machine.Now(), 0x30);  // B
    // A fiftieth of a second of machine time, in which the queued scan codes reach the BIOS
    // buffer.
    machine.Elapse(pc::kPitHz / 50);
    EXPECT_TRUE(screen.KeyWaiting());
    screen.FlushKeys();
    EXPECT_FALSE(screen.KeyWaiting());
    EXPECT_FALSE(machine.bios.CheckKey().has_value());
}

class MonochromeScreenUnitTest : public ScreenUnitTest {
protected:
    // The adapter has to be chosen here, because the base constructor already runs InitScreenUnit.
    MonochromeScreenUnitTest() : ScreenUnitTest(pc::Adapter::Mono) {}
};

TEST_F(MonochromeScreenUnitTest, Mode7OutputGoesToSegmentB000) {
    EXPECT_EQ(screen.videoSeg, 0xB000);
    const Screen colourBefore = TakeScreen(machine, 0xB800);
    screen.currentAttr = 0x7F;
    screen.DrawPanel(5, 5, 45, 7, "Mono");
    // The fill takes its own attribute and leaves currentAttr at 0x7F, which the M written next
    // must show.
    screen.FillScreen(0xDB, 0x19);
    screen.WriteAt(1, 1, "M");
    const Screen mono = TakeScreen(machine, 0xB000);
    EXPECT_EQ(mono.Character(1, 1), 'M');
    EXPECT_EQ(mono.Attribute(1, 1), 0x7F);
    EXPECT_EQ(mono.Character(80, 25), 0xDB);
    EXPECT_EQ(TakeScreen(machine, 0xB800).cells, colourBefore.cells);
}

// Records the speaker: when it sounds and with which timer count.
class SpeakerRecorder : public pc::AudioSink {
public:
    void DacByte(pc::Tick, std::uint8_t, pc::DacSource) override {}
    void SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) override {
        // A tone is heard when timer gate and speaker data are both on and the timer is counting
        // in mode 3, the square wave.
        const bool sounding = state.gate && state.data && state.mode == 3 && state.counting;
        // Port writes that change nothing audible are dropped, including a new count loaded during
        // silence. A new count while sounding ends one tone and starts the next at the same tick.
        if (sounding == sounding_ && (!sounding || state.count == count_)) return;
        if (sounding_) tones.push_back({start_, time, count_});
        if (!sounding && sounding_) silenceFrom = time;
        sounding_ = sounding;
        start_ = time;
        count_ = state.count;
    }
    struct Tone {
        pc::Tick start, end;
        std::uint32_t count;
    };
    std::vector<Tone> tones;
    pc::Tick silenceFrom = 0;

private:
    bool sounding_ = false;
    pc::Tick start_ = 0;
    std::uint32_t count_ = 0;
};

TEST_F(ScreenUnitTest, TheChimeIsFourTonesOf25MsWith15MsGaps) {
    SpeakerRecorder speaker;
    machine.SetAudioSink(&speaker);
    const pc::Tick begin = machine.Now();
    screen.PlayChime();
    const pc::Tick end = machine.Now();
    // The recorder is local and the machine outlives it, so it is detached before the test ends.
    machine.SetAudioSink(nullptr);

    constexpr pc::Tick kMs = pc::kPitHz / 1000;
    constexpr pc::Tick kSlack = 20;  // the port accesses around each tone
    // The timer divides its clock by the count, so these are 500, 1200, 500 and 1800 Hz.
    const std::uint32_t counts[] = {pc::kPitHz / 500, pc::kPitHz / 1200, pc::kPitHz / 500, pc::kPitHz / 1800};
    // Must stop the test on failure, as the loop indexes four tones.
    ASSERT_EQ(speaker.tones.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "tone " << i + 1);
        const auto& tone = speaker.tones[i];
        EXPECT_EQ(tone.count, counts[i]);
        EXPECT_NEAR(double(tone.end - tone.start), double(25 * kMs), double(kSlack));
        if (i > 0) {
            EXPECT_NEAR(double(tone.start - speaker.tones[i - 1].end), double(15 * kMs), double(kSlack));
        }
    }
    // Four tones of 25 ms and three gaps of 15 ms make 145 ms, so no gap follows the last tone.
    EXPECT_NEAR(double(end - begin), double(145 * kMs), double(8 * kSlack));
    // Silent at the end: the gate and data bits of port 61h are off.
    EXPECT_EQ(machine.systemPort.Value() & 0x03, 0);
}

}  // namespace
