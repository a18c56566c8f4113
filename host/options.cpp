// The host command line, parsed with CLI11. Host options come first; the
// first argument that is not one (or everything after "--") starts the DOS
// command tail.
#include "host/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iostream>

#include "host/key_script.h"
#include "host/program.h"

namespace host {
namespace {

// Both ends are allowed. ApplyMachineOptions also wants the low four bits zero, which leaves eight
// bases.
constexpr std::uint16_t kLowestSoundBlaster = 0x210;
constexpr std::uint16_t kHighestSoundBlaster = 0x280;
// The error message in ApplyMachineOptions spells this number out, so change the two together.
constexpr std::size_t kMaxLptPorts = 4;

std::string Lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// "220", "220h", "0x220": a hexadecimal port number.
std::optional<std::uint16_t> ParseHexPort(std::string text) {
    text = Lower(text);
    // std::from_chars takes no 0x prefix, so it has to go first. A bare "0x" is left as it is and
    // fails below, where the parse stops at the x.
    if (text.size() > 2 && text.compare(0, 2, "0x") == 0) text.erase(0, 2);
    if (!text.empty() && text.back() == 'h') text.pop_back();
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be consumed and the value must be 1 to FFFFh: "378" gives 378h, while
    // "22g", "0" and "10000" give nothing.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 0xFFFF) {
        return std::nullopt;
    }
    return std::uint16_t(value);
}

struct RawOptions {
    bool headless = false, window = false, terminal = false;
    // An empty string stands for an option that was not given; BuildOptions and
    // ApplyMachineOptions then leave the default of the target alone.
    std::string until, keys, wav, sb, lpt, adapter, dir, traceRows, audioDevice;
    std::vector<std::string> captures;
    int scale = 3;
    int latency = 60;
    bool integerScale = false, ascii = false, once = false, force = false;
};

// CLI11 keeps references to the fields of raw and writes them during parse, so raw must outlive
// the parsing.
void AddOptions(CLI::App& app, RawOptions& raw) {
    auto* headless = app.add_flag("--headless", raw.headless, "No window, no sound device, no pacing: as fast as it goes");
    auto* window = app.add_flag("--window", raw.window, "Show the machine in a window with sound");
    auto* terminal = app.add_flag("--terminal", raw.terminal, "Show text modes in this terminal");
    // An exclusion works in both directions, so these two lines cover all three pairs and at most
    // one front end can be chosen.
    headless->excludes(window)->excludes(terminal);
    window->excludes(terminal);
    app.add_option("--until", raw.until, "Stop the run after SECONDS of virtual time (exit code 124)")
        ->type_name("SECONDS");
    app.add_option("--keys", raw.keys, "Scripted keys: T:KEY or T:\"TEXT\" items, comma-separated")
        ->type_name("SCRIPT");
    // Each --capture takes exactly one value, and repeated ones are all kept. Without
    // allow_extra_args(false) the vector would go on taking words: in "--capture 2:a.png song.mod"
    // it would swallow the program's argument.
    app.add_option("--capture", raw.captures, "At virtual second T write FILE (.png picture, .txt text screen)")
        ->type_name("T:FILE")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--wav", raw.wav, "Record the sound as an 8-bit mono WAV file")->type_name("FILE");
    app.add_option("--sb", raw.sb, "Sound Blaster base port (hex, 210-280) or none; default 220")
        ->type_name("BASE|none");
    app.add_option("--lpt", raw.lpt, "Printer port bases (hex, comma-separated) or none; default 378")
        ->type_name("BASES|none");
    app.add_option("--adapter", raw.adapter, "Display adapter: vga or mono")->type_name("vga|mono");
    app.add_option("--dir", raw.dir, "The DOS current directory (drive C:); default the current directory")
        ->type_name("DIR");
    // The range is checked while parsing, so a value outside it ends as a ParseError with exit
    // code 2 and never reaches BuildOptions.
    app.add_option("--scale", raw.scale, "Window: starting size as a multiple of the picture")
        ->type_name("N")
        ->check(CLI::Range(1, 16));
    app.add_flag("--integer-scale", raw.integerScale, "Window: scale by whole multiples only");
    app.add_option("--latency", raw.latency, "Window: sound latency in milliseconds")
        ->type_name("MS")
        ->check(CLI::Range(10, 1000));
    app.add_option("--audio-device", raw.audioDevice, "Window: the sound device to use")->type_name("NAME");
    app.add_flag("--ascii", raw.ascii, "Terminal: ASCII stand-ins for the code page 437 pictures");
    app.add_option("--trace-rows", raw.traceRows, "Player: write order, row and speed of every row to FILE")
        ->type_name("FILE");
    app.add_flag("--once", raw.once, "Player: press Esc when the song has played once through");
    app.add_flag("--force", raw.force, "Let an output replace an existing file that is not of its kind");
}

// A usage error: the message, the hint, exit code 2.
struct UsageError {
    // ParseCommandLine puts the program's name before it and the line end and hint after it, so
    // the text carries none of these.
    std::string message;
};

CaptureRequest ParseCapture(const std::string& text) {
    // The first colon splits, so the file name may hold more of them. "2.5:shot.png" gives the
    // time 2.5 s and the file shot.png; an empty file name is refused.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) {
        throw UsageError{"--capture wants T:FILE, got '" + text + "'"};
    }
    CaptureRequest request;
    if (!ParseSeconds(std::string_view(text).substr(0, colon), request.time)) {
        throw UsageError{"--capture '" + text + "': '" + text.substr(0, colon) + "' is not a time in seconds"};
    }
    request.file = text.substr(colon + 1);
    // Compared in lower case, so .PNG passes too; the file name itself keeps its case.
    const std::string extension = Lower(request.file.extension().string());
    if (extension != ".png" && extension != ".txt") {
        throw UsageError{"--capture '" + text + "': the file must end in .png or .txt"};
    }
    return request;
}

