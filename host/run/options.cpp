// The host command line, parsed with CLI11: options anywhere, each other
// argument one run of the program.
#include "host/run/options.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iostream>

#include "host/run/key_script.h"
#include "host/run/program.h"
#include "host/output/recording.h"
#include "host/output/sound_file.h"

namespace host {
namespace {

// Sound Blaster bases run from 210h to 280h in steps of 10h; ApplyMachineOptions checks the step
// separately, by the low four bits.
constexpr std::uint16_t kLowestSoundBlaster = 0x210;
constexpr std::uint16_t kHighestSoundBlaster = 0x280;
constexpr std::size_t kMaxLptPorts = 4;

// The parameter is an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold in names outside ASCII.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// "220", "220h", "0x220": a hexadecimal port number.
std::optional<std::uint16_t> ParseHexPort(std::string text) {
    text = Lower(text);
    // The prefix goes only when something follows it. "0x" alone keeps its x, at which from_chars
    // stops, so it is refused below.
    if (text.size() > 2 && text.compare(0, 2, "0x") == 0) text.erase(0, 2);
    if (!text.empty() && text.back() == 'h') text.pop_back();
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The range is checked on the wider type, before narrowing: 10220h would otherwise turn into
    // 220h without a word.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 0xFFFF) {
        return std::nullopt;
    }
    return std::uint16_t(value);
}

// The values as CLI11 leaves them, before any check. An empty string means that the option was not
// given; numbers start at their defaults. Where that cannot tell a given value from none, the two
// Given flags do, and ParseCommandLine fills them in after the parse.
struct RawOptions {
    bool headless = false, window = false, terminal = false;
    std::string until, start, keys, wav, render, format, record, recordSize, sb, lpt, adapter, dir, traceRows,
        audioDevice, tail;
    std::vector<std::string> captures, modules;
    int scale = 3;
    int latency = 60;
    int loops = 0;
    int rate = kDefaultRenderRate;
    int volume = 100;
    int terminalFps = 30;
    std::string terminalGraphics = "auto";
    bool integerScale = false, ascii = false, once = false, quiet = false, force = false;
    bool repeat = false, shuffle = false, info = false, json = false;
    bool tailGiven = false, loopGiven = false;
};

// The help text is written out in HelpText; CLI11 only parses.
void AddOptions(CLI::App& app, RawOptions& raw) {
    auto* headless = app.add_flag("--headless", raw.headless);
    auto* window = app.add_flag("--window", raw.window);
    auto* terminal = app.add_flag("--terminal", raw.terminal);
    // CLI11 makes an exclusion hold both ways, so these two statements cover all three pairs of
    // front ends.
    headless->excludes(window)->excludes(terminal);
    window->excludes(terminal);
    app.add_option("--until", raw.until);
    app.add_option("--keys", raw.keys);
    // A vector option would by default go on taking words, so "--capture 5:a.png song.mod" would
    // swallow the module. It takes one value each time it is given, and the values of all its uses
    // are kept.
    app.add_option("--capture", raw.captures)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--wav", raw.wav);
    app.add_option("--render", raw.render);
    app.add_option("--format", raw.format);
    app.add_flag("--info", raw.info);
    app.add_flag("--json", raw.json);
    app.add_option("--record", raw.record);
    app.add_option("--record-size", raw.recordSize);
    app.add_option("--rate", raw.rate);
    app.add_flag("--quiet", raw.quiet);
    app.add_option("--sb", raw.sb);
    app.add_option("--lpt", raw.lpt);
    app.add_option("--adapter", raw.adapter);
    app.add_option("--dir", raw.dir);
    app.add_option("--scale", raw.scale);
    app.add_flag("--integer-scale", raw.integerScale);
    app.add_option("--latency", raw.latency);
    app.add_option("--audio-device", raw.audioDevice);
    app.add_option("--volume", raw.volume);
    app.add_flag("--ascii", raw.ascii);
    app.add_option("--terminal-graphics", raw.terminalGraphics);
    app.add_option("--terminal-fps", raw.terminalFps);
    app.add_option("--trace-rows", raw.traceRows);
    app.add_flag("--once", raw.once);
    app.add_option("--loop", raw.loops);
    app.add_flag("--repeat", raw.repeat);
    app.add_flag("--shuffle", raw.shuffle);
    app.add_option("--start", raw.start);
    app.add_option("--tail", raw.tail);
    app.add_flag("--force", raw.force);
    // The words that belong to no option, in the order typed, which becomes the order of the
    // playlist.
    app.add_option("modules", raw.modules);
}

// A usage error: the message, the hint, exit code 2.
struct UsageError {
    // Starts with the option it is about. ParseCommandLine puts the program's name before it and
    // the hint to --help after it.
    std::string message;
};

CaptureRequest ParseCapture(const std::string& text) {
    // Splits at the first colon, so a file name may hold more of them: "2.5:a:b.png" is a:b.png at
    // 2.5 s. "5:" is refused here for want of a file, ":a.png" below for want of a time.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) {
        throw UsageError{"--capture wants T:FILE, got '" + text + "'"};
    }
    CaptureRequest request;
    if (!ParseSeconds(std::string_view(text).substr(0, colon), request.time)) {
        throw UsageError{"--capture '" + text + "': '" + text.substr(0, colon) + "' is not a time in seconds"};
    }
    request.file = text.substr(colon + 1);
    // Lower-cased for the comparison only: SHOT.PNG is accepted and keeps its spelling.
    const std::string extension = Lower(request.file.extension().string());
    if (extension != ".png" && extension != ".txt") {
        throw UsageError{"--capture '" + text + "': the file must end in .png or .txt"};
    }
    return request;
}

