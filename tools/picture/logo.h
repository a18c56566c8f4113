// The title logo: stroked capitals rendered at full resolution, filled with
// a gold chrome gradient, outlined and dropped on a shadow.
#pragma once

#include <string_view>

#include "tools/picture/canvas.h"

namespace picture {

// Draws `text` (capitals and blanks) centred on column `centreX`, letters
// `height` pixels tall from row `top`.
void DrawLogo(Canvas& canvas, std::string_view text, int centreX, int top, int height);

}  // namespace picture
