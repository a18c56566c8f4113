/*
 * Creates no window: the caller gets null, and whyNot names the options that remain.
 */
#include "host/window.h"

namespace host {

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const HostOptions&, const ProgramInfo&, std::string& whyNot) {
    whyNot = "the window is not available in this build; use --headless or --terminal";
    return nullptr;
}

}  // namespace host
