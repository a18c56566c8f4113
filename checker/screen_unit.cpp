/*
 * Draws text and panels by writing character and attribute pairs straight into video memory, and
 * handles the cursor, the keyboard buffer, the chime and the program's last screen. InitScreenUnit
 * must run before any positioned drawing, because it chooses the video segment and fills the row
 * offsets behind every cell address. WriteAt and ClearArea colour with currentAttr, which callers
 * set beforehand; DrawPanel changes it on the way and puts it back.
 */
#include "checker/screen_unit.h"

namespace checker {
namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kCursorStartMask = 0x1F;

struct Tone {
    std::uint16_t hertz;
    std::uint16_t pauseAfter;  // milliseconds of silence after it
};
constexpr std::uint16_t kToneMilliseconds = 25;
// Four tones of 25 ms and three gaps of 15 ms take 145 ms; the last tone needs no gap.
constexpr Tone kChime[] = {{500, 15}, {1200, 15}, {500, 15}, {1800, 0}};

}  // namespace

void ScreenUnit::InitScreenUnit() {
    if (machine_.bios.GetVideoMode().mode == kMonoMode) videoSeg = kMonoSegment;
    // Entry 0 belongs to screen row 1, so row 25 starts at 24 * 160 = 3840.
    for (std::size_t row = 0; row < textRowOffset.size(); ++row) textRowOffset[row] = std::uint16_t(row * kRowBytes);
    SetCursorVisible(true);
}

// Each cell is one word with the attribute in the high byte: X (58h) in attribute 7Fh is written
// as 7F58h. Nothing clips at column 80, so longer text runs on into the next row.
void ScreenUnit::WriteAt(std::uint8_t column, std::uint8_t row, std::string_view text) {
    std::uint16_t offset = CellOffset(column, row);
    for (const char c : text) {
        machine_.memory.Write16(videoSeg, offset, std::uint16_t(currentAttr << 8 | std::uint8_t(c)));
        offset = std::uint16_t(offset + 2);
    }
}

// Both corners are included, and reversed corners clear nothing.
void ScreenUnit::ClearArea(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
    for (int row = y1; row <= y2; ++row) {
        std::uint16_t offset = CellOffset(x1, std::uint8_t(row));
        for (int column = x1; column <= x2; ++column) {
            machine_.memory.Write16(videoSeg, offset, std::uint16_t(currentAttr << 8 | kBlank));
            offset = std::uint16_t(offset + 2);
        }
    }
}

std::string ScreenUnit::ReadScreenText(std::uint8_t column, std::uint8_t row, std::uint8_t count) {
    std::string text;
    std::uint16_t offset = CellOffset(column, row);
    for (int i = 0; i < count; ++i) {
        text.push_back(char(machine_.memory.Read8(videoSeg, offset)));
        offset = std::uint16_t(offset + 2);
    }
    return text;
}

void ScreenUnit::SetCursorVisible(bool visible) {
    const pc::Bios::CursorInfo cursor = machine_.bios.GetCursor(0);
    std::uint8_t start = cursor.start & kCursorStartMask;
    if (!visible) start |= kCursorOff;
    machine_.bios.SetCursorShape(start, cursor.end);
}

void ScreenUnit::SaveScreen(pc::FarPtr buffer) {
    const auto screen = machine_.memory.Bytes(videoSeg, 0, kScreenBytes);
    const auto saved = machine_.memory.Bytes(buffer.segment, buffer.offset, kScreenBytes);
    std::copy(screen.begin(), screen.end(), saved.begin());
}

void ScreenUnit::RestoreScreen(pc::FarPtr buffer) {
    const auto saved = machine_.memory.Bytes(buffer.segment, buffer.offset, kScreenBytes);
    const auto screen = machine_.memory.Bytes(videoSeg, 0, kScreenBytes);
    std::copy(saved.begin(), saved.end(), screen.begin());
}