// Touches only the settings whose option was given; the others keep what the configuration came
// with.
void ApplyMachineOptions(const RawOptions& raw, pc::MachineConfig& config) {
    if (!raw.sb.empty()) {
        if (Lower(raw.sb) == "none") {
            config.soundBlasterBase.reset();
        } else {
            const auto base = ParseHexPort(raw.sb);
            // 224h lies in the range but is not a base, as its low digit is not 0; 290h has the
            // right form but is too high.
            if (!base || *base < kLowestSoundBlaster || *base > kHighestSoundBlaster || (*base & 0x0F) != 0) {
                throw UsageError{"--sb '" + raw.sb + "': a Sound Blaster base is 210h, 220h, ... 280h, or none"};
            }
            config.soundBlasterBase = *base;
        }
    }
    if (!raw.lpt.empty()) {
        // A given list replaces the default ports instead of adding to them, and "none" leaves the
        // machine without any.
        config.lptBases.clear();
        if (Lower(raw.lpt) != "none") {
            std::string item;
            std::vector<std::string> items;
            // The comma added at the end closes the last item: "378,278" gives 378 and 278. An
            // empty item, as in "378,,278", is kept and then refused by ParseHexPort.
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
        if (!std::filesystem::is_directory(raw.dir, error)) {
            throw UsageError{"--dir '" + raw.dir + "': no such directory"};
        }
        // Made absolute, so that the drive does not depend on what the current folder is later on.
        config.dosDirectory = std::filesystem::absolute(raw.dir, error);
    }
}

// DOS sees only its own drive C:. An argument naming a host file outside the
// current directory (an absolute path, or one through "..") would be
// unreachable there, so that run's drive is put on the file's directory and
// the program gets the bare name, as a user who typed `cd` first would have it.
// So too for a file reached through a link (its own, or a folder's on the
// way): the drive never follows a link out, so it goes where the file is.
RunItem ItemFor(const std::string& argument, bool mayMoveDrive) {
    RunItem item{argument, BuildCommandTail({argument}), std::nullopt, std::nullopt};
    // False when --dir was given: drive C: is then exactly that folder, and the argument goes to
    // the program as typed. Each early return below likewise hands back the plain item.
    if (!mayMoveDrive) return item;
    // "NAME." is NAME without an extension, as DOS reads it.
    const bool finalStop = argument.size() > 1 && argument.back() == '.' && argument[argument.size() - 2] != '.' &&
                           argument[argument.size() - 2] != '/';
    // The host file is looked up without the final stop. For "song." the file is "song", and the
    // stop is put back in the command tail below, so that DOS still reads it as a name without an
    // extension.
    const std::filesystem::path path(finalStop ? argument.substr(0, argument.size() - 1) : argument);
    std::error_code error;
    // symlink_status looks at the link itself while exists follows it, so both together mean a
    // link that leads nowhere. Without this the argument would pass as an ordinary name that is
    // not found.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)) &&
        !std::filesystem::exists(path, error)) {
        throw UsageError{"'" + path.string() + "' is a link to '" +
                         std::filesystem::read_symlink(path, error).string() + "', which does not exist"};
    }
    // A name that matches no host file is not an error here. It may lack the extension that the
    // program adds, so it is left for the program to deal with.
    if (!std::filesystem::is_regular_file(path, error)) return item;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error) return item;
    const std::string text = path.generic_string();
    const bool outside = path.is_absolute() || text.rfind("../", 0) == 0;
    // The current folder is resolved too, so a link on the way to it does not make every file in
    // it look linked.
    const std::filesystem::path here = std::filesystem::canonical(std::filesystem::current_path(error), error);
    // In /music, "mods/a.mod" should resolve to /music/mods/a.mod. If mods is a link to /data, the
    // real path is /data/a.mod, the two differ and the drive has to move. If the current folder
    // cannot be resolved, the file counts as linked.
    const bool linked = error || (here / path).lexically_normal() != real;
    if (!outside && !linked) return item;
    // For /data/a.mod the drive becomes /data and the command tail " a.mod". The item's argument
    // keeps the path as typed, and render names and messages are made from that.
    item.dosDirectory = real.parent_path();
    item.commandTail = BuildCommandTail({real.filename().string() + (finalStop ? "." : "")});
    return item;
}

