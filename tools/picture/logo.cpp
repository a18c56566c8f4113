/*
 * Turns a text into strokes, the strokes into a one-bit mask of the whole picture, and the mask
 * into colours on the canvas. LetterStrokes gives each letter as line segments in a unit box;
 * RasteriseLetter scales them and marks the pixels close enough to one. DrawLogo measures the text
 * first to centre it, fills one mask with all the letters, then paints shadow, outline and face
 * from that mask, so neighbouring letters share an outline where they touch.
 */
#include "tools/picture/logo.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace picture {
namespace {

struct Point {
    double x, y;
};
struct Segment {
    Point a, b;
};
using Strokes = std::vector<Segment>;

// Half of an ellipse (or any part), as a chain of short segments; angles in
// degrees, 0 pointing right, 90 pointing down.
void AddArc(Strokes& strokes, Point centre, double rx, double ry, double fromDegrees, double toDegrees) {
    // A full circle becomes 24 chords of 15 degrees. The end of one piece and the start of the
    // next come from the same formula, so the chain has no gaps.
    constexpr int kPieces = 24;
    for (int i = 0; i < kPieces; ++i) {
        double t0 = (fromDegrees + (toDegrees - fromDegrees) * i / kPieces) * std::numbers::pi / 180.0;
        double t1 = (fromDegrees + (toDegrees - fromDegrees) * (i + 1) / kPieces) * std::numbers::pi / 180.0;
        strokes.push_back({{centre.x + rx * std::cos(t0), centre.y + ry * std::sin(t0)},
                           {centre.x + rx * std::cos(t1), centre.y + ry * std::sin(t1)}});
    }
}

// Letter shapes in a unit box (x right, y down). Returns the letter's width
// relative to its height.
double LetterStrokes(char letter, Strokes& strokes) {
    // `strokes` must come in empty, since 'O' only appends to it and a blank leaves it as it is.
    // In 'R' the assignment has to come before AddArc, or it would wipe out the bowl.
    switch (letter) {
        case 'K': strokes = {{{0, 0}, {0, 1}}, {{0.05, 0.55}, {0.95, 0}}, {{0.35, 0.4}, {0.95, 1}}}; return 0.72;
        case 'O': AddArc(strokes, {0.5, 0.5}, 0.5, 0.5, 0, 360); return 0.8;
        case 'R':
            strokes = {{{0, 0}, {0, 1}}, {{0, 0}, {0.55, 0}}, {{0, 0.52}, {0.55, 0.52}}, {{0.45, 0.52}, {0.95, 1}}};
            AddArc(strokes, {0.55, 0.26}, 0.4, 0.26, -90, 90);
            return 0.72;
        case 'V': strokes = {{{0, 0}, {0.5, 1}}, {{0.5, 1}, {1, 0}}}; return 0.8;
        case 'A': strokes = {{{0, 1}, {0.5, 0}}, {{0.5, 0}, {1, 1}}, {{0.22, 0.62}, {0.78, 0.62}}}; return 0.82;
        case 'N': strokes = {{{0, 0}, {0, 1}}, {{0, 0}, {1, 1}}, {{1, 0}, {1, 1}}}; return 0.72;
        // Zero width is meant: the stroke radius alone gives the bar its thickness.
        case 'I': strokes = {{{0, 0}, {0, 1}}}; return 0.0;
        default: return 0.35;  // a blank
    }
}

double DistanceToSegment(Point p, Segment s) {
    double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    double lengthSquared = dx * dx + dy * dy;
    // t is the place along the segment nearest to p, 0 at a and 1 at b. A segment of no length
    // would divide by zero, so it counts as the point a.
    double t = lengthSquared > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / lengthSquared : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    double ex = p.x - (s.a.x + t * dx), ey = p.y - (s.a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

class Mask {
public:
    // Outside the picture nothing is set, so callers can ask for neighbours of edge pixels without
    // a check of their own.
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < kWidth && y < kHeight && bits_[y * kWidth + x]; }
    void Set(int x, int y) {
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) bits_[y * kWidth + x] = true;
    }

private:
    std::vector<bool> bits_ = std::vector<bool>(kWidth * kHeight, false);
};

struct Layout {
    double stroke;   // stroke radius in pixels
    double spacing;  // gap between letters in pixels
};

// Must compute the width just as RasteriseLetter does, or letters drift from their places. At
// height 50 with stroke 6 and spacing 10, a 'K' advances 0.72 * 38 + 12 + 10 = 49.36 pixels and an
// 'I' 22.
double LetterAdvance(char letter, int height, const Layout& layout) {
    Strokes strokes;
    double width = LetterStrokes(letter, strokes) * (height - 2 * layout.stroke);
    return width + 2 * layout.stroke + layout.spacing;
}

void RasteriseLetter(Mask& mask, char letter, double left, int top, int height, const Layout& layout) {
    Strokes strokes;
    double inner = height - 2 * layout.stroke;  // stroke centres stay inside the box
    double width = LetterStrokes(letter, strokes) * inner;
    for (int y = top; y < top + height; ++y) {
        // The extra column makes up for the fractions cut off `left` and the right edge.
        for (int x = int(left); x <= int(left + width + 2 * layout.stroke) + 1; ++x) {
            Point p{x + 0.5, y + 0.5};
            for (const Segment& s : strokes) {
                Segment placed{{left + layout.stroke + s.a.x * width, top + layout.stroke + s.a.y * inner},
                               {left + layout.stroke + s.b.x * width, top + layout.stroke + s.b.y * inner}};
                // Measuring the distance to the nearest point gives every stroke round ends and
                // joints of the same thickness.
                if (DistanceToSegment(p, placed) <= layout.stroke) {
                    mask.Set(x, y);
                    break;
                }
            }
        }
    }
}

// Gold chrome: cream to gold on the upper half, a dark brown horizon, then
// brown rising to gold again towards the foot.
std::uint8_t ChromeColour(int y, int top, int height) {
    // At height 40, rows 0 to 19 run from 31 down to 24 and rows 20 to 39 from 146 up to 158.
    int row = y - top;
    int half = height / 2;
    if (row < half) return std::uint8_t(31 - row * 8 / half);
    return std::uint8_t(146 + (row - half) * 13 / (height - half));
}

}  // namespace