// Changes only what was given on the command line. It may throw after some fields are already set,
// which does no harm as BuildOptions then returns nothing.
void ApplyMachineOptions(const RawOptions& raw, pc::MachineConfig& config) {
    if (!raw.sb.empty()) {
        if (Lower(raw.sb) == "none") {
            config.soundBlasterBase.reset();
        } else {
            const auto base = ParseHexPort(raw.sb);
            // 225h fails on its low four bits and 290h on the upper bound.
            if (!base || *base < kLowestSoundBlaster || *base > kHighestSoundBlaster || (*base & 0x0F) != 0) {
                throw UsageError{"--sb '" + raw.sb + "': a Sound Blaster base is 210h, 220h, ... 280h, or none"};
            }
            config.soundBlasterBase = *base;
        }
    }
    if (!raw.lpt.empty()) {
        // The ports given replace the default list instead of adding to it, and "none" leaves it
        // empty.
        config.lptBases.clear();
        if (Lower(raw.lpt) != "none") {
            std::string item;
            std::vector<std::string> items;
            // The added comma makes the last item end like the others. "378,278" gives two items;
            // "378," gives an empty second one, which ParseHexPort refuses.
            for (const char c : raw.lpt + ",") {
                if (c == ',') {
                    items.push_back(item);
                    item.clear();
                } else {
                    item.push_back(c);
                }
            }
            for (const std::string& text : items) {
                const auto base = ParseHexPort(text);
                if (!base) throw UsageError{"--lpt '" + raw.lpt + "': '" + text + "' is not a hexadecimal port"};
                config.lptBases.push_back(*base);
            }
            if (config.lptBases.size() > kMaxLptPorts) {
                throw UsageError{"--lpt '" + raw.lpt + "': a PC has at most 4 printer ports"};
            }
        }
    }
    if (!raw.adapter.empty()) {
        const std::string adapter = Lower(raw.adapter);
        if (adapter == "vga") {
            config.adapter = pc::Adapter::Vga;
        } else if (adapter == "mono") {
            config.adapter = pc::Adapter::Mono;
        } else {
            throw UsageError{"--adapter '" + raw.adapter + "': vga or mono"};
        }
    }
    if (!raw.dir.empty()) {
        std::error_code error;
        // With the error code a failed lookup does not throw; it counts as no directory and gets
        // the same message.
        if (!std::filesystem::is_directory(raw.dir, error)) {
            throw UsageError{"--dir '" + raw.dir + "': no such directory"};
        }
        // Made absolute so that the drive does not depend on the host's current directory later
        // on.
        config.dosDirectory = std::filesystem::absolute(raw.dir, error);
    }
}

// DOS sees only its own drive C:. A single argument naming a host file
// outside the current directory (an absolute path, or one through "..") would
// be unreachable there, so the drive is put on that file's directory and the
// program gets the bare name, as a user who typed `cd` first would have it.
void ReachOutsideFile(std::vector<std::string>& tail, pc::MachineConfig& config) {
    // With several arguments there is no telling which one should decide the drive, so they stay
    // as typed.
    if (tail.size() != 1) return;
    const std::filesystem::path path(tail.front());
    const std::string text = path.generic_string();
    // Searching back from position 0 can match only at the very start, so this asks whether the
    // text begins with "../". A path such as sub/../song.mod is left alone.
    if (!path.is_absolute() && text.rfind("../", 0) != 0) return;
    std::error_code error;
    // If no such file exists, the argument goes to the program unchanged.
    if (!std::filesystem::is_regular_file(path, error)) return;
    // For /music/new/song.mod the drive becomes /music/new and the program gets song.mod.
    config.dosDirectory = std::filesystem::absolute(path, error).parent_path();
    tail.front() = path.filename().string();
}

