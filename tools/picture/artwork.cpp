#include "tools/picture/artwork.h"

#include <string>

#include "tools/picture/logo.h"
#include "tools/picture/small_font.h"

namespace picture {
namespace {

// Palette entries used by the artwork (see palette.cpp for their colours).
constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kNight = 191;      // darkest blue
constexpr std::uint8_t kGraticule = 183;  // faint blue lines of the scope panel
constexpr std::uint8_t kCentreLine = 177;
constexpr std::uint8_t kShadow = 11;
constexpr int kCentreRow = 99;  // where the trace of silence lies
constexpr int kVoiceLabelRow = 165;

// A small deterministic generator for the stars; the picture must be the
// same on every build.
class Sequence {
public:
    std::uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

private:
    std::uint32_t state_ = 0x4B32u;
};

void DrawSky(Canvas& canvas) {
    for (int y = 0; y <= 32; ++y) canvas.Fill(0, y, 319, y, std::uint8_t(kNight - y / 3));
    Sequence random;
    for (int i = 0; i < 70; ++i) {
        int x = int(random.Next() % 320), y = int(random.Next() % 31);
        std::uint8_t grey = std::uint8_t(226 + random.Next() % 16);
        canvas.Put(x, y, grey);
        if (i % 9 == 0) {  // a few bright stars with a glint
            canvas.Put(x, y, 1);
            canvas.Put(x - 1, y, 238);
            canvas.Put(x + 1, y, 238);
            canvas.Put(x, y - 1, 238);
            canvas.Put(x, y + 1, 238);
        }
    }
}

// The purple copper bars framing the panel: brightest in their middle row.
void DrawCopperBar(Canvas& canvas, int top, int rows) {
    for (int i = 0; i < rows; ++i) {
        int distance = 2 * i - (rows - 1);
        if (distance < 0) distance = -distance;
        int level = 15 - distance * 15 / rows;
        canvas.Fill(0, top + i, 319, top + i, std::uint8_t(192 + level));
    }
}

// The oscilloscope's glass: every one of its rows one colour from edge to
// edge, so nothing but the flash boxes and the band stands in the trace's
// way. It glows a little towards the centre line, where the trace rests
// when the music is silent; faint lines every 16 rows are its graticule.
void DrawScopeGlass(Canvas& canvas) {
    const Region& area = kScopeArea;
    for (int y = area.y0; y <= area.y1; ++y) canvas.Fill(0, y, kWidth - 1, y, GlassColour(y));
}

void DrawVoiceBoxes(Canvas& canvas, Texts texts) {
    for (int voice = 0; voice < 4; ++voice) {
        const Region& box = kFlashBoxes[voice];
        canvas.Fill(box.x0, box.y0, box.x1, box.y1, std::uint8_t(252 + voice));
        // The box's number below the glass, in the footer.
        if (texts == Texts::kLeftOut) continue;
        std::string label = "VOICE " + std::to_string(voice + 1);
        int centre = (box.x0 + box.x1 + 1) / 2;
        DrawText(
            canvas, label, centre - TextWidth(label, 1) / 2, kVoiceLabelRow, 1,
            [](int row, int) { return std::uint8_t(222 - row); }, kShadow);
    }
}

void DrawBand(Canvas& canvas) {
    const Region& band = kBand;
    for (int y = band.y0; y <= band.y1; ++y)
        for (int x = band.x0; x <= band.x1; ++x) canvas.Put(x, y, BandColour(x));
}

void DrawFooter(Canvas& canvas, Texts texts) {
    canvas.Fill(0, kScopeArea.y1 + 1, 319, 199, kBlack);
    for (int y = 175; y <= 199; ++y) canvas.Fill(0, y, 319, y, std::uint8_t(kNight - (199 - y) / 4));
    DrawCopperBar(canvas, 174, 7);
    if (texts == Texts::kLeftOut) return;
    std::string press = "PRESS ESC TO RETURN TO DOS";
    DrawText(
        canvas, press, 160 - TextWidth(press, 1) / 2, 182, 1, [](int row, int) { return std::uint8_t(31 - row); },
        kShadow);
    std::string credit = "A KORVAN CREW PRODUCTION";
    DrawText(
        canvas, credit, 160 - TextWidth(credit, 1) / 2, 191, 1, [](int, int) { return std::uint8_t(138); }, 0);
}

}  // namespace

std::uint8_t BandColour(int column) {
    // Eight-column strips from each end inwards; the right half's strips at
    // 239-247 and 280-288 are nine wide, as the band has always been drawn.
    static constexpr struct {
        int first, last;
        std::uint8_t colour;
    } kStrips[] = {
        {15, 22, 127},   {23, 30, 126},   {31, 38, 125},   {39, 46, 124},   {47, 54, 123},   {55, 62, 122},
        {63, 70, 121},   {71, 78, 120},   {79, 86, 119},   {87, 94, 118},   {95, 222, 117},  {223, 230, 118},
        {231, 238, 119}, {239, 247, 120}, {248, 255, 121}, {256, 263, 122}, {264, 271, 123}, {272, 279, 124},
        {280, 288, 125}, {289, 296, 126}, {297, 304, 127},
    };
    for (const auto& strip : kStrips)
        if (column >= strip.first && column <= strip.last) return strip.colour;
    return 0;
}

std::uint8_t GlassColour(int row) {
    const int distance = row < kCentreRow ? kCentreRow - row : row - kCentreRow;
    if (distance == 0) return kCentreLine;
    if (distance % 16 == 0) return kGraticule;
    return std::uint8_t(distance < 24 ? 188 : (distance < 48 ? 189 : 190));
}

Pixels DrawPlayerScreen(Texts texts) {
    Canvas canvas;
    DrawSky(canvas);
    DrawLogo(canvas, "KORVAN II", 160, 3, 24);
    DrawCopperBar(canvas, 29, 5);
    canvas.Fill(0, 34, 319, 34, kBlack);
    DrawScopeGlass(canvas);
    DrawBand(canvas);
    DrawFooter(canvas, texts);
    DrawVoiceBoxes(canvas, texts);
    return canvas.Data();
}

}  // namespace picture
