#include "tools/data_file/comment_picture.h"

#include "tools/picture/logo.h"
#include "tools/picture/small_font.h"

namespace content {
namespace {

using picture::Canvas;

constexpr std::uint8_t kNight = 191;  // darkest blue of the sky ramp
constexpr std::uint8_t kShadow = 11;
constexpr std::uint8_t kPlateRim = 210;
constexpr std::uint8_t kBadge = 218;
constexpr std::uint8_t kHintBright = 5;
constexpr std::uint8_t kHintDim = 213;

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

// What the picture writes: drawn, or with `kLeftOut` the picture as it is
// under its texts (to measure what each text stands on).
void Write(Canvas& canvas, Texts texts, const std::string& text, int x, int y, const picture::GlyphShader& shader,
           std::uint8_t shadow) {
    if (texts == Texts::kDrawn) picture::DrawText(canvas, text, x, y, 1, shader, shadow);
}

void Centred(Canvas& canvas, Texts texts, const std::string& text, int centre, int y, std::uint8_t colour,
             std::uint8_t shadow) {
    Write(
        canvas, texts, text, centre - picture::TextWidth(text, 1) / 2, y, [colour](int, int) { return colour; },
        shadow);
}

// A plate with a teal rim, like the voice labels of the player screen.
void Plate(Canvas& canvas, const Area& area) {
    canvas.Fill(area.x0 - 1, area.y0 - 1, area.x1 + 1, area.y1 + 1, kPlateRim);
    canvas.Fill(area.x0, area.y0, area.x1, area.y1, 0);
}

// A field and its label: a numbered badge (the order the fields are typed
// in, since the program draws no cursor), then the label in gold.
void Field(Canvas& canvas, Texts texts, const Area& cells, int number, const std::string& label) {
    // Two spare pixels round the cells, then a sunken grey frame.
    const Area box{cells.x0 - 2, cells.y0 - 2, cells.x1 + 2, cells.y1 + 2};
    canvas.Bevel(box.x0, box.y0, box.x1, box.y1, 2, true);
    canvas.Fill(box.x0, box.y0, box.x1, box.y1, kFieldBackground);
    const int y = box.y0 - 12;
    canvas.Fill(box.x0 - 2, y - 1, box.x0 + 6, y + 7, kBadge);
    Write(
        canvas, texts, std::to_string(number), box.x0 + 1, y, [](int, int) { return std::uint8_t(0); }, 0);
    Write(
        canvas, texts, label, box.x0 + 11, y, [](int row, int) { return std::uint8_t(31 - row); }, kShadow);
}

}  // namespace

picture::Pixels DrawCommentPicture(Texts texts) {
    Canvas canvas;
    Sky(canvas);
    picture::DrawLogo(canvas, "KORVAN II", 160, 3, 24);
    CopperBar(canvas, 29, 5);
    Centred(canvas, texts, "THE GUEST BOOK", 160, 40, 1, kShadow);
    Centred(canvas, texts, "LEAVE YOUR NAME AND A WORD OR TWO", 160, 52, 138, 0);

    // Two columns of plates with the same edges above and below, a gutter
    // as wide as the margins between them.
    for (const Area& plate : {kNamePlate, kCommentPlate, kHintPlate, kWindowPlate}) Plate(canvas, plate);
    Field(canvas, texts, kNameCells, 1, "YOUR NAME");
    Field(canvas, texts, kCommentCells, 2, "THEN YOUR COMMENT");

    // What the keys do, as the entry treats them: a bright line and a dim one.
    static constexpr const char* kHints[][2] = {{"LETTERS AND BLANKS", "BACKSPACE ERASES"},
                                                {"ENTER ENDS A FIELD", "NAME THEN COMMENT"},
                                                {"ENTER ON AN EMPTY", "FIELD SKIPS IT"},
                                                {"ESC LEAVES THE BOOK", "ONCE BOTH ARE DONE"}};
    const int centre = (kHintPlate.x0 + kHintPlate.x1 + 1) / 2;
    int y = kHintPlate.y0 + 5;
    for (const auto& hint : kHints) {
        Centred(canvas, texts, hint[0], centre, y, kHintBright, 0);
        Centred(canvas, texts, hint[1], centre, y + 8, kHintDim, 0);
        y += 20;
    }

    // The window of entries: black inside, a raised frame around it.
    const Area& window = kCommentWindow;
    Centred(canvas, texts, "SIGNED SO FAR", (window.x0 + window.x1) / 2, 120, 222, kShadow);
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