// Checks and converts everything before the run; the first bad value throws UsageError, so a
// caller never sees half-filled options.
HostOptions BuildOptions(const RawOptions& raw, const std::vector<std::string>& rest) {
    HostOptions options;
    // With none of the three flags the default front end of HostOptions stays.
    if (raw.headless) options.frontEnd = FrontEndKind::Headless;
    if (raw.window) options.frontEnd = FrontEndKind::Window;
    if (raw.terminal) options.frontEnd = FrontEndKind::Terminal;
    if (!raw.until.empty()) {
        pc::Tick until = 0;
        if (!ParseSeconds(raw.until, until)) throw UsageError{"--until '" + raw.until + "' is not a time in seconds"};
        options.until = until;
    }
    // Parsed here only to check it: the result is dropped and the text itself is stored. A bad
    // script is thus reported as a usage error before any machine runs.
    try {
        (void)ParseKeyScript(raw.keys);
    } catch (const KeyScriptError& error) {
        throw UsageError{std::string("--keys: ") + error.what()};
    }
    options.keys = raw.keys;
    for (const std::string& capture : raw.captures) options.captures.push_back(ParseCapture(capture));
    if (!raw.wav.empty()) options.wav = raw.wav;
    ApplyMachineOptions(raw, options.machine);
    // Copied without a test, because RawOptions already holds the defaults: scale 3, latency 60
    // ms.
    options.scale = raw.scale;
    options.integerScale = raw.integerScale;
    options.latencyMs = raw.latency;
    options.audioDevice = raw.audioDevice;
    options.ascii = raw.ascii;
    if (!raw.traceRows.empty()) options.traceRows = raw.traceRows;
    options.once = raw.once;
    options.force = raw.force;

    std::vector<std::string> tail = rest;
    // Only a leading "--" is the host's and is removed; a later one belongs to the program.
    if (!tail.empty() && tail.front() == "--") {
        tail.erase(tail.begin());
    } else if (!tail.empty() && tail.front().size() > 1 && tail.front()[0] == '-') {
        throw UsageError{"unknown option '" + tail.front() + "' (put '--' before arguments for the program)"};
    }
    options.dirGiven = !raw.dir.empty();
    // A --dir given by the user wins over the file's directory. This has to come before the tail
    // is built, as it may shorten the argument to its bare name.
    if (raw.dir.empty()) ReachOutsideFile(tail, options.machine);
    options.commandTail = BuildCommandTail(tail);
    return options;
}

}  // namespace

// Every argument gets a blank before it, so "a" and "b" give " a b" and no arguments give an empty
// tail. Nothing is quoted: a blank inside an argument looks to the program like one between two.
std::string BuildCommandTail(const std::vector<std::string>& arguments) {
    std::string tail;
    for (const std::string& argument : arguments) {
        tail.push_back(' ');
        tail += argument;
    }
    return tail;
}

// Sets the exit code only when the command line itself ends the run: 0 after help or version, 2
// after an error. The options are assigned only once everything has passed.
ParseResult ParseCommandLine(const ProgramInfo& program, int argc, char** argv) {
    CLI::App app{program.summary, program.name};
    // Parsing stops at the first word CLI11 does not know, and the rest goes to remaining(). In
    // "--scale 2 song.mod --once" the --once is therefore the program's.
    app.prefix_command();
    app.set_version_flag("--version", program.name + " " + program.version);
    app.footer(
        "Everything after the host options (or after --) is the program's DOS command line.\n"
        "Drive C: is the current directory (or --dir); a single argument that names a file\n"
        "elsewhere (/path/song.mod, ../song.mod) puts drive C: on that file's directory.\n"
        "Times are virtual seconds (2, 0.5). Keys: esc enter backspace tab space a-z 0-9 f1-f12\n"
        "up down left right, or one punctuation mark; T:\"TEXT\" types TEXT, 50 ms a key.\n"
        "Exit code: the program's own; 124 at the --until limit; 2 for a usage error or\n"
        "no window/terminal; 3 when the program crashed the machine; 4 when an output\n"
        "could not be written whole. Outputs never replace a file the run reads.");
    RawOptions raw;
    AddOptions(app, raw);
    ParseResult result;
    try {
        app.parse(argc, argv);
        result.options = BuildOptions(raw, app.remaining());
    } catch (const CLI::CallForHelp&) {
        // Help and version arrive as exceptions derived from ParseError, so their handlers must
        // stand before the one for ParseError, or they would end as errors with code 2.
        std::cout << program.manual << app.help() << program.manualEnd;
        result.exitCode = 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << program.name << " " << program.version << "\n";
        result.exitCode = 0;
    } catch (const CLI::ParseError& error) {
        // Any parse error gives the fixed code 2, the same as UsageError below, instead of the
        // separate codes CLI11 has for each kind.
        std::cerr << program.name << ": " << error.what() << "\n"
                  << "Run with --help for more information.\n";
        result.exitCode = 2;
    } catch (const UsageError& error) {
        std::cerr << program.name << ": " << error.message << "\n"
                  << "Run with --help for more information.\n";
        result.exitCode = 2;
    }
    return result;
}

}  // namespace host
