// Stop signals of the host, turned into the end of a run.
#pragma once

#include <csignal>
#include <cstddef>
#include <iterator>

namespace host {

// The signals that end a run the orderly way, so the WAV, the captures and
// the last screen are still written: Ctrl+C, kill, the terminal closing,
// and the file size limit (`ulimit -f`) being reached.
inline constexpr int kStopSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
inline constexpr std::size_t kStopSignalCount = std::size(kStopSignalNumbers);

// How a run ended by `number` is reported: "interrupted", "terminated", ...
const char* StopSignalReason(int number);

// The stop signals while a front end runs: the handler only notes the signal
// (all a handler may do), the next frame ends the run with 128 + its number,
// as a shell reports a program a signal ended. The previous handlers come
// back when the object goes.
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
    struct sigaction previous_[kStopSignalCount];
};

}  // namespace host
