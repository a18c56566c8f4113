// TerminalPicture through libchafa: the module korvan2-terminal-picture.so.
#include <chafa.h>

#include <algorithm>

#include "host/frontends/terminal_picture.h"

namespace host {

namespace {

// The indexed mode for 256 colours is chafa's 240-colour one, which leaves out the first 16
// entries just as NearestOf256 does, so a colour picked here is one the screen can name again.
ChafaCanvasMode CanvasMode(TerminalColours colours) {
    switch (colours) {
        case TerminalColours::Direct: return CHAFA_CANVAS_MODE_TRUECOLOR;
        case TerminalColours::Palette256: return CHAFA_CANVAS_MODE_INDEXED_240;
        case TerminalColours::Ansi16: return CHAFA_CANVAS_MODE_INDEXED_16;
    }
    // Reached only with a value outside the enum; the switch itself covers every enumerator.
    return CHAFA_CANVAS_MODE_TRUECOLOR;
}

// The 16 colours in ANSI order as the VGA shows them, so that the screen's
// nearest-of-16 gives the same number back.
constexpr TerminalColour24 kAnsiAsVga[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                             0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                             0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

class ChafaPicture : public TerminalPicture {
public:
    // The drawing's settings are read here only. They stay fixed for the object's life, which is
    // why Prepare need not compare them when it decides whether the canvas still fits.
    explicit ChafaPicture(const TerminalDrawing& drawing) : graphics_(drawing.graphics), colours_(drawing.colours) {
        symbols_ = chafa_symbol_map_new();
        // Plain blocks, which suit pixel art: quadrants and half blocks, and
        // sextants where the terminal draws them itself.
        int tags = CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_HALF;
        if (drawing.sextants) tags |= CHAFA_SYMBOL_TAG_SEXTANT;
        chafa_symbol_map_add_by_tags(symbols_, ChafaSymbolTags(tags));
        // Generic control sequences, not ones looked up for the running terminal. The reference
        // belongs to this object and is dropped in the destructor.
        termInfo_ = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    }
    ~ChafaPicture() override {
        // The canvas is still null when no Draw got as far as Prepare; the symbol map and the
        // terminal info come from the constructor.
        if (canvas_) chafa_canvas_unref(canvas_);
        chafa_symbol_map_unref(symbols_);
        chafa_term_info_unref(termInfo_);
    }

    std::string Draw(const RgbImage& scaled, const PictureArea& area, int fromRow, int toRow,
                     std::vector<TerminalCell>& cells) override {
        // Rows outside the area are cut off, and a reversed range becomes an empty one. An area
        // without rows leaves at the check below, before anything is divided by area.rows; `cells`
        // is untouched then.
        fromRow = std::clamp(fromRow, 0, area.rows);
        toRow = std::clamp(toRow, fromRow, area.rows);
        if (toRow == fromRow || scaled.width <= 0 || scaled.height <= 0) return "";
        const int rows = toRow - fromRow;
        // The band of the scaled picture that holds those cell rows.
        const int top = int(long(fromRow) * scaled.height / area.rows);
        // With 25 cell rows and a picture 200 pixels high, rows 5 to 10 take the pixel rows 40 to
        // 80. Multiplying before dividing lets neighbouring bands meet without a gap or an
        // overlap.
        const int bottom = int(long(toRow) * scaled.height / area.rows);
        Prepare(area.columns, rows, area.cellWidth, area.cellHeight);
        chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGB8, scaled.rgb.data() + std::size_t(top) * scaled.width * 3,
                                     scaled.width, bottom - top, scaled.width * 3);
        if (graphics_ != TerminalGraphics::Symbols) {
            // The string is chafa's to hand over and ours to free. Its bytes are copied first, by
            // length, so that a zero byte would not cut them short.
            GString* printed = chafa_canvas_print(canvas_, termInfo_);
            std::string bytes(printed->str, printed->len);
            g_string_free(printed, TRUE);
            return bytes;
        }
        cells.clear();
        cells.reserve(std::size_t(rows) * std::size_t(area.columns));
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < area.columns; ++column) {
                TerminalCell cell;
                cell.glyph = chafa_canvas_get_char_at(canvas_, column, row);
                gint foreground = 0;
                gint background = 0;
                // In the 16-colour mode the raw values are palette numbers, not RGB. The table
                // turns them into colours that the screen later maps back to a number; a value
                // outside 0 to 15 becomes black.
                if (colours_ == TerminalColours::Ansi16) {
                    chafa_canvas_get_raw_colors_at(canvas_, column, row, &foreground, &background);
                    foreground = foreground >= 0 && foreground < 16 ? kAnsiAsVga[foreground] : 0;
                    background = background >= 0 && background < 16 ? kAnsiAsVga[background] : 0;
                } else {
                    chafa_canvas_get_colors_at(canvas_, column, row, &foreground, &background);
                }
                // A negative value stands for no colour in chafa and would read as kDefaultColour,
                // or as white once masked, so it is made black first.
                cell.foreground = std::max(foreground, 0) & 0xFFFFFF;
                cell.background = std::max(background, 0) & 0xFFFFFF;
                // A blank or a full block is a space on its colour.
                if (cell.glyph == U'\u2588') cell.background = cell.foreground;
                // Both colours become the same, so two cells that look alike also compare equal
                // and TerminalScreen::Flush does not write one over the other.
                if (cell.glyph == U'\u2588' || cell.glyph == U' ') {
                    cell.glyph = U' ';
                    cell.foreground = cell.background;
                }
                cells.push_back(cell);
            }
        }
        return "";
    }

private:
    void Prepare(int columns, int rows, int cellWidth, int cellHeight) {
        // The canvas is kept while the geometry stays the same, so a run of bands of equal height
        // costs one setup; a band of another height builds a new canvas.
        if (canvas_ && columns == columns_ && rows == rows_ && cellWidth == cellWidth_ && cellHeight == cellHeight_)
            return;
        if (canvas_) chafa_canvas_unref(canvas_);
        ChafaCanvasConfig* config = chafa_canvas_config_new();
        chafa_canvas_config_set_geometry(config, columns, rows);
        // Pixels come with a palette of their own, made for the picture.
        chafa_canvas_config_set_canvas_mode(
            config, graphics_ == TerminalGraphics::Symbols ? CanvasMode(colours_) : CHAFA_CANVAS_MODE_TRUECOLOR);
        // Dithering would scatter dots over areas that are one flat colour in the picture.
        chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
        if (graphics_ == TerminalGraphics::Symbols) {
            chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
            chafa_canvas_config_set_symbol_map(config, symbols_);
            // The colour extractor's median keeps the picture's flat colours.
            chafa_canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_MEDIAN);
            // The factor runs from 0 to 1; a low one spends less time on finding the best symbol
            // for each cell.
            chafa_canvas_config_set_work_factor(config, 0.2f);
        } else {
            // Whatever is neither Symbols nor Kitty is drawn as sixel here, so Auto and None have
            // to be resolved before the object is made.
            chafa_canvas_config_set_pixel_mode(
                config, graphics_ == TerminalGraphics::Kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_SIXELS);
            chafa_canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
        }
        // Preprocessing would shift contrast and saturation, and the VGA's exact colours with
        // them.
        chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
        canvas_ = chafa_canvas_new(config);
        // The canvas holds its own copy of the settings, so this reference can go at once.
        chafa_canvas_config_unref(config);
        columns_ = columns;
        rows_ = rows;
        cellWidth_ = cellWidth;
        cellHeight_ = cellHeight;
    }

    TerminalGraphics graphics_;
    TerminalColours colours_;
    ChafaSymbolMap* symbols_ = nullptr;
    ChafaTermInfo* termInfo_ = nullptr;
    ChafaCanvas* canvas_ = nullptr;
    // The geometry canvas_ was built for, compared by Prepare; it means nothing while canvas_ is
    // null.
    int columns_ = 0;
    int rows_ = 0;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
};

}  // namespace

}  // namespace host

// C linkage keeps the name unmangled, so that it can be looked up in the loaded module. The caller
// owns the returned object.
extern "C" host::TerminalPicture* korvan2_terminal_picture(const host::TerminalDrawing& drawing) {
    return new host::ChafaPicture(drawing);
}
