// The host options shared by both programs. Options may stand anywhere on
// the command line; every other argument is one run of the program with that
// argument as its DOS command tail, run one after another like a DOS batch
// loop (`--` makes the rest arguments even when they start with '-').
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/output/sound_file.h"
#include "pc/machine.h"

namespace host {

enum class FrontEndKind { Default, Window, Terminal, Headless };

struct CaptureRequest {
    pc::Tick time = 0;
    std::filesystem::path file;  // .png or .txt
};

// One run of the program: its DOS command tail and, when the argument named a
// file outside the current directory, the drive C: that reaches it.
struct RunItem {
    std::string argument;     // as typed, for messages ("" for none)
    std::string commandTail;  // as DOS builds it: empty, or a blank and the text
    std::optional<std::filesystem::path> dosDirectory;
    // This run's --render file, when --render names a folder or a name with
    // %n (one file per module).
    std::optional<std::filesystem::path> render;
};

inline constexpr int kDefaultRenderRate = 48000;

struct HostOptions {
    FrontEndKind frontEnd = FrontEndKind::Default;
    std::optional<pc::Tick> until;                // --until SECONDS
    std::string keys;                             // --keys SCRIPT (parsed by key_script)
    std::vector<CaptureRequest> captures;         // --capture T:FILE
    std::optional<std::filesystem::path> wav;     // --wav FILE
    std::optional<std::filesystem::path> render;  // --render FILE (.wav .flac .ogg, or -)
    std::optional<SoundFormat> renderFormat;      // --format, or the name's; set with `render`
    bool info = false;                            // --info: what each module holds, nothing played
    bool json = false;                            // --json: --info as JSON
    std::optional<std::filesystem::path> record;  // --record FILE (.mp4, .webm, .mkv)
    int recordWidth = 1440;                       // --record-size WxH
    int recordHeight = 1080;
    int rate = kDefaultRenderRate;  // --rate HZ
    bool quiet = false;             // --quiet
    int volumePercent = 100;        // --volume PERCENT (window and terminal sound)
    pc::MachineConfig machine;      // --sb, --lpt, --adapter, --dir
    bool dirGiven = false;          // --dir named drive C:
    // Set by the program's prepare: a line for standard error when the run
    // has ended (where the player keeps its guest book).
    std::string exitNote;
    // window
    int scale = 3;              // --scale N
    bool integerScale = false;  // --integer-scale
    int latencyMs = 60;         // --latency MS
    std::string audioDevice;    // --audio-device NAME
    // terminal
    bool ascii = false;                     // --ascii
    std::string terminalGraphics = "auto";  // --terminal-graphics auto|kitty|sixel|symbols|none
    int terminalFps = 30;                   // --terminal-fps N: most pictures a second in the terminal
    // player extras (accepted by every program, used by the player)
    std::optional<std::filesystem::path> traceRows;  // --trace-rows FILE
    bool once = false;                               // --once
    int loops = 0;                                   // --loop N (0: not asked)
    bool repeat = false;                             // --repeat: the list again from its start
    bool shuffle = false;                            // --shuffle: the list in a random order
    std::optional<pc::Tick> start;                   // --start SECONDS: of the song, the run unseen and unheard before
    bool force = false;                              // --force: outputs may replace files of another kind
    // Every run, in order; never empty (no argument is one run with an empty
    // tail). The run loop sets `commandTail` and `machine.dosDirectory` from
    // the item being run; the parser leaves them at the first one's.
    std::vector<RunItem> playlist;
    // Drive C: of a run whose item does not move it (the first item's may
    // have moved `machine.dosDirectory`).
    std::filesystem::path listDirectory;
    std::string commandTail;
};

struct ProgramInfo;

// Parses argv. On --help / --version / a usage error it prints what it must
// and returns the exit code in `exitCode` (0 or 2) with no options. Output
// files are checked here, before anything runs: a folder that does not
// exist is a usage error.
struct ParseResult {
    std::optional<HostOptions> options;
    int exitCode = 0;
};
ParseResult ParseCommandLine(const ProgramInfo& program, int argc, char** argv);

// The DOS command tail as DOS builds it: empty for no arguments, else a
// blank followed by the arguments joined by blanks.
std::string BuildCommandTail(const std::vector<std::string>& arguments);

// The --help text.
std::string HelpText(const ProgramInfo& program);

}  // namespace host