// An output file must be creatable: its folder has to exist. Checked before
// the run, so that a typing error costs nothing.
void CheckOutput(const std::string& option, const std::filesystem::path& file) {
    // A single dash is standard output and has no folder to look for.
    if (file == "-") return;
    if (file.filename().empty()) throw UsageError{option + " '" + file.string() + "': names a folder, not a file"};
    const std::filesystem::path folder = file.parent_path();
    std::error_code error;
    // A bare file name has an empty parent, which means the current folder.
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        throw UsageError{option + " '" + file.string() + "': the folder " + folder.string() + " does not exist"};
    }
    if (std::filesystem::is_directory(file, error)) {
        throw UsageError{option + " '" + file.string() + "': is a folder"};
    }
}

// "1440x1080": even sizes from 320x240 to 3840x2880.
void ParseRecordSize(const std::string& text, int& width, int& height) {
    const std::string_view all(text);
    std::size_t x = all.find('x');
    if (x == std::string_view::npos) x = all.find('X');
    // The whole of the text has to be the number, so "1440 x1080" fails at the blank. A minus sign
    // does parse, and the lower limits then catch it.
    auto number = [](std::string_view digits, int& value) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return error == std::errc() && end == digits.data() + digits.size();
    };
    // The order matters: the positions are used only once the x is known to exist, and the sizes
    // are compared only after both have parsed. The sizes must be even in both directions, so
    // 1441x1080 is refused.
    if (x == std::string_view::npos || !number(all.substr(0, x), width) || !number(all.substr(x + 1), height) ||
        width < 320 || height < 240 || width > 3840 || height > 2880 || width % 2 != 0 || height % 2 != 0) {
        throw UsageError{"--record-size '" + text + "': WIDTHxHEIGHT, even, from 320x240 to 3840x2880"};
    }
}

// Both limits are allowed values.
void CheckRange(const char* option, int value, int lowest, int highest) {
    if (value < lowest || value > highest) {
        throw UsageError{std::string(option) + " " + std::to_string(value) + ": from " + std::to_string(lowest) +
                         " to " + std::to_string(highest)};
    }
}

// --format wav|flac|ogg, or the format of a --render name.
std::optional<SoundFormat> FormatNamed(const std::string& format) {
    if (format.empty()) return std::nullopt;
    // Made into a file name, so that --format and --render share one list of endings: "FLAC" is
    // looked up as "x.flac".
    const auto named = SoundFormatOfName("x." + Lower(format));
    if (!named) throw UsageError{"--format '" + format + "': wav, flac or ogg"};
    return named;
}

// A --render that writes one file per module: a folder (an existing one, or
// a name ending in /) or a name with %n.
bool RendersPerModule(const std::string& render) {
    std::error_code error;
    // The name must not be empty, since back() reads its last character; the callers check that
    // first. The dash is left out of the folder test, so it means standard output even where a
    // folder of that name exists.
    return render.find("%n") != std::string::npos || render.back() == '/' ||
           (render != "-" && std::filesystem::is_directory(render, error));
}

