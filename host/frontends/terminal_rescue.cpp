/*
 * Puts the terminal back from inside a signal handler. Prepare and SetResetSequence fill one
 * process-wide record, Arm makes it count, and the handler then writes the sequence and the modes
 * before the signal ends the process. The record has to be complete before Arm, since the handler
 * reads it without a lock.
 */
#include "host/frontends/terminal_rescue.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "host/run/stop_signals.h"

namespace host {

namespace {

struct Rescue {
    // Exchanged to false by RestoreNow, so that only one caller restores, even if a second signal
    // arrives meanwhile.
    std::atomic<bool> armed{false};
    termios savedModes{};
    char resetSequence[256] = {};
    std::size_t resetLength = 0;
};

Rescue& TheRescue() {
    static Rescue rescue;
    return rescue;
}

void OnFatalSignal(int number) {
    TerminalRescue::RestoreNow();
    // The signal is blocked while its own handler runs, so the raised one waits until the return
    // and then takes the default action: the parent sees the true cause of death.
    signal(number, SIG_DFL);
    raise(number);
}

bool IsStopSignal(int number) {
    for (int stop : kStopSignalNumbers)
        if (stop == number) return true;
    return false;
}

}  // namespace

std::span<const int> FatalSignals() {
    static const std::vector<int> signals = [] {
        std::vector<int> list = {
            SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
            SIGUSR2,   SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,  SIGXCPU,
#ifdef SIGSTKFLT
            SIGSTKFLT,
#endif
#ifdef SIGPWR
            SIGPWR,
#endif
        };
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) list.push_back(number);
        std::erase_if(list, IsStopSignal);
        return list;
    }();
    return signals;
}

void TerminalRescue::Prepare(const termios& modes) {
    TheRescue().savedModes = modes;
    TheRescue().resetLength = 0;
}

void TerminalRescue::SetResetSequence(const char* bytes, std::size_t length) {
    Rescue& rescue = TheRescue();
    // A sequence that does not fit is dropped whole, since half an escape sequence could garble
    // the terminal; the modes are still restored.
    if (length >= sizeof rescue.resetSequence) length = 0;
    std::memcpy(rescue.resetSequence, bytes, length);
    rescue.resetLength = length;
}

void TerminalRescue::Arm() { TheRescue().armed.store(true); }
void TerminalRescue::Disarm() { TheRescue().armed.store(false); }

void TerminalRescue::RestoreNow() {
    Rescue& rescue = TheRescue();
    if (!rescue.armed.exchange(false)) return;
    if (rescue.resetLength > 0) {
        // Only write and tcsetattr are called here, both allowed in a signal handler.
        [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, rescue.resetSequence, rescue.resetLength);
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &rescue.savedModes);
}

void TerminalRescue::RestoreModes() { tcsetattr(STDIN_FILENO, TCSAFLUSH, &TheRescue().savedModes); }

void TerminalRescue::InstallHandlers() {
    RemoveHandlers();
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnFatalSignal;
    for (int number : FatalSignals()) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        // `previous` is filled by the same call that installs the handler, and an entry counts
        // only once that call succeeded.
        if (count_ == kMaxSignals || sigaction(number, &action, &installed_[count_].previous) != 0) continue;
        installed_[count_++].number = number;
    }
}

void TerminalRescue::RemoveHandlers() {
    for (std::size_t i = 0; i < count_; ++i) sigaction(installed_[i].number, &installed_[i].previous, nullptr);
    count_ = 0;
}

}  // namespace host
