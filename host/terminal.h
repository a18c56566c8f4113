// The terminal front end: text modes drawn with ncursesw, keys from raw
// terminal input, the terminal restored on every way out.
#pragma once

#include "host/front_end.h"
