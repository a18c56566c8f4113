/*
 * Refuses every request for a terminal front end: null, with the reason in whyNot.
 */
#include "host/terminal.h"

namespace host {

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const HostOptions&, const ProgramInfo&, std::string& whyNot) {
    whyNot = "the terminal front end is not available in this build; use --headless";
    return nullptr;
}

}  // namespace host
