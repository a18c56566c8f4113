/*
 * Works out where a 4:3 picture sits on the character grid, scales an image to a given pixel size
 * and finds the module that draws it. The cell size ties the steps together: it turns columns and
 * rows into pixels and back.
 */
#include "host/frontends/terminal_picture.h"

#include <algorithm>

#include "host/run/modules.h"

// Defined by the picture module; null here unless it is linked in (tests).
extern "C" host::TerminalPicture* korvan2_terminal_picture(const host::TerminalDrawing& drawing) __attribute__((weak));

namespace host {

PictureArea FitPicture(int columns, int rows, int cellWidth, int cellHeight) {
    PictureArea area;
    area.cellWidth = std::max(cellWidth, 1);
    area.cellHeight = std::max(cellHeight, 1);
    if (columns <= 0 || rows <= 0) return area;
    // Widest first; when 4:3 of that is taller than the rows, the rows decide.
    const long wide = long(columns) * area.cellWidth;
    const long high = long(rows) * area.cellHeight;
    // 80 by 25 cells of 8 by 16 are 640 by 400 pixels, too wide for 4:3, so all 25 rows are used
    // with (533 + 4) / 8 = 67 columns, starting at column 6. Adding half a cell rounds to the
    // nearest whole one.
    if (wide * 3 <= high * 4) {
        area.columns = columns;
        area.rows = int(std::clamp<long>((wide * 3 / 4 + area.cellHeight / 2) / area.cellHeight, 1, rows));
    } else {
        area.rows = rows;
        area.columns = int(std::clamp<long>((high * 4 / 3 + area.cellWidth / 2) / area.cellWidth, 1, columns));
    }
    area.column = (columns - area.columns) / 2;
    return area;
}

RgbImage ScaleNearest(const RgbImage& image, int width, int height) {
    RgbImage scaled;
    scaled.width = std::max(width, 0);
    scaled.height = std::max(height, 0);
    scaled.rgb.resize(std::size_t(scaled.width) * std::size_t(scaled.height) * 3);
    // An empty source gives a black picture, since resize fills with zeros.
    if (image.width <= 0 || image.height <= 0) return scaled;
    std::vector<int> sourceX(std::size_t(scaled.width));
    for (int x = 0; x < scaled.width; ++x) sourceX[std::size_t(x)] = int(long(x) * image.width / scaled.width);
    std::uint8_t* out = scaled.rgb.data();
    for (int y = 0; y < scaled.height; ++y) {
        const std::uint8_t* row =
            image.rgb.data() + std::size_t(long(y) * image.height / scaled.height) * std::size_t(image.width) * 3;
        for (int x = 0; x < scaled.width; ++x, out += 3) {
            const std::uint8_t* pixel = row + std::size_t(sourceX[std::size_t(x)]) * 3;
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
        }
    }
    return scaled;
}

PixelSize ScaledSize(TerminalGraphics graphics, const PictureArea& area) {
    // Symbols get 8 by 8 pixels a cell whatever its real size, so 67 by 25 cells need 536 by 200.
    if (graphics == TerminalGraphics::Symbols) return {area.columns * 8, area.rows * 8};
    return {area.PixelWidth(), area.PixelHeight()};
}

TerminalPictureFactory TerminalPictureModule(std::string& why) {
    if (korvan2_terminal_picture) return korvan2_terminal_picture;
    // The cast is unchecked, so the module's function must keep the signature declared above.
    return reinterpret_cast<TerminalPictureFactory>(
        ModuleEntry("korvan2-terminal-picture", "korvan2_terminal_picture", why));
}

}  // namespace host
