// Stop signals of the host, turned into the end of a run.
#pragma once

#include <csignal>

namespace host {

// SIGINT and SIGTERM while a front end runs: the handler only notes the
// signal (all a handler may do), the next frame ends the run with 128 + its
// number, as a shell reports a program a signal ended. The previous handlers
// come back when the object goes.
class StopSignals {
public:
    // With `beforeForcedStop`, a second signal before the run has ended ends
    // the process at once: the function runs (it must be safe in a signal
    // handler), then the signal's default action. Without, it is noted again.
    using ForcedStop = void (*)();
    explicit StopSignals(ForcedStop beforeForcedStop = nullptr);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int Received() const;
    // Ends the run (throws pc::PowerOff) when a signal was noted.
    void ThrowIfReceived() const;

private:
    struct sigaction previous_[2];
};

}  // namespace host
