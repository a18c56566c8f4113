// A generic channel from the host to a program's debug observers. Not part
// of a real PC: the machine only carries the observer from the host that
// attaches it to the program that looks for it; what it observes is a
// matter between those two (the program asks for the interface it reports
// to with dynamic_cast). Observing costs no virtual time and changes
// nothing the program sees.
#pragma once

#include <cstdint>

#include "pc/types.h"

namespace pc {

class DebugObserver {
public:
    virtual ~DebugObserver() = default;
};

// An observer the machine itself reports to: every port access of the
// program, in the order they happen, with the time of each. While one is
// attached the machine takes its general path for every access (no port is
// run inline, no string of accesses goes as one block, the timer interrupt
// is dispatched through the event queue).
class PortObserver : public DebugObserver {
public:
    virtual void PortIn(Tick time, std::uint16_t port, std::uint8_t value) = 0;
    virtual void PortOut(Tick time, std::uint16_t port, std::uint8_t value) = 0;
};

}  // namespace pc
