// The exit codes a run of either program ends with, besides the program's
// own (DOS function 4Ch, or 0 when its entry returns). The README, the man
// pages and --help list the same codes.
#pragma once

namespace host {

enum ExitCode : int {
    kExitNormal = 0,
    // The player's own code when a module or a data file cannot be loaded;
    // the checker's when a file does not match.
    kExitNotLoaded = 1,
    kExitUsage = 2,        // a usage error, or no window and no terminal
    kExitFault = 3,        // the program crashed the machine, or the host failed in the run
    kExitOutput = 4,       // the run went well but an output could not be written whole
    kExitTimeLimit = 124,  // --until ended the run
    kExitSignalBase = 128  // plus the number of the signal that stopped the run
};

}  // namespace host
