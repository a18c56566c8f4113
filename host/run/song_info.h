// What the host tells a person about the module of a player run: the name
// the player opens, the song's title and length for the window title, the
// terminal's status line and the summary, and in plain words why a module
// cannot be played (or why a file that played is probably not a module).
//
// The player itself says only "Unable to initialize music data"; the host
// looks at the same file from outside and adds one line on stderr.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {
class Dos;
}

namespace host {

// The name the player builds from its command tail (the player's own rule,
// player/command_tail.h): from the first non-blank, at most 80 characters,
// ".MOD" added when it holds no full stop. Empty when the tail is empty or
// blanks only.
struct ModuleName {
    std::string dosName;    // as DOS is asked to open it
    bool modAdded = false;  // ".MOD" was added
};
std::optional<ModuleName> ModuleNameOfTail(std::string_view commandTail);

// The longest file a module can be: a 31-sample header, 64 patterns and
// 31 samples of 65534 bytes.
inline constexpr std::uintmax_t kLongestModule = 1084 + 64 * 1024 + 31 * 65534;

struct SongInfo {
    ModuleName name;
    std::optional<std::filesystem::path> hostPath;  // nothing: drive C: has no file by that name to open
    std::string unreachable;                        // with no host path: why ("a link that leads out of drive C:", ...)
    bool exists = false;
    bool directory = false;
    bool readable = false;
    std::string notAFile;  // what it is when it is no regular file ("a FIFO (named pipe)"), else empty
    std::uintmax_t size = 0;
    // The file as read once, at most kLongestModule + 1 bytes: what the
    // inspection looked at and what the program is to be given.
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> head;  // the first 1084 bytes (fewer for a short file)
    std::string title;               // bytes 0-19 as UTF-8 from code page 437, blanks trimmed
    int positions = 0;               // song length byte
    int sampleCount = 15;            // by the loader's rule: "M." or "FL" at 1080 give 31
};

// Looks at the module a player run with `commandTail` opens on `dos`'s
// drive C:, reading it once through the drive's sandbox (never a file
// outside it, whatever links change meanwhile) without waiting on anything
// that is not a regular file.
std::optional<SongInfo> InspectSong(const pc::Dos& dos, std::string_view commandTail);
// The same for a file already found (tests, tools).
SongInfo InspectFile(const ModuleName& name, const std::filesystem::path& hostPath);

// Why the run must not start the program on this file, or nothing: a file
// that is no regular file (it could block the run), whatever `force` says;
// and, unless `force`, one that cannot be a four-channel module (empty,
// shorter than a header, a foreign format, patterns or samples far past its
// length, a 15-sample header whose fields are out of range). One line
// beginning with the DOS name; the front ends show it as it is.
std::optional<std::string> ModuleRefusal(const SongInfo& song, bool force);

// The format a file's signature names when it is not a four-channel module
// the player reads ("an XM module", "a ZIP archive", "a module of 8 channels"),
// or nothing.
std::optional<std::string> ForeignFormat(const std::vector<std::uint8_t>& head);

// Why the load failed, in plain words, from the file and the loader's code.
std::string LoadFailureReason(const SongInfo& song, int loadError);
// For a file that loaded (played with --force): why it is not a module, or nothing.
std::optional<std::string> NotAModuleWarning(const SongInfo& song);

// "title" (or the file name when the title is empty) for display.
std::string SongLabel(const SongInfo& song);
// m:ss.t
std::string PlayingTime(double seconds);

}  // namespace host