void ScreenUnit::FillScreen(std::uint8_t character, std::uint8_t attribute) {
    for (std::uint16_t offset = 0; offset < kScreenBytes; offset = std::uint16_t(offset + 2)) {
        machine_.memory.Write16(videoSeg, offset, std::uint16_t(attribute << 8 | character));
    }
}

// A solid block in the current attribute with a yellow title centred in its
// top row and a dark grey shadow two columns right and one row down: the
// glyphs under the shadow stay, only their attribute changes.
void ScreenUnit::DrawPanel(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, std::string_view title) {
    ClearArea(x1, y1, x2, y2);
    const std::uint8_t panelAttr = currentAttr;
    currentAttr = kShadowAttribute;
    const auto bottomColumn = std::uint8_t(x1 + 2);
    const auto bottomRow = std::uint8_t(y2 + 1);
    // Reading the characters back and writing them in the shadow attribute recolours the cells
    // without losing their text. For a panel from 10,11 to 55,22 this covers row 23 from column 12
    // to 56, and the loop below adds columns 56 and 57 from row 12 to 23.
    WriteAt(bottomColumn, bottomRow, ReadScreenText(bottomColumn, bottomRow, std::uint8_t(x2 - x1)));
    for (int row = y1 + 1; row <= y2 + 1; ++row) {
        const auto r = std::uint8_t(row);
        WriteAt(std::uint8_t(x2 + 1), r, ReadScreenText(std::uint8_t(x2 + 1), r, 2));
    }
    // The title keeps the panel's background: a 4Fh panel gets a 4Eh title.
    currentAttr = MakeAttr(kTitleForeground, std::uint8_t(panelAttr >> 4));
    // A title of 10 characters between columns 5 and 45 starts at 5 + (40 - 10) / 2 = 20.
    const int titleColumn = x1 + (x2 - x1 - int(title.size())) / 2;  // truncated toward zero
    WriteAt(std::uint8_t(titleColumn), y1, title);
    currentAttr = panelAttr;
}

// The BIOS key buffer is a ring that counts as empty when head and tail are equal, so moving the
// tail back to the head discards the waiting keys without erasing them.
void ScreenUnit::FlushKeys() {
    const std::uint16_t head = machine_.Peek16(pc::Bios::kDataSegment, pc::Bios::kBufferHead);
    machine_.Poke16(pc::Bios::kDataSegment, pc::Bios::kBufferTail, head);
}

// With interrupts off, no key can arrive between the two reads, so head and tail belong together.
// Interrupts are on afterwards, whatever their state before.
bool ScreenUnit::KeyWaiting() {
    machine_.DisableInterrupts();
    const std::uint16_t head = machine_.Peek16(pc::Bios::kDataSegment, pc::Bios::kBufferHead);
    const std::uint16_t tail = machine_.Peek16(pc::Bios::kDataSegment, pc::Bios::kBufferTail);
    machine_.EnableInterrupts();
    return head != tail;
}

void ScreenUnit::PlayChime() {
    for (const Tone& tone : kChime) {
        console_.SoundTone(tone.hertz);
        console_.DelayMilliseconds(kToneMilliseconds);
        console_.SilenceSpeaker();
        if (tone.pauseAfter != 0) console_.DelayMilliseconds(tone.pauseAfter);
    }
}

void ScreenUnit::ClosingScreen(std::string_view title, std::string_view author, std::string_view year,
                               std::uint8_t exitCode) {
    // Setting the mode clears the earlier screens away. The panel's shadow then reaches row 6, so
    // the cursor goes to row 7, and it must be made visible again before the exit because Run had
    // hidden it.
    machine_.bios.SetVideoMode(kColourTextMode);
    currentAttr = 0x7F;
    DrawPanel(1, 1, 45, 5, title);
    WriteAt(2, 3, "Written by " + std::string(author));
    WriteAt(2, 4, "(C) " + std::string(year) + ", copy freely with Korvan II");
    console_.MoveCursor(1, 7);
    console_.SetTextAttribute(kStartAttribute);
    currentAttr = kStartAttribute;
    SetCursorVisible(true);
    machine_.dos.Exit(exitCode);
}

}  // namespace checker
