/*
 * Hands the program a HeadlessFrontEnd; the host options play no part.
 */
#include "host/frontends/headless.h"

namespace host {

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const HostOptions&) { return std::make_unique<HeadlessFrontEnd>(); }

}  // namespace host