void DrawLogo(Canvas& canvas, std::string_view text, int centreX, int top, int height) {
    Layout layout{height * 0.12, height * 0.2};
    // Each advance includes a gap after its letter; starting one gap below zero takes the last one
    // off, so the text centres on its visible width.
    double total = -layout.spacing;
    for (char letter : text) total += LetterAdvance(letter, height, layout);
    double pen = centreX - total / 2;
    Mask mask;
    for (char letter : text) {
        if (letter != ' ') RasteriseLetter(mask, letter, pen, top, height, layout);
        pen += LetterAdvance(letter, height, layout);
    }
    constexpr int kShadowOffset = 3;
    // The shadow goes first, so the outline painted by the next pass covers it where the two meet.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (mask.At(x - kShadowOffset, y - kShadowOffset) && !mask.At(x, y)) canvas.Put(x, y, 11);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (mask.At(x, y)) {
                std::uint8_t colour = ChromeColour(y, top, height);
                if (!mask.At(x, y - 1) || !mask.At(x - 1, y)) colour = 31;  // lit from the top left
                // This test comes second and wins: a pixel open both to the top and to the right
                // turns dark.
                if (!mask.At(x, y + 1) || !mask.At(x + 1, y)) colour = 144;
                canvas.Put(x, y, colour);
            } else if (mask.At(x - 1, y) || mask.At(x + 1, y) || mask.At(x, y - 1) || mask.At(x, y + 1)) {
                canvas.Put(x, y, 0);  // outline
            }
        }
    }
}

}  // namespace picture
