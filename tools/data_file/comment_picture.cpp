#include "tools/data_file/comment_picture.h"

#include "tools/picture/logo.h"
#include "tools/picture/small_font.h"

namespace content {
namespace {

using picture::Canvas;

constexpr std::uint8_t kNight = 191;  // darkest blue of the sky ramp
constexpr std::uint8_t kShadow = 11;

void Sky(Canvas& canvas) {
    for (int y = 0; y < 200; ++y) {
        // Dark blue deepening towards the middle of the screen and back.
        const int distance = y < 100 ? 100 - y : y - 100;
        canvas.Fill(0, y, 319, y, std::uint8_t(kNight - distance / 12));
    }
    // A few fixed stars over the title, as on the player screen.
    static constexpr int kStars[][2] = {{12, 5},   {37, 19}, {58, 8},   {84, 26}, {103, 4},  {214, 6},
                                        {236, 22}, {259, 9}, {281, 27}, {302, 5}, {311, 17}, {4, 24}};
    for (const auto& star : kStars) canvas.Put(star[0], star[1], 230);
    canvas.Put(259, 9, 1);
    canvas.Put(37, 19, 1);
}

void CopperBar(Canvas& canvas, int top, int rows) {
    for (int i = 0; i < rows; ++i) {
        int distance = 2 * i - (rows - 1);
        if (distance < 0) distance = -distance;
        canvas.Fill(0, top + i, 319, top + i, std::uint8_t(192 + 15 - distance * 15 / rows));
    }
}

void Centred(Canvas& canvas, const std::string& text, int centre, int y, std::uint8_t colour, std::uint8_t shadow) {
    picture::DrawText(canvas, text, centre - picture::TextWidth(text, 1) / 2, y, 1,
                      [colour](int, int) { return colour; }, shadow);
}

// A plate with a teal rim, like the voice boxes of the player screen.
void Plate(Canvas& canvas, const Area& area) {
    canvas.Fill(area.x0 - 1, area.y0 - 1, area.x1 + 1, area.y1 + 1, 210);
    canvas.Fill(area.x0, area.y0, area.x1, area.y1, 0);
}

void Field(Canvas& canvas, const Area& cells, const std::string& label) {
    // Two spare pixels round the cells, then a sunken grey frame.
    const Area box{cells.x0 - 2, cells.y0 - 2, cells.x1 + 2, cells.y1 + 2};
    canvas.Bevel(box.x0, box.y0, box.x1, box.y1, 2, true);
    canvas.Fill(box.x0, box.y0, box.x1, box.y1, kFieldBackground);
    picture::DrawText(canvas, label, box.x0, box.y0 - 12, 1, [](int row, int) { return std::uint8_t(31 - row); },
                      kShadow);
}

}  // namespace

picture::Pixels DrawCommentPicture() {
    Canvas canvas;
    Sky(canvas);
    picture::DrawLogo(canvas, "KORVAN II", 160, 3, 24);
    CopperBar(canvas, 29, 5);
    Centred(canvas, "THE GUEST BOOK", 160, 40, 1, kShadow);
    Centred(canvas, "LEAVE YOUR NAME AND A WORD OR TWO", 160, 52, 138, 0);

    Plate(canvas, {4, 64, 127, 104});
    Plate(canvas, {131, 64, 315, 104});
    Field(canvas, kNameCells, "YOUR NAME");
    Field(canvas, kCommentCells, "YOUR COMMENT");

    // How to use it, on a plate left of the window.
    Plate(canvas, {4, 112, 122, 196});
    // Three hints of two lines each: the first line bright, the second dim.
    int y = 118;
    int line = 0;
    for (const char* text : {"LETTERS AND", "BLANKS ONLY", "ENTER ENDS", "EACH FIELD", "ESC LEAVES", "THE BOOK"}) {
        Centred(canvas, text, 63, y, line % 2 == 0 ? 5 : 211, 0);
        y += line % 2 == 0 ? 9 : 18;
        ++line;
    }

    // The window of entries: black inside, a raised frame around it.
    const Area& window = kCommentWindow;
    Plate(canvas, {128, 112, 316, 196});
    Centred(canvas, "SIGNED SO FAR", (window.x0 + window.x1) / 2, 120, 222, kShadow);
    canvas.Bevel(window.x0, window.y0, window.x1, window.y1, 2, false);
    canvas.Fill(window.x0, window.y0, window.x1, window.y1, 0);
    return canvas.Data();
}

std::string CheckCommentPicture(const picture::Pixels& pixels) {
    auto at = [&](int x, int y) { return pixels[std::size_t(y * picture::kWidth + x)]; };
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] >= 252) return "flash colour " + std::to_string(pixels[i]) + " at byte " + std::to_string(i);
    for (const Area& cells : {kNameCells, kCommentCells})
        for (int y = cells.y0; y <= cells.y1; ++y)
            for (int x = cells.x0; x <= cells.x1; ++x)
                if (at(x, y) != kFieldBackground)
                    return "field pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is not colour 240";
    const Area& window = kCommentWindow;
    for (int y = window.y0; y <= window.y1; ++y)
        for (int x = window.x0; x <= window.x1; ++x)
            if (at(x, y) != 0)
                return "window pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is not black";
    for (int x = window.x0 - 1; x <= window.x1 + 1; ++x)
        if (at(x, window.y0 - 1) == 0 || at(x, window.y1 + 1) == 0) return "the window's frame has a gap";
    for (int y = window.y0 - 1; y <= window.y1 + 1; ++y)
        if (at(window.x0 - 1, y) == 0 || at(window.x1 + 1, y) == 0) return "the window's frame has a gap";
    return {};
}

}  // namespace content