// The format of a render: --format, or the one the name asks for; they must
// agree. A folder's files are WAVs unless --format says otherwise.
SoundFormat RenderFormat(const std::string& render, const std::string& format) {
    const std::optional<SoundFormat> asked = FormatNamed(format);
    // A folder's name says nothing of the format, even if it ends in .flac, whereas a name with %n
    // can: "out/%n.flac" asks for FLAC.
    const bool folder = RendersPerModule(render) && render.find("%n") == std::string::npos;
    const std::optional<SoundFormat> named = folder ? std::nullopt : SoundFormatOfName(render);
    // Comes before the comparison of the two formats, so that the dash gets a message of its own.
    if (render == "-" && asked && *asked != SoundFormat::Wav) {
        throw UsageError{"--render - streams a WAV: name a file for --format " + format};
    }
    if (asked && named && *asked != *named) {
        throw UsageError{"--render '" + render + "' and --format '" + format + "' ask for different formats"};
    }
    if (asked) return *asked;
    if (named) return *named;
    // Neither the option nor the name has settled a format by now. A name such as "out/%n" falls
    // back to WAV, and RenderPerModule adds the ending.
    if (folder || render.find("%n") != std::string::npos) return SoundFormat::Wav;
    throw UsageError{"--render '" + render +
                     "': name a .wav, .flac or .ogg file (or use --format), a folder, "
                     "a name with %n, or - for standard output"};
}

const char* ExtensionOf(SoundFormat format) {
    switch (format) {
        case SoundFormat::Flac: return ".flac";
        case SoundFormat::OggVorbis: return ".ogg";
        default: return ".wav";
    }
}

// Each run's own --render file: the folder's file named after the module,
// or the name with %n replaced by it (the format's extension added when the
// name has none). Two modules may not share a file.
void RenderPerModule(const std::string& render, SoundFormat format, HostOptions& options) {
    // %n takes precedence: a name that holds it is filled in and not used as a folder.
    const bool pattern = render.find("%n") != std::string::npos;
    std::error_code error;
    if (!pattern && !std::filesystem::is_directory(render, error)) {
        // A folder named with a final / is made, when its parent exists.
        const std::filesystem::path folder = std::filesystem::path(render).parent_path();
        // The name ends in a slash here, and parent_path has only taken that off: "out/" gives
        // "out". An empty parent of its own means the current folder, which needs no check.
        if (!folder.parent_path().empty() && !std::filesystem::is_directory(folder.parent_path(), error)) {
            throw UsageError{"--render '" + render + "': the folder " + folder.parent_path().string() +
                             " does not exist"};
        }
        // create_directory also returns false when the folder is already there, so only a false
        // together with an error code is a failure.
        if (!std::filesystem::create_directory(folder, error) && error) {
            throw UsageError{"--render '" + render + "': cannot make the folder: " + error.message()};
        }
    }
    // The files given out so far, each with the argument it came from, so that a clash can name
    // both.
    std::vector<std::pair<std::filesystem::path, std::string>> seen;
    for (RunItem& item : options.playlist) {
        // Demo mode has no module: its song is "demo".
        std::string name = item.argument.empty() ? "demo" : std::filesystem::path(item.argument).stem().string();
        if (name.empty()) name = std::filesystem::path(item.argument).filename().string();
        std::filesystem::path file;
        if (pattern) {
            std::string text = render;
            // The search goes on behind the inserted name, so a module whose own name contains %n
            // does not send the loop round for ever. "%n-%n.wav" becomes "a-a.wav" for a.mod.
            for (std::size_t at = text.find("%n"); at != std::string::npos; at = text.find("%n", at + name.size())) {
                text.replace(at, 2, name);
            }
            file = text;
            // The ending is appended, not put in place of another: "out/v1.0-%n" for a.mod becomes
            // "out/v1.0-a.wav" and keeps its stop.
            if (!SoundFormatOfName(file)) file += ExtensionOf(format);
        } else {
            file = std::filesystem::path(render) / (name + ExtensionOf(format));
        }
        for (const auto& [other, argument] : seen) {
            // x/a.mod and y/a.mod would both become a.wav in the folder, and the second run would
            // replace the first one's sound. The same module listed twice is refused for the same
            // reason.
            if (other == file) {
                throw UsageError{"--render: '" + argument + "' and '" + item.argument + "' would both be " +
                                 file.string()};
            }
        }
        seen.emplace_back(file, item.argument);
        // Checked for each module, because %n may stand in the folder part: "%n/out.wav" needs a
        // folder for every module.
        CheckOutput("--render", file);
        item.render = file;
    }
}

