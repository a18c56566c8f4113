// Checks that the picture keeps the regions the player animates: solid flash
// boxes, the exact band gradient, and the animated colours nowhere else.
#pragma once

#include <string>

#include "tools/picture/canvas.h"

namespace picture {

// Empty when the picture is sound, else a description of the first fault.
std::string CheckPictureContract(const Pixels& pixels);

}  // namespace picture
