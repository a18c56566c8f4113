// A generic channel from the host to a program's debug observers. Not part
// of a real PC: the machine only carries the observer from the host that
// attaches it to the program that looks for it; what it observes is a
// matter between those two (the program asks for the interface it reports
// to with dynamic_cast). Observing costs no virtual time and changes
// nothing the program sees.
#pragma once

namespace pc {

class DebugObserver {
public:
    virtual ~DebugObserver() = default;
};

}  // namespace pc