// --info reads the modules and plays none: nothing else may be asked of it.
void CheckInfo(const RawOptions& raw, const HostOptions& options) {
    // Tested before the early return, as --json without --info is the one mistake to report when
    // no information was asked for.
    if (raw.json && !raw.info) throw UsageError{"--json goes with --info"};
    if (!raw.info) return;
    if (raw.modules.empty()) throw UsageError{"--info: name the modules to look at"};
    if (options.wav || options.render || options.record || !options.captures.empty() || options.traceRows) {
        throw UsageError{"--info plays nothing: it writes no --wav, --render, --record, --capture or --trace-rows"};
    }
}

HostOptions BuildOptions(const RawOptions& raw) {
    // Everything the command line can get wrong is found here, before a run starts. The first
    // mistake throws, so the caller gets either complete options or none. The single values come
    // first, then the playlist, then the checks that need both.
    HostOptions options;
    // CLI11 has already refused two of these together, so their order does not matter. With none
    // given, the choice stays at its default.
    if (raw.headless) options.frontEnd = FrontEndKind::Headless;
    if (raw.window) options.frontEnd = FrontEndKind::Window;
    if (raw.terminal) options.frontEnd = FrontEndKind::Terminal;
    if (!raw.until.empty()) {
        pc::Tick until = 0;
        if (!ParseSeconds(raw.until, until)) throw UsageError{"--until '" + raw.until + "' is not a time in seconds"};
        options.until = until;
    }
    if (!raw.start.empty()) {
        pc::Tick start = 0;
        if (!ParseSeconds(raw.start, start)) throw UsageError{"--start '" + raw.start + "' is not a time in seconds"};
        options.start = start;
    }
    // Parsed only to find mistakes before the run; the codes are thrown away and the options carry
    // the script as text. An empty script passes.
    try {
        (void)ParseKeyScript(raw.keys);
    } catch (const KeyScriptError& error) {
        throw UsageError{std::string("--keys: ") + error.what()};
    }
    options.keys = raw.keys;
    for (const std::string& capture : raw.captures) options.captures.push_back(ParseCapture(capture));
    if (!raw.wav.empty()) options.wav = raw.wav;
    // Has to stand outside the block below, which is skipped when there is no --render and would
    // let a stray --format through unnoticed.
    if (!raw.format.empty() && raw.render.empty()) throw UsageError{"--format '" + raw.format + "' goes with --render"};
    if (!raw.render.empty()) {
        // Settled once for the whole list: with one file per module, they all share this format.
        options.renderFormat = RenderFormat(raw.render, raw.format);
        // Sound bytes would fill the screen with noise and nothing would hear them.
        if (raw.render == "-" && isatty(STDOUT_FILENO)) {
            throw UsageError{"--render -: standard output is a terminal; pipe it into a program or name a file"};
        }
        options.render = raw.render;
    }
    if (!raw.record.empty()) {
        // Null means that no video format goes with the file's ending.
        if (VideoFormatOf(raw.record) == nullptr) {
            throw UsageError{"--record '" + raw.record + "': the file must end in .mp4, .webm or .mkv"};
        }
        options.record = raw.record;
    }
    // Fills in both sizes in place; without the option they keep their defaults.
    if (!raw.recordSize.empty()) ParseRecordSize(raw.recordSize, options.recordWidth, options.recordHeight);
    CheckRange("--rate", raw.rate, 8000, 192000);
    options.rate = raw.rate;
    options.quiet = raw.quiet;
    ApplyMachineOptions(raw, options.machine);
    CheckRange("--scale", raw.scale, 1, 16);
    options.scale = raw.scale;
    options.integerScale = raw.integerScale;
    CheckRange("--latency", raw.latency, 10, 1000);
    options.latencyMs = raw.latency;
    options.audioDevice = raw.audioDevice;
    CheckRange("--volume", raw.volume, 0, 400);
    options.volumePercent = raw.volume;
    options.ascii = raw.ascii;
    if (raw.terminalGraphics != "auto" && raw.terminalGraphics != "kitty" && raw.terminalGraphics != "sixel" &&
        raw.terminalGraphics != "symbols" && raw.terminalGraphics != "none") {
        throw UsageError{"--terminal-graphics '" + raw.terminalGraphics + "': auto, kitty, sixel, symbols or none"};
    }
    options.terminalGraphics = raw.terminalGraphics;
    CheckRange("--terminal-fps", raw.terminalFps, 1, 240);
    options.terminalFps = raw.terminalFps;
    if (!raw.traceRows.empty()) options.traceRows = raw.traceRows;
    options.once = raw.once;
    options.force = raw.force;
    options.repeat = raw.repeat;
    options.info = raw.info;
    options.json = raw.json;
    options.shuffle = raw.shuffle;
    // The default of 0 lies outside the range, so the count is checked only when it was typed.
    // This way "--loop 0" is an error, while leaving the option out is not.
    if (raw.loopGiven) {
        CheckRange("--loop", raw.loops, 1, 1000);
        options.loops = raw.loops;
    }

    if (raw.tailGiven) {
        // Tested by the flag and not by the text, so an empty --tail counts as given and also
        // rules out modules.
        if (!raw.modules.empty()) throw UsageError{"--tail is the whole command line: name no module besides it"};
        // The text is used as it stands, without the leading blank that BuildCommandTail would
        // add, and the drive is not moved for any path in it.
        options.playlist.push_back(RunItem{raw.tail, raw.tail, std::nullopt, std::nullopt});
    }
    for (const std::string& module : raw.modules) options.playlist.push_back(ItemFor(module, raw.dir.empty()));
    // At least one run has to exist: without arguments the program starts once with a default
    // item. The front() calls at the end rely on this.
    if (options.playlist.empty()) options.playlist.push_back(RunItem{});
    // Kept in a variable because several checks below need it and each call may look at the file
    // system.
    const bool perModule = !raw.render.empty() && RendersPerModule(raw.render);
    // Each of these outputs is one file, which every further run of the list would want for
    // itself. A render per module is exempt, since it gets a name for each.
    if (options.playlist.size() > 1 && (options.wav || (options.render && !perModule) || options.record ||
                                        !options.captures.empty() || options.traceRows)) {
        throw UsageError{
            "--wav, --record, --capture and --trace-rows record one run, and --render names one file: "
            "name one module, or give --render a folder or a name with %n"};
    }
    // Needs the finished playlist, as it writes a file name into each item, and the format, which
    // is set whenever --render was given.
    if (perModule) RenderPerModule(raw.render, *options.renderFormat, options);
    if (perModule && options.repeat) throw UsageError{"--repeat plays for ever: a render plays each module once"};
    CheckInfo(raw, options);
    // A recording's frames and sound keep one clock from the run's start.
    if (options.start && options.record) throw UsageError{"--start and --record: a recording shows the whole run"};
    // These checks come last, once it is certain which outputs there are. Files rendered per
    // module are left out, because RenderPerModule has checked each of them.
    for (const CaptureRequest& capture : options.captures) CheckOutput("--capture", capture.file);
    if (options.wav) CheckOutput("--wav", *options.wav);
    if (options.render && !perModule) CheckOutput("--render", *options.render);
    if (options.record) CheckOutput("--record", *options.record);
    if (options.traceRows) CheckOutput("--trace-rows", *options.traceRows);
    if (options.wav && options.render && *options.wav == *options.render) {
        throw UsageError{"--wav and --render name the same file"};
    }

    options.dirGiven = !raw.dir.empty();
    // Must be taken before the first item's folder replaces the machine's below: it keeps the
    // drive that --dir or the default gave.
    options.listDirectory = options.machine.dosDirectory;
    // The first run's own values are copied to the top level, so the options describe that run as
    // they stand. The later items keep theirs in the playlist.
    options.commandTail = options.playlist.front().commandTail;
    if (options.playlist.front().render) options.render = *options.playlist.front().render;
    if (options.playlist.front().dosDirectory) options.machine.dosDirectory = *options.playlist.front().dosDirectory;
    return options;
}

}  // namespace

