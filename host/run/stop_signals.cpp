/*
 * Notes a stop signal in the handler and lets the run poll for it and throw. Handler and object
 * share two process-wide atomics, so two StopSignals objects alive together would overwrite each
 * other's state.
 */
#include "host/run/stop_signals.h"

#include <atomic>

#include "host/run/exit_codes.h"
#include "pc/types.h"

namespace host {

namespace {

// The one place a signal handler can write to.
std::atomic<int>& ReceivedStopSignal() {
    static std::atomic<int> received{0};
    return received;
}

std::atomic<StopSignals::ForcedStop>& ForcedStopHook() {
    static std::atomic<StopSignals::ForcedStop> hook{nullptr};
    return hook;
}

void NoteStopSignal(int number) {
    const StopSignals::ForcedStop hook = ForcedStopHook().load();
    // Without a hook, a repeated signal just replaces the noted number.
    if (hook != nullptr && ReceivedStopSignal().load() != 0) {
        // Asked twice: the run did not come round to ending; end it here.
        hook();
        signal(number, SIG_DFL);
        // The signal is blocked while its own handler runs, so the default action strikes once
        // this returns.
        raise(number);
        return;
    }
    ReceivedStopSignal().store(number);
}

}  // namespace

const char* StopSignalReason(int number) {
    switch (number) {
        case SIGINT: return "interrupted";
        case SIGHUP: return "the terminal was closed";
        case SIGXFSZ: return "the file size limit was reached";
        default: return "terminated";
    }
}

StopSignals::StopSignals(ForcedStop beforeForcedStop) {
    // Both atomics are set before the handler goes in, so no number from an earlier object ends
    // this run.
    ReceivedStopSignal().store(0);
    ForcedStopHook().store(beforeForcedStop);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = NoteStopSignal;
    for (std::size_t i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignalNumbers[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignalNumbers[i], &previous_[i], nullptr);
    ForcedStopHook().store(nullptr);
}

int StopSignals::Received() const { return ReceivedStopSignal().load(); }

void StopSignals::ThrowIfReceived() const {
    // Thrown from ordinary code, since a handler must not throw; SIGINT (2) gives kExitSignalBase
    // + 2.
    if (const int number = Received(); number != 0)
        throw pc::PowerOff{kExitSignalBase + number, StopSignalReason(number)};
}

}  // namespace host
