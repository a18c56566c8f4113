// A front end connects the running machine to a person (window, terminal) or
// to nothing (headless). The runner drives it; it never touches the program.
#pragma once

#include <memory>
#include <string>

#include "host/options.h"
#include "host/program.h"
#include "pc/machine.h"

namespace host {

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // The machine exists and has powered on; the program has not started.
    virtual void Start(pc::Machine& machine) = 0;
    // The start of every vertical retrace (70 times a virtual second): show
    // the picture, take host input (queue scan codes on machine.keyboard),
    // pace the machine. May throw pc::PowerOff to end the run.
    virtual void Frame(pc::Machine& machine) = 0;
    // The run is over (any reason); give the host back what was taken.
    // Must not throw; called before the last screen is printed.
    virtual void Stop(pc::Machine& machine) = 0;
    // Sound output of this front end, or nullptr.
    virtual pc::AudioSink* Audio() { return nullptr; }
};

// Factories. The window and terminal ones return nullptr and say why in
// `whyNot` when no display / no terminal can be had.
std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const HostOptions& options);
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const HostOptions& options, const ProgramInfo& program,
                                             std::string& whyNot);
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const HostOptions& options, const ProgramInfo& program,
                                               std::string& whyNot);

}  // namespace host