// Each argument gets a blank before it, including the first, as DOS hands over a command tail:
// "a.mod" and "b" become " a.mod b". No arguments give an empty tail.
std::string BuildCommandTail(const std::vector<std::string>& arguments) {
    std::string tail;
    for (const std::string& argument : arguments) {
        tail.push_back(' ');
        tail += argument;
    }
    return tail;
}

namespace {

// The grouped option list; `player` adds the player's options and keys.
std::string OptionSections(bool player) {
    // The defaults and ranges in this text are typed by hand. When one changes in RawOptions or in
    // a check of BuildOptions, such as the scale of 1 to 16 with 3 as default, it has to be
    // changed here as well.
    std::string text;
    // Another program says its own defaults (front end, drive C:) in its manual.
    text += player ? "Front ends (default: a window; without a display, this terminal; a render\nruns headless):\n"
                   : "Front ends (the default: see above):\n";
    text += R"(  --window                 the machine in a window, with sound
  --terminal               text modes in this terminal, with sound
  --headless               no window, no sound device, no pacing: as fast as it goes
  --scale N                window: starting size, N times the picture (1-16; 3)
  --integer-scale          window: scale by whole multiples only
  --latency MS             sound latency in milliseconds (10-1000; 60)
  --audio-device NAME      the sound device to use
  --volume PERCENT         sound volume of the window and terminal (0-400; 100)
  --ascii                  terminal: ASCII stand-ins for the code page 437 pictures
  --terminal-graphics HOW  terminal: how graphics modes are drawn: auto (the best the
                           terminal offers), kitty, sixel, symbols (Unicode blocks in
                           colour) or none (a line instead)
  --terminal-fps N         terminal: at most N pictures a second (1-240; 30)

Recording and rendering:
  --render FILE            the sound as FILE: .wav (16-bit), .flac or .ogg (Vorbis),
                           resampled to --rate; - writes a WAV to standard output
                           FILE may be a folder (one file per module, named after
                           it) or a name with %n for the module's name
  --format wav|flac|ogg    the format of --render's files (default: the name's; a
                           folder's are WAVs)
  --rate HZ                sample rate of --render (8000-192000; 48000)
  --wav FILE               the sound bit-exact as the machine made it: 8-bit mono WAV
                           at the timer's rate
  --capture T:FILE         at virtual second T write FILE (.png picture, .txt text
                           screen); may be given more than once
  --record FILE            the show as a video: .mp4 (H.264 + AAC), .webm (VP9 +
                           Opus) or .mkv (FFV1 + FLAC, lossless). Every frame the VGA
                           shows, at its own 70 Hz (constant), so no frame the program
                           drew is lost and scrolling stays smooth; sound at 48000 Hz.
                           Headless: one pass of the song and the exit screen
  --record-size WxH        size of the recorded frames; the picture keeps 4:3 with
                           sharp pixels (1440x1080)
  --quiet                  print neither the last screen nor the summary lines
  --force                  let an output replace an existing file of another kind
                           (never a file the run reads)

Machine:
  --sb BASE|none           Sound Blaster base port (hex, 210-280) or none; 220
  --lpt BASES|none         printer port bases (hex, comma-separated) or none; 378
  --adapter vga|mono       display adapter; vga
  --dir DIR                drive C: is exactly DIR )";
    // The raw string before this breaks off in the middle of the --dir entry, so that each kind of
    // program can end it with its own default.
    text += player ? "(default: the current folder, or\n                           the module's own folder for a path "
                     "elsewhere)\n"
                   : "(default: see above)\n";
    text += R"(  --until SECONDS          stop the run after SECONDS of virtual time (exit code 124)
  --keys SCRIPT            scripted keys: T:KEY or T:"TEXT" items, comma-separated;
                           keys: esc enter backspace tab space a-z 0-9 f1-f12 up down
                           left right, or one punctuation mark; "TEXT" types 50 ms a key
  --tail TEXT              the DOS command line exactly as TEXT, for DOS's own rules
                           (blanks only, a leading blank); no MODULE besides it
)";
    // Only the help text is left out for other programs; AddOptions accepts these options for
    // every program.
    if (player) {
        text += R"(
Player:
  --once                   end when the song has played once through, its last row
                           whole (a headless run without --until or an Esc in --keys
                           does so by itself)
  --loop N                 end after N passes through the song (1-1000); in a list of
                           modules each plays one pass unless --loop says more
  --repeat                 play the list again from its start after its last module
  --shuffle                play the list in a random order (a new one each time round)
  --start SECONDS          begin at SECONDS of the song: the run goes there unseen
                           and unheard, so a render or WAV starts there
  --trace-rows FILE        write order, row and speed of every row to FILE
  --info                   print what each MODULE holds (title, length, positions,
                           samples, effects used) and play nothing
  --json                   --info as JSON, for scripts

Host keys (the program never sees them):
  Ctrl+Alt+P, Alt+Pause    pause and go on
  Ctrl+Alt+N               next module of the list
  Ctrl+Alt+B               previous module of the list
  Ctrl+Alt+U, Ctrl+Alt+D   sound volume up, down
  Ctrl+Alt+Right, Left     window: 10 seconds ahead, back
  F1                       window: the keys, over the picture
  Alt+Enter                window: fullscreen
  F12, Ctrl+F5             window: screenshot (PNG in the current folder)
  Ctrl+Alt+R               window: start or stop recording the show into a
                           numbered .mp4 in the current folder
)";
    }
    text += R"(
  -h, --help               this help
  --version                the version
)";
    return text;
}

}  // namespace

