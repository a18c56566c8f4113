/*
 * Keeps the latest SIGINT or SIGTERM number in one process-wide atomic: the handler only stores
 * it, and ThrowIfReceived turns it into an exception in ordinary code.
 */
#include "host/stop_signals.h"

#include <atomic>

#include "pc/types.h"

namespace host {

namespace {

// The one place a signal handler can write to.
std::atomic<int>& ReceivedStopSignal() {
    static std::atomic<int> received{0};
    return received;
}

void NoteStopSignal(int number) { ReceivedStopSignal().store(number); }

constexpr int kStopSignals[2] = {SIGINT, SIGTERM};

}  // namespace

StopSignals::StopSignals() {
    // Cleared before the handlers go in, so a signal noted for an earlier object cannot end this
    // run.
    ReceivedStopSignal().store(0);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = NoteStopSignal;
    for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], &previous_[i], nullptr);
}

int StopSignals::Received() const { return ReceivedStopSignal().load(); }

void StopSignals::ThrowIfReceived() const {
    if (const int number = Received(); number != 0) {
        // SIGINT (2) gives 130, SIGTERM (15) gives 143.
        throw pc::PowerOff{128 + number, number == SIGINT ? "interrupted" : "terminated"};
    }
}

}  // namespace host
