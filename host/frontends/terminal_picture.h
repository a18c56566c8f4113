// The VGA picture in the terminal, drawn with libchafa: as cells of Unicode
// symbols (sextants, quadrants, half blocks) in the terminal's colours, or as
// one sixel or kitty picture. libchafa lives in its own module,
// lib/korvan2/modules/korvan2-terminal-picture.so, loaded when a terminal first
// shows a graphics mode (see TerminalPictureModule).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/frontends/terminal_graphics.h"
#include "host/frontends/terminal_screen.h"
#include "host/output/vga_render.h"

namespace host {

// Where the picture goes: cells of the terminal and the pixels they hold.
struct PictureArea {
    int column = 0;
    int row = 0;
    int columns = 0;
    int rows = 0;
    int cellWidth = 1;  // pixels of one cell
    int cellHeight = 2;
    int PixelWidth() const { return columns * cellWidth; }
    int PixelHeight() const { return rows * cellHeight; }
    friend bool operator==(const PictureArea&, const PictureArea&) = default;
};

// The largest area of `columns` x `rows` cells (each `cellWidth` x
// `cellHeight` pixels) that shows the picture at 4:3, centred across.
PictureArea FitPicture(int columns, int rows, int cellWidth, int cellHeight);

// `image` scaled to `width` x `height` by whole pixels (nearest
// neighbour): the picture's pixels stay sharp.
RgbImage ScaleNearest(const RgbImage& image, int width, int height);

class TerminalPicture {
public:
    virtual ~TerminalPicture() = default;
    // Cell rows [fromRow, toRow) of the area from `scaled` (ScaledSize).
    // Symbols: their cells into `cells`, row by row, and "" returned.
    // Pixels (sixel, kitty): the bytes that draw them, for the caller to
    // write with the cursor at the area's cell (column, row + fromRow).
    virtual std::string Draw(const RgbImage& scaled, const PictureArea& area, int fromRow, int toRow,
                             std::vector<TerminalCell>& cells) = 0;
};

// The pixel size a mode draws `area` at: symbols 8 x 8 per cell, the
// others the cells' own pixels.
struct PixelSize {
    int width = 0;
    int height = 0;
};
PixelSize ScaledSize(TerminalGraphics graphics, const PictureArea& area);

// The module's entry: a drawing as `drawing` says (graphics not Auto or None).
using TerminalPictureFactory = TerminalPicture* (*)(const TerminalDrawing& drawing);

// The picture module's factory, loaded on first use; null with `why` when
// it cannot be had.
TerminalPictureFactory TerminalPictureModule(std::string& why);

}  // namespace host
