// The picture of the VGA, scan line by scan line as the CRT controller reads
// it: text cells through the character generator, or mode 13h's bytes,
// through the attribute controller and the DAC.
#include "host/output/vga_render.h"

#include <algorithm>
#include <array>

#include "host/vga_font.h"

namespace host {
namespace {

// Text memory is a 32 KiB window (B000h or B800h); the CRTC's addresses wrap
// inside it.
constexpr std::uint32_t kTextWindowBytes = 0x8000;
constexpr std::uint8_t kCursorHidden = 0x20;
constexpr std::uint8_t kScanDouble = 0x80;
// A CRTC register index, unlike the two bit masks above; the low five bits of that register give
// the underline's scan line.
constexpr std::uint8_t kCrtcUnderline = 0x14;

// Scan lines of one text row: the cell height, twice when doubling.
int RowScanLines(const pc::Vga& vga) { return vga.CellHeight() * ((vga.Crtc(9) & kScanDouble) ? 2 : 1); }

TextCell CellAt(std::span<const std::uint8_t> window, std::uint32_t characterOffset) {
    // Offsets count cells of two bytes, character then attribute. The result is even, so the
    // attribute at + 1 stays inside the window too; cell 0x4000 wraps to byte 0.
    const std::uint32_t at = (characterOffset * 2) % kTextWindowBytes;
    return {window[at], window[at + 1]};
}

// The line-drawing characters C0h-DFh continue into the ninth dot column,
// so box lines join; everything else leaves it background.
bool ExtendsToNinthColumn(std::uint8_t character) { return character >= 0xC0 && character <= 0xDF; }

struct CellColours {
    RgbImage::Rgb foreground;
    RgbImage::Rgb background;
    bool foregroundShown;
    bool underline;
};

// With blinking enabled, attribute bit 7 stops being background intensity: F1h has background 7
// and blinks, but background 15 and no blinking when it is disabled.
CellColours ColoursOf(const pc::Vga& vga, std::uint8_t attribute, std::uint64_t frame) {
    int background = attribute >> 4;
    bool shown = true;
    if (vga.BlinkEnabled()) {
        background &= 0x07;
        if (attribute & 0x80) shown = CharacterBlinkOn(frame);
    }
    // Mode 7 underlines attribute x1h (foreground 1, background 0).
    const bool underline = vga.Mode() == 0x07 && (attribute & 0x77) == 0x01;
    return {AttributeColour(vga, attribute & 0x0F), AttributeColour(vga, background), shown, underline};
}

// Does no bounds check: callers must keep x and y inside the image, as RenderText does by cutting
// the last row short.
void Put(RgbImage& image, int x, int y, const RgbImage::Rgb& colour) {
    const std::size_t at = (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 3;
    image.rgb[at] = colour[0];
    image.rgb[at + 1] = colour[1];
    image.rgb[at + 2] = colour[2];
}

struct CursorShape {
    bool shown = false;
    int row = 0, column = 0, first = 0, last = -1;
};

CursorShape CursorOf(const pc::Vga& vga, int rows, std::uint64_t frame) {
    CursorShape cursor;
    // The 16-bit wrap puts a cursor that lies before the start address far off screen: start 80
    // and cursor 0 give 65456, which the range test below rejects.
    const std::uint16_t relative = std::uint16_t(vga.CursorOffset() - vga.StartAddress());
    if ((vga.CursorStart() & kCursorHidden) || relative >= rows * kTextColumns) return cursor;
    cursor.first = vga.CursorStart() & 0x1F;
    cursor.last = std::min(vga.CursorEnd() & 0x1F, vga.CellHeight() - 1);
    cursor.row = relative / kTextColumns;
    cursor.column = relative % kTextColumns;
    // A start line past the end line shows no cursor on a VGA.
    cursor.shown = cursor.first <= cursor.last && CursorBlinkOn(frame);
    return cursor;
}

// Draws `lines` scan lines of the cell, beginning at its own line firstLine, with that line placed
// at image row `top`. A null cursor means the cursor is not in this cell.
void DrawCell(RgbImage& image, const pc::Vga& vga, TextCell cell, int left, int top, int firstLine, int lines,
              std::uint64_t frame, const CursorShape* cursor) {
    const CellColours colours = ColoursOf(vga, cell.attribute, frame);
    const int doubling = (vga.Crtc(9) & kScanDouble) ? 2 : 1;
    const int underlineLine = vga.Crtc(kCrtcUnderline) & 0x1F;
    const auto glyph = FontGlyph(cell.character);
    for (int line = firstLine; line < firstLine + lines; ++line) {
        const int glyphLine = line / doubling;
        // The font has 16 lines per character, so taller cells are blank below them.
        std::uint8_t bits = glyphLine < 16 ? glyph[std::size_t(glyphLine)] : 0;
        if (!colours.foregroundShown) bits = 0;
        bool solid = colours.foregroundShown && colours.underline && glyphLine == underlineLine;
        // Set after the blink test, so the cursor still shows in the foreground colour while a
        // blinking character is hidden.
        if (cursor && glyphLine >= cursor->first && glyphLine <= cursor->last) solid = true;
        const bool ninth = ExtendsToNinthColumn(cell.character) && (bits & 0x01);
        const int y = top + line - firstLine;
        for (int dot = 0; dot < kCellWidth; ++dot) {
            // Bit 7 is the leftmost dot. A solid line fills all nine columns, so underline and
            // cursor join across neighbouring cells.
            const bool on = solid || (dot < 8 ? ((bits >> (7 - dot)) & 1) != 0 : ninth);
            Put(image, left + dot, y, on ? colours.foreground : colours.background);
        }
    }
}

RgbImage RenderText(const pc::Vga& vga, const pc::Memory& memory, std::uint64_t frame) {
    RgbImage image{kTextWidth, kTextHeight, std::vector<std::uint8_t>(std::size_t(kTextWidth) * kTextHeight * 3)};
    const auto window = memory.Bytes(vga.TextSegment(), 0, kTextWindowBytes);
    const int rowLines = RowScanLines(vga);
    // Rounded up to fill the picture: 14-line cells give 29 rows, the last showing only 8 lines.
    // VisibleTextRows counts whole rows and gives 28.
    const int rows = (kTextHeight + rowLines - 1) / rowLines;  // the last may be cut off
    const CursorShape cursor = CursorOf(vga, rows, frame);
    for (int row = 0; row < rows; ++row) {
        const int top = row * rowLines;
        const int lines = std::min(rowLines, kTextHeight - top);
        for (int column = 0; column < kTextColumns; ++column) {
            const TextCell cell =
                CellAt(window, std::uint32_t(vga.StartAddress()) + std::uint32_t(row * kTextColumns + column));
            const bool here = cursor.shown && cursor.row == row && cursor.column == column;
            DrawCell(image, vga, cell, column * kCellWidth, top, 0, lines, frame, here ? &cursor : nullptr);
        }
    }
    return image;
}

RgbImage RenderGraphics(const pc::Vga& vga, const pc::Memory& memory) {
    RgbImage image{kGraphicsWidth, kGraphicsHeight,
                   std::vector<std::uint8_t>(std::size_t(kGraphicsWidth) * kGraphicsHeight * 3)};
    const auto pixels = memory.Bytes(pc::Vga::kGraphicsSegment, 0, std::size_t(kGraphicsWidth) * kGraphicsHeight);
    // The DAC is converted once per picture, not once per pixel.
    std::array<RgbImage::Rgb, 256> colours;
    for (int i = 0; i < 256; ++i) colours[std::size_t(i)] = DacColour(vga, std::uint8_t(i));
    // Three bytes go out for each byte read, so image and pixel span must cover the same area:
    // 64000 bytes in, 192000 out.
    std::uint8_t* out = image.rgb.data();
    for (std::uint8_t index : pixels) {
        const RgbImage::Rgb& c = colours[index];
        *out++ = c[0];
        *out++ = c[1];
        *out++ = c[2];
    }
    return image;
}

}  // namespace

RgbImage::Rgb DacColour(const pc::Vga& vga, std::uint8_t index) {
    const auto& entry = vga.Dac()[index];
    // DAC entries hold 6-bit red, green and blue. The top two bits are repeated at the bottom, so
    // 32 becomes 130.
    return {DacTo8Bit(entry[0]), DacTo8Bit(entry[1]), DacTo8Bit(entry[2])};
}

RgbImage::Rgb AttributeColour(const pc::Vga& vga, int index) {
    // The mask keeps six palette bits, so text colours come from DAC entries 0 to 63.
    return DacColour(vga, std::uint8_t(vga.AttributePalette(index) & 0x3F));
}

// Division rounds down, so a row cut off by the bottom edge is not counted; the result is at least
// 1 even for very tall cells.
int VisibleTextRows(const pc::Vga& vga) { return std::max(1, kTextHeight / RowScanLines(vga)); }

TextScreen ReadTextScreen(const pc::Vga& vga, const pc::Memory& memory) {
    TextScreen screen;
    screen.rows = VisibleTextRows(vga);
    screen.blinkEnabled = vga.BlinkEnabled();
    const auto window = memory.Bytes(vga.TextSegment(), 0, kTextWindowBytes);
    screen.cells.reserve(std::size_t(screen.rows * screen.columns));
    for (int i = 0; i < screen.rows * screen.columns; ++i) {
        screen.cells.push_back(CellAt(window, std::uint32_t(vga.StartAddress()) + std::uint32_t(i)));
    }
    // Wraps as in CursorOf. Row and column are filled in even when the cursor is off screen, so
    // check cursorVisible before using them.
    const std::uint16_t relative = std::uint16_t(vga.CursorOffset() - vga.StartAddress());
    screen.cursorRow = relative / kTextColumns;
    screen.cursorColumn = relative % kTextColumns;
    // Blink phase plays no part here: a cursor in its dark phase still counts as visible.
    screen.cursorVisible = !(vga.CursorStart() & kCursorHidden) && relative < screen.rows * screen.columns &&
                           (vga.CursorStart() & 0x1F) <= (vga.CursorEnd() & 0x1F);
    return screen;
}

RgbImage RenderPicture(const pc::Vga& vga, const pc::Memory& memory, std::uint64_t frame) {
    // Only text blinks, so the frame number has no effect on a graphics picture.
    return vga.GraphicsMode() ? RenderGraphics(vga, memory) : RenderText(vga, memory, frame);
}

RgbImage RenderPicture(const pc::Machine& machine) {
    // The frame comes from the machine's own clock, so the blink phase follows emulated time, not
    // the host's.
    return RenderPicture(machine.vga, machine.memory, machine.vga.FrameAt(machine.Now()));
}

std::span<const std::uint8_t, 16> FontGlyph(std::uint8_t code) {
    // The span refers to the font table itself, with no copy made; an 8-bit code cannot index past
    // entry 255.
    return std::span<const std::uint8_t, 16>(kVgaFont[code], 16);
}

}  // namespace host
