// What gives the terminal back when the process ends without the front
// end's own Stop: a crash, a second stop signal, or any other signal whose
// default action ends the process (Ctrl+\, SIGUSR1, SIGALRM, ...). A signal
// handler can reach no object, so the little it needs lives here, prepared
// before any handler is installed.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <span>

namespace host {

// The signals that end the process by default and are not stop signals
// (those end the run the orderly way, see StopSignals): the crashes, SIGQUIT,
// the user and timer signals, the real-time signals, ...
std::span<const int> FatalSignals();

class TerminalRescue {
public:
    // Saves the terminal's modes now; `reset` is what leaves the full-screen
    // mode (attributes off, cursor on, keypad off, alternate screen off).
    static void Prepare(const termios& modes);
    static void SetResetSequence(const char* bytes, std::size_t length);
    // From now on, a fatal signal restores the terminal first.
    static void Arm();
    static void Disarm();
    // Writes the reset sequence and the modes once (safe in a signal handler).
    static void RestoreNow();
    // The saved modes back (the orderly way out, after ncurses' own end).
    static void RestoreModes();

    // Installs the restoring handler on every fatal signal that has its
    // default action now (a handler someone else installed stays theirs).
    void InstallHandlers();
    void RemoveHandlers();
    ~TerminalRescue() { RemoveHandlers(); }

private:
    static constexpr std::size_t kMaxSignals = 64;
    struct Installed {
        int number;
        struct sigaction previous;
    };
    Installed installed_[kMaxSignals] = {};
    std::size_t count_ = 0;
};

}  // namespace host