// With a manual, the option list is set between its two halves and nothing else is added: the
// usage line, the help note and the exit codes are then the manual's business. Without one, the
// text is put together from the program's summary and name.
std::string HelpText(const ProgramInfo& program) {
    // A program with a manual page of its own frames the option list with it.
    if (!program.manual.empty()) return program.manual + OptionSections(program.playsModules) + program.manualEnd;
    const bool player = program.playsModules;
    std::string text = program.summary + "\n\n";
    text += "Usage: " + program.name + " [OPTIONS] " + (player ? "[MODULE...]" : "[ARGUMENT...]") + "\n";
    text += player ? "\nPlays each MODULE in turn (a .mod file; \".MOD\" is added to a name without a full\n"
                     "stop), one run of the program each, like a DOS batch loop. With no MODULE the\n"
                     "program starts as DOS would start it without arguments. Options may stand\n"
                     "anywhere; after -- every word is a MODULE.\n"
                   : "\nRuns the program once for each ARGUMENT, which becomes its DOS command line;\n"
                     "with none, once with an empty command line. Options may stand anywhere.\n";
    // The note brings no line breaks of its own to rely on, so they are added on both sides and an
    // empty note leaves no gap.
    if (!program.helpNote.empty()) text += "\n" + program.helpNote + "\n";
    text += "\n" + OptionSections(player);
    // The codes repeat those of ExitCode in words and have to change with them.
    text += R"(
Times are virtual seconds (2, 0.5). Exit code: the program's own (of the last
run); 124 at the --until limit; 2 for a usage error or no window and no
terminal; 3 when the program crashed the machine; 4 when an output could not
be written whole.
)";
    if (player) {
        text += R"(
Examples:
  korvan2 song.mod                      play a module (Esc ends it)
  korvan2 ~/mods/*.mod                  play a folder, one module after another
  korvan2 --render song.flac song.mod   render one pass to FLAC at 48000 Hz
  korvan2 --loop 2 --render - song.mod | aplay
                                        two passes, streamed to a player
  korvan2 --headless --capture 5:shot.png song.mod
                                        a picture of the screen at 5 s
  korvan2 --headless --record show.mp4 song.mod
                                        the show as a video to share
)";
    }
    return text;
}

ParseResult ParseCommandLine(const ProgramInfo& program, int argc, char** argv) {
    CLI::App app{program.summary, program.name};
    // Called without a name, this removes CLI11's built-in help, which would print a text of its
    // own. The flag added below is an ordinary one that only sets a variable.
    app.set_help_flag();
    bool help = false;
    app.add_flag("-h,--help", help);
    // Unlike help, this is acted on by CLI11 itself, which throws CallForVersion during the parse.
    app.set_version_flag("--version", program.name + " " + program.version);
    RawOptions raw;
    AddOptions(app, raw);
    ParseResult result;
    try {
        app.parse(argc, argv);
        // Looked at before the values are checked, so "--scale 99 --help" still prints the help. A
        // word that CLI11 cannot parse at all is reported first.
        if (help) {
            std::cout << HelpText(program);
            return result;
        }
        // Only the parser knows whether an option was typed, so this is noted after the parse and
        // before BuildOptions, which relies on both flags.
        raw.tailGiven = app.count("--tail") > 0;
        raw.loopGiven = app.count("--loop") > 0;
        result.options = BuildOptions(raw);
    } catch (const CLI::CallForVersion&) {
        // CallForVersion is itself a kind of ParseError, so this handler has to stand before the
        // next one; otherwise --version would end as a usage error.
        std::cout << program.name << " " << program.version << "\n";
        result.exitCode = 0;
    } catch (const CLI::ParseError& error) {
        std::cerr << program.name << ": " << error.what() << "\n"
                  << "Run with --help for more information.\n";
        // The value of kExitUsage. Mistakes found by CLI11 and those found by BuildOptions end the
        // same way, with one message, the hint and this code.
        result.exitCode = 2;
    } catch (const UsageError& error) {
        std::cerr << program.name << ": " << error.message << "\n"
                  << "Run with --help for more information.\n";
        result.exitCode = 2;
    }
    return result;
}

}  // namespace host
