// The SDL2 window front end: the VGA picture at 4:3, keys as scan codes, and
// sound through SDL audio that paces the machine.
#pragma once

#include "host/front_end.h"
