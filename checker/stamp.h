// The expected sums of the shipped player program and data file, as the
// checker stores them (scrambled). Defined by the source that the build
// generates from the built files (tools/checker_stamp), so only the shipped
// program links it; tests build images with stamps of their own.
#pragma once

#include "checker/program_image.h"

namespace checker {

StoredStamp ShippedStamp();

}  // namespace checker
