// Where the picture goes in an output (window.h): plain arithmetic, shared
// by the window and the recorder, so it lives in the host library rather
// than with the window in its module.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/frontends/window.h"

namespace host {

namespace {

SDL_Rect FitFourThree(int outputWidth, int outputHeight) {
    SDL_Rect rect{0, 0, outputWidth, outputHeight};
    if (std::int64_t(outputWidth) * 3 > std::int64_t(outputHeight) * 4) {
        rect.w = outputHeight * 4 / 3;
    } else {
        rect.h = outputWidth * 3 / 4;
    }
    rect.x = (outputWidth - rect.w) / 2;
    rect.y = (outputHeight - rect.h) / 2;
    return rect;
}

// How far a picture shown with whole-number factors is from 4:3 (0 = exact).
double AspectError(int pictureWidth, int pictureHeight, int factorX, int factorY) {
    const double aspect = double(pictureWidth * factorX) / double(pictureHeight * factorY);
    return std::abs(std::log(aspect * 3.0 / 4.0));
}

SDL_Rect IntegerRect(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight) {
    // Candidates within a small margin of the best aspect are as good as it;
    // among them the largest wins.
    constexpr double kAspectMargin = 0.05;
    double bestError = 1e9;
    for (int fy = 1; pictureHeight * fy <= outputHeight; ++fy)
        for (int fx = 1; pictureWidth * fx <= outputWidth; ++fx)
            bestError = std::min(bestError, AspectError(pictureWidth, pictureHeight, fx, fy));
    int bestX = 0;
    int bestY = 0;
    std::int64_t bestArea = -1;
    for (int fy = 1; pictureHeight * fy <= outputHeight; ++fy) {
        for (int fx = 1; pictureWidth * fx <= outputWidth; ++fx) {
            if (AspectError(pictureWidth, pictureHeight, fx, fy) > bestError + kAspectMargin) continue;
            const std::int64_t area = std::int64_t(pictureWidth * fx) * (pictureHeight * fy);
            if (area > bestArea) {
                bestArea = area;
                bestX = fx;
                bestY = fy;
            }
        }
    }
    if (bestArea < 0) return FitFourThree(outputWidth, outputHeight);
    SDL_Rect rect{0, 0, pictureWidth * bestX, pictureHeight * bestY};
    rect.x = (outputWidth - rect.w) / 2;
    rect.y = (outputHeight - rect.h) / 2;
    return rect;
}

}  // namespace

SDL_Rect PictureRect(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight, bool integerScale) {
    if (outputWidth <= 0 || outputHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return SDL_Rect{0, 0, 0, 0};
    if (integerScale) return IntegerRect(outputWidth, outputHeight, pictureWidth, pictureHeight);
    return FitFourThree(outputWidth, outputHeight);
}

}  // namespace host
