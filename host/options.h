// The host options shared by both programs. Host options come first on the
// command line; `--` ends them; everything after the host options becomes the
// DOS command tail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

enum class FrontEndKind { Default, Window, Terminal, Headless };

struct CaptureRequest {
    pc::Tick time = 0;
    std::filesystem::path file;  // .png or .txt
};

struct HostOptions {
    FrontEndKind frontEnd = FrontEndKind::Default;
    std::optional<pc::Tick> until;        // --until SECONDS
    std::string keys;                     // --keys SCRIPT (parsed by key_script)
    std::vector<CaptureRequest> captures;  // --capture T:FILE
    std::optional<std::filesystem::path> wav;  // --wav FILE
    pc::MachineConfig machine;            // --sb, --lpt, --adapter, --dir
    bool dirGiven = false;                // --dir named drive C:
    // window
    int scale = 3;                        // --scale N
    bool integerScale = false;            // --integer-scale
    int latencyMs = 60;                   // --latency MS
    std::string audioDevice;              // --audio-device NAME
    // terminal
    bool ascii = false;                   // --ascii
    // player extras (accepted by every program, used by the player)
    std::optional<std::filesystem::path> traceRows;  // --trace-rows FILE
    bool once = false;                    // --once
    bool force = false;                   // --force: outputs may replace files of another kind
    // The DOS command tail as DOS builds it: empty, or a blank followed by
    // the arguments joined by blanks.
    std::string commandTail;
};

struct ProgramInfo;

// Parses argv. On --help / --version / a usage error it prints what it must
// and returns the exit code in `exitCode` (0 or 2) with no options.
struct ParseResult {
    std::optional<HostOptions> options;
    int exitCode = 0;
};
ParseResult ParseCommandLine(const ProgramInfo& program, int argc, char** argv);

// The DOS command tail as DOS builds it: empty for no arguments, else a
// blank followed by the arguments joined by blanks.
std::string BuildCommandTail(const std::vector<std::string>& arguments);

}  // namespace host
