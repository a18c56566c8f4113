/*
 * Finds out which file a command tail names, whether it can be a four-channel module, and how to
 * say so when it cannot. InspectSong (a name on drive C:) and InspectFile (a host path) fill a
 * SongInfo: the opened descriptor is classified, its bytes are read once, and the title, sample
 * count and positions are taken from them. ModuleRefusal, NotAModuleWarning and LoadFailureReason
 * later judge that same SongInfo, so they speak of the bytes that were read and not of what the
 * file has become since. Trouble met while inspecting is stored in the SongInfo rather than
 * returned as an error.
 */
#include "host/run/song_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/engine_state.h"
#include "engine/module_format.h"
#include "host/output/cp437.h"
#include "pc/dos.h"
#include "pc/drive_folder_sandbox.h"
#include "player/command_tail.h"

namespace host {
namespace {

namespace fs = std::filesystem;
namespace format = engine::module_format;

// The order lists follow the title, 30 bytes per sample header and two more bytes: 20 + 15 * 30 +
// 2 = 472 and 20 + 31 * 30 + 2 = 952. With the 128 order bytes the 15-sample header ends at 600;
// the 31-sample one also has a four-byte signature, 952 + 128 + 4 = 1084.
constexpr std::size_t kHeaderBytes = 1084;
constexpr std::size_t kTitleBytes = 20;
constexpr int kMaxPatterns = 64;
constexpr std::uintmax_t kHeader15 = 600;
constexpr std::size_t kOrderList15 = 472;
constexpr std::size_t kOrderList31 = 952;
constexpr std::size_t kOrderListLength = 128;

// A text that does not fit whole into `head` is no match, so short files need no length test at
// the callers. Bytes are compared unsigned, which lets texts such as "FAR\xFE" match.
bool At(const std::vector<std::uint8_t>& head, std::size_t offset, std::string_view text) {
    if (head.size() < offset + text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (head[offset + i] != std::uint8_t(text[i])) return false;
    }
    return true;
}

bool Digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

std::string Bytes(std::uintmax_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// What a file that is not a regular one is, in words.
std::string KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// The loader's reading of a header: the layout, the patterns it loads (the
// largest entry of all 128 of the order list, taken as signed bytes) and
// the sample bytes the headers name.
struct Layout {
    std::uintmax_t headerBytes = kHeader15;
    int patterns = 0;
    std::uintmax_t sampleBytes = 0;
};

Layout LayoutOf(const SongInfo& song) {
    const auto& h = song.head;
    Layout layout;
    layout.headerBytes = song.sampleCount == 31 ? kHeaderBytes : kHeader15;
    const std::size_t orderList = song.sampleCount == 31 ? kOrderList31 : kOrderList15;
    // Entries from 0x80 up are negative as signed bytes and cannot raise the maximum; starting at
    // 0 means at least one pattern. Entries 0, 5 and 0xFF give 6 patterns.
    std::int8_t largest = 0;
    for (std::size_t i = 0; i < kOrderListLength && orderList + i < h.size(); ++i) {
        largest = std::max(largest, std::int8_t(h[orderList + i]));
    }
    layout.patterns = largest + 1;
    for (int sample = 0; sample < song.sampleCount; ++sample) {
        const std::size_t at =
            format::kSampleHeadersOffset + std::size_t(sample) * format::kSampleHeaderSize + format::kSampleLength;
        // A sample length is a big-endian count of 16-bit words: bytes 0x12 0x34 are 4660 words,
        // so 9320 bytes. Headers beyond the end of a short file add nothing.
        if (at + 1 < h.size()) layout.sampleBytes += 2u * (std::uintmax_t(h[at]) << 8 | h[at + 1]);
    }
    return layout;
}

// The 15-sample header fields the player would use, checked for sense.
std::optional<std::string> Header15Trouble(const SongInfo& song) {
    // Indexes without bounds checks, so `head` must hold the whole 600-byte header.
    const auto& h = song.head;
    const int length = h[kOrderList15 - 2];
    if (length == 0 || length > int(kOrderListLength)) return "its song length is " + std::to_string(length);
    // Looks only at the entries the song plays, and reads them unsigned: 0x80 is refused here as
    // pattern 128, while LayoutOf would pass over it.
    for (int i = 0; i < length; ++i) {
        const int entry = h[kOrderList15 + std::size_t(i)];
        if (entry >= kMaxPatterns) return "its order list names pattern " + std::to_string(entry);
    }
    for (int sample = 0; sample < 15; ++sample) {
        const std::size_t at = format::kSampleHeadersOffset + std::size_t(sample) * format::kSampleHeaderSize;
        if (h[at + format::kSampleFinetune] > 15 || h[at + format::kSampleVolume] > format::kMaxVolume) {
            return "sample " + std::to_string(sample + 1) + " has a volume or finetune no module has";
        }
    }
    return std::nullopt;
}

// Why the file cannot be a four-channel module, or nothing.
std::optional<std::string> NotAModule(const SongInfo& song) {
    // The order matters: a foreign format is named before any size is judged, so a tiny ZIP
    // archive is called one and not a short module. The texts have no subject, since the callers
    // put the file's name in front.
    if (song.size == 0) return std::string("is empty");
    if (const auto foreign = ForeignFormat(song.head)) {
        return "is " + *foreign + "; this player plays four-channel MOD modules";
    }
    if (song.size < kHeader15) {
        return "is " + Bytes(song.size) + ", shorter than a module's header (" + Bytes(kHeader15) + ")";
    }
    if (song.size > kLongestModule) {
        return "is longer than a module can be (" + Bytes(song.size) + "; at most " + std::to_string(kLongestModule) +
               ")";
    }
    // A 15-sample module has no signature, so any unknown file ends up here; the plausibility of
    // its header fields is all there is to tell them apart.
    if (song.sampleCount == 15) {
        if (const auto trouble = Header15Trouble(song)) {
            std::string cut;
            // The 31-sample signature sits at the end of its header, so a module cut to 900 bytes
            // has lost it and would be taken for a 15-sample one.
            if (song.size < kHeaderBytes) cut = "; a 31-sample header is 1084 bytes, so it may be one cut short";
            return "does not look like a module (no signature, and as a 15-sample module " + *trouble + cut + ")";
        }
    }
    const Layout layout = LayoutOf(song);
    // LayoutOf covers all 128 entries, so this also catches a high entry after the song's end,
    // which Header15Trouble does not look at. A count of 65 means that pattern 64 is named.
    if (layout.patterns > kMaxPatterns) {
        return "its order list names pattern " + std::to_string(layout.patterns - 1) + " (at most 63)";
    }
    // With 1024-byte patterns, a 31-sample module of 3 patterns has them end at byte 1084 + 3 *
    // 1024 = 4156. The check also keeps the subtraction below from wrapping.
    const std::uintmax_t patternsEnd = layout.headerBytes + std::uintmax_t(layout.patterns) * format::kPatternBytes;
    if (song.size < patternsEnd) {
        return "is " + Bytes(song.size) + ", but its " + std::to_string(layout.patterns) +
               (layout.patterns == 1 ? " pattern ends" : " patterns end") + " at byte " + std::to_string(patternsEnd);
    }
    // A sample cut short plays (the rest is silence); one whose bytes are
    // mostly missing is no module.
    const std::uintmax_t samplesThere = song.size - patternsEnd;
    // Of 10000 sample bytes named, 4999 present are refused and 5000 pass. A module that names no
    // sample bytes passes as well.
    if (samplesThere < layout.sampleBytes / 2) {
        return "holds " + Bytes(samplesThere) + " of the " + Bytes(layout.sampleBytes) + " of samples its header names";
    }
    return std::nullopt;
}

// Takes what the descriptor `fd` (opened without waiting) holds into `song`.
void ReadHeader(SongInfo& song);

// The caller keeps the descriptor and closes it.
void ReadOpened(SongInfo& song, int fd) {
    struct stat status {};
    // Asks the descriptor and not the path, so the file judged is the one read below, even if the
    // name is replaced in between.
    if (::fstat(fd, &status) != 0) {
        song.readable = false;
        return;
    }
    song.exists = true;
    if (S_ISDIR(status.st_mode)) {
        song.directory = true;
        return;
    }
    // Returns before any read: a FIFO or a device has no fixed content to inspect.
    if (!S_ISREG(status.st_mode)) {
        song.notAFile = KindOf(status.st_mode);
        return;
    }
    song.size = std::uintmax_t(status.st_size);
    song.readable = true;
    // Once, whole (a module is at most kLongestModule bytes; one more says
    // it is longer): the inspection and the program see the same bytes.
    song.bytes.resize(std::size_t(std::min<std::uintmax_t>(song.size, kLongestModule) + 1));
    std::size_t filled = 0;
    // read may deliver less than asked, so it is repeated until the buffer is full or the file
    // ends; an interrupted call is simply tried again.
    while (filled < song.bytes.size()) {
        const ssize_t got = ::read(fd, song.bytes.data() + filled, song.bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            song.readable = false;
            break;
        }
        if (got == 0) break;
        filled += std::size_t(got);
    }
    // Drops the part not filled, at least the extra byte when the file is no longer than fstat
    // said. After a read error the bytes got so far are kept and still parsed, but `readable` is
    // false.
    song.bytes.resize(filled);
    ReadHeader(song);
}

// The header's facts, from the bytes read.
void ReadHeader(SongInfo& song) {
    const std::size_t filled = song.bytes.size();
    song.head.assign(song.bytes.begin(), song.bytes.begin() + std::ptrdiff_t(std::min(filled, kHeaderBytes)));
    const std::size_t signature = format::kSignatureOffset;
    // Two signature bytes decide the layout. sampleCount is written only for 31 samples; otherwise
    // the value SongInfo starts with stands.
    if (song.head.size() >= signature + 2 && format::Has31Samples(song.head[signature], song.head[signature + 1])) {
        song.sampleCount = 31;
    }
    std::string title;
    // The title ends at a zero byte or after 20 bytes. Control characters become spaces and are
    // then trimmed at both ends with the others, so "\x01 SONG  " becomes "SONG".
    for (std::size_t i = 0; i < kTitleBytes && i < song.head.size() && song.head[i] != 0; ++i) {
        title.push_back(char(song.head[i] < 0x20 ? ' ' : song.head[i]));
    }
    while (!title.empty() && title.back() == ' ') title.pop_back();
    const std::size_t first = title.find_first_not_of(' ');
    song.title = first == std::string::npos ? "" : Cp437ToUtf8(title.substr(first));
    // The song length is the byte two before the order list, at 950 or 470. If the file ends
    // before it, `positions` is left alone.
    const std::size_t lengthAt = (song.sampleCount == 31 ? kOrderList31 : kOrderList15) - 2;
    if (song.head.size() > lengthAt) song.positions = song.head[lengthAt];
}

// The result of an open that failed with `error`.
void OpenFailed(SongInfo& song, int error) {
    // ENOENT leaves the SongInfo untouched, which LoadFailureReason words as "no such file". The
    // default marks the file as there but not readable, which becomes "cannot be read".
    switch (error) {
        case ENOENT: return;
        case ELOOP: song.unreachable = "a link loop (or a chain of links too long to follow)"; break;
        case EXDEV: song.unreachable = "a link that leads out of drive C:"; break;
        default: song.exists = true; break;  // there, but it cannot be read
    }
}

// Unreachable returns this text and WhyUnreachable recognises the device case by comparing with
// it, so both must use the constant.
constexpr const char* kDeviceName = "a DOS device name, not a file";

// Why drive C: has no file to open under `dosName`.
std::string Unreachable(const pc::Dos& dos, const std::string& dosName) {
    const std::size_t slash = dosName.find_last_of("\\/");
    // Keeps the folder part and adds a dot: "MODS\SONG.MOD" asks for "MODS\.", a bare name for
    // ".". That way a missing folder is told apart from a name that fails inside an existing one.
    const std::string folder = slash == std::string::npos ? "." : dosName.substr(0, slash + 1) + ".";
    const std::optional<fs::path> place = dos.HostPath(folder, true);
    if (!place) return "no such folder on drive C: (the folders of the name do not exist)";
    // The folder is there: the name is a link the DOS does not follow, or
    // one of its devices.
    const std::string base = dosName.substr(slash == std::string::npos ? 0 : slash + 1);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(*place, error)) {
        const std::string host = entry.path().filename().string();
        // DOS names ignore case, so the host's entry may be spelled otherwise. The sizes are
        // compared first because std::equal reads as many characters of `base` as `host` has.
        if (host.size() != base.size() || !std::equal(host.begin(), host.end(), base.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
            })) {
            continue;
        }
        // An entry that is no link gives no link trouble to report, so the search ends and the
        // device answer below is used, as when nothing matches.
        if (!entry.is_symlink(error)) break;
        struct stat target {};
        // stat follows the link: a failure means a loop or a missing target. If it succeeds the
        // target exists, yet the DOS found no path to it, so it must lie outside the drive.
        if (::stat(entry.path().c_str(), &target) != 0) {
            return errno == ELOOP ? "a link loop (or a chain of links too long to follow)"
                                  : std::string("a link that leads nowhere");
        }
        return "a link that leads out of drive C:";
    }
    return kDeviceName;
}

// Opens without waiting: a FIFO or a device must not hold the run before
// the inspection can tell what it is.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The DOS found no file to open: say why, from what the host sees there.
// A device name is no file either: reading the console would wait for ever.
void WhyUnreachable(const pc::Dos& dos, SongInfo& song) {
    song.unreachable = Unreachable(dos, song.name.dosName);
    // notAFile makes ModuleRefusal stop the run even under --force; `exists` goes with it because
    // the name does stand for something.
    if (song.unreachable == kDeviceName) {
        song.exists = true;
        song.notAFile = "a DOS device (CON, NUL, AUX, PRN, COMn and LPTn name devices in any folder)";
    }
}

}  // namespace

std::optional<ModuleName> ModuleNameOfTail(std::string_view tail) {
    // Uses the player's own parser, so the host inspects the very name the player will open.
    // "SONG" becomes "SONG.MOD" with modAdded set, which LoadFailureReason needs to explain a
    // miss.
    const player::TailName found = player::FindModuleName(tail);
    if (!found.named) return std::nullopt;
    ModuleName result;
    result.dosName = std::string(tail.substr(found.start, found.length));
    result.modAdded = found.addExtension;
    if (result.modAdded) result.dosName += player::kModExtension;
    return result;
}

SongInfo InspectFile(const ModuleName& name, const fs::path& hostPath) {
    SongInfo song;
    song.name = name;
    song.hostPath = hostPath;
    const int fd = ::open(hostPath.c_str(), kOpenFlags);
    if (fd < 0) {
        // errno must be handed over at once, before another call can change it.
        OpenFailed(song, errno);
        return song;
    }
    ReadOpened(song, fd);
    ::close(fd);
    return song;
}

std::optional<SongInfo> InspectSong(const pc::Dos& dos, std::string_view commandTail) {
    const std::optional<ModuleName> name = ModuleNameOfTail(commandTail);
    // Only a tail without a name gives nullopt; a missing or unreachable file still returns a
    // SongInfo that says so.
    if (!name) return std::nullopt;
    SongInfo song;
    song.name = *name;
    // Asking for the host path of the drive's root tells whether a host folder stands behind the
    // drive at all.
    if (!dos.DriveC().HostPath({pc::DrivePath::Place::Tree, ""})) {
        // A drive with no host folder behind it (the web page's): the bytes
        // as the DOS reads them.
        if (std::optional<std::vector<std::uint8_t>> bytes = dos.ReadFile(name->dosName)) {
            song.exists = true;
            song.readable = true;
            song.size = bytes->size();
            song.bytes = std::move(*bytes);
            // Keeps the same limit as ReadOpened, one byte past the longest module, while `size`
            // holds the full length for the messages.
            if (song.bytes.size() > kLongestModule + 1) song.bytes.resize(kLongestModule + 1);
            ReadHeader(song);
        }
        return song;
    }
    const std::optional<fs::path> path = dos.HostPath(name->dosName, false);
    if (!path) {
        WhyUnreachable(dos, song);
        return song;
    }
    song.hostPath = *path;
    // Through the drive's own sandbox, as the program's open goes: a link
    // swapped in meanwhile cannot lead the inspection out of drive C:.
    std::error_code error;
    // The root is made canonical because the comparison below is purely textual: a link within the
    // root's own path would make a file inside look like one outside.
    const fs::path root = fs::canonical(dos.DriveC().HostPath({pc::DrivePath::Place::Tree, ""}).value_or(""), error);
    // With root /srv/c, /srv/c/MODS/A.MOD becomes MODS/A.MOD, the form the sandbox opens. A path
    // outside the root starts with ".." and is refused.
    const fs::path relative = path->lexically_relative(root);
    if (error || relative.empty() || *relative.begin() == "..") {
        song.unreachable = "a link that leads out of drive C:";
        return song;
    }
    const pc::SandboxRoot sandbox(root.string());
    const int fd = sandbox.Open(relative.string(), kOpenFlags);
    if (fd < 0) {
        OpenFailed(song, errno);
        return song;
    }
    ReadOpened(song, fd);
    ::close(fd);
    return song;
}

// Returns a phrase that fits after "is ". `h` holds at most the first 1084 bytes, so the channel
// signature is the last thing that can be looked at.
std::optional<std::string> ForeignFormat(const std::vector<std::uint8_t>& h) {
    if (At(h, 0, "Extended Module: ")) return "an XM module (Extended Module)";
    if (At(h, 44, "SCRM")) return "an S3M module (Scream Tracker 3)";
    if (At(h, 0, "IMPM")) return "an IT module (Impulse Tracker)";
    if (At(h, 0, "MTM")) return "an MTM module (MultiTracker)";
    if (At(h, 0, "MMD0") || At(h, 0, "MMD1") || At(h, 0, "MMD2") || At(h, 0, "MMD3")) return "a MED module";
    if (At(h, 0, "OKTASONG")) return "an Oktalyzer module";
    if (At(h, 0, "FAR\xFE")) return "a Farandole module";
    if (At(h, 44, "PTMF")) return "a PTM module (PolyTracker)";
    if (At(h, 0, "DBM0")) return "a DigiBooster Pro module";
    if (At(h, 0, "PK\x03\x04")) return "a ZIP archive (unpack the module first)";
    if (At(h, 0, "\x1F\x8B")) return "a gzip file (unpack the module first)";
    if (At(h, 0, "Rar!")) return "a RAR archive (unpack the module first)";
    if (At(h, 0, "RIFF") && At(h, 8, "WAVE")) return "a WAV sound file";
    if (At(h, 0, "fLaC")) return "a FLAC sound file";
    if (At(h, 0, "OggS")) return "an Ogg file";
    // Without an ID3 tag an MP3 starts with a frame header whose first eleven bits are set: 0xFF
    // 0xFB passes, as 0xFB & 0xE0 is 0xE0.
    if (At(h, 0, "ID3") || (h.size() >= 2 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0)) return "an MP3 sound file";
    if (At(h, 0, "\x89PNG")) return "a PNG picture";
    if (At(h, 0, "MThd")) return "a MIDI file";
    // Several channels: "6CHN", "8CHN", "16CH", "32CH", "CD81", "OKTA".
    const std::size_t signature = format::kSignatureOffset;
    if (h.size() >= signature + 4) {
        const std::uint8_t* s = h.data() + signature;
        // '4' is left out because "4CHN" is a four-channel module, which this player plays. "6CHN"
        // gives "a module of 6 channels".
        if (Digit(s[0]) && s[0] != '4' && s[1] == 'C' && s[2] == 'H' && s[3] == 'N') {
            return "a module of " + std::string(1, char(s[0])) + " channels (this player plays four)";
        }
        if (Digit(s[0]) && Digit(s[1]) && s[2] == 'C' && s[3] == 'H') {
            return "a module of " + std::string(reinterpret_cast<const char*>(s), 2) +
                   " channels (this player plays four)";
        }
        if (At(h, signature, "CD81") || At(h, signature, "OKTA") || At(h, signature, "FLT8")) {
            return "a module of 8 channels (this player plays four)";
        }
    }
    return std::nullopt;
}

std::optional<std::string> ModuleRefusal(const SongInfo& song, bool force) {
    const std::string& name = song.name.dosName;
    // Tested before `force`, so --force cannot start a run on a device or a pipe.
    if (!song.notAFile.empty()) return name + ": is " + song.notAFile + ", not a file; only a file can be played";
    // Missing files, folders and unreadable files are not refused here: the run goes on, and
    // LoadFailureReason words them once the loader has failed.
    if (force || !song.exists || song.directory || !song.readable) return std::nullopt;
    if (const auto why = NotAModule(song)) return name + ": " + *why + "; not played (--force plays it all the same)";
    return std::nullopt;
}

std::string LoadFailureReason(const SongInfo& song, int loadError) {
    namespace error = engine::load_error;
    const std::string& name = song.name.dosName;
    // Goes from the outside in: whether the name could be reached, whether the file is there and
    // readable, what its bytes are, and last the loader's code. Each test relies on the ones
    // before it having found nothing.
    if (!song.hostPath || !song.unreachable.empty()) {
        if (song.unreachable.empty()) return name + ": cannot be opened";
        // "no such folder ..." stands by itself; the other reasons are noun phrases and need "is "
        // before them.
        return name + ": " + (song.unreachable.rfind("no such", 0) == 0 ? "" : "is ") + song.unreachable;
    }
    if (!song.exists) {
        std::string line = name + ": no such file (tried " + song.hostPath->string();
        if (!song.name.modAdded) return line + ")";
        line += "; \".MOD\" was added to a name without a full stop)";
        // The file as typed is there: a full stop at its end keeps DOS from
        // adding anything.
        const std::string typed = name.substr(0, name.size() - 4);
        const std::string tried = song.hostPath->string();
        std::error_code error;
        if (std::filesystem::is_regular_file(tried.substr(0, tried.size() - 4), error)) {
            line += "; " + typed + " is there: \"" + typed + ".\" plays it";
        }
        return line;
    }
    if (song.directory) return name + ": is a folder, not a module";
    if (!song.notAFile.empty()) return name + ": is " + song.notAFile + ", not a file";
    if (!song.readable) return name + ": cannot be read (permission denied)";
    // What the file is comes first; then the loader's own finding where it
    // is more exact than a guess from the header.
    const auto foreign = ForeignFormat(song.head);
    // A foreign file goes past this, since lengths read from another format's bytes mean nothing.
    // For a real module the loader's code beats NotAModule, which might only complain of missing
    // sample bytes.
    if (!foreign && loadError == error::kSampleTooLong) return name + ": a sample is longer than 65534 bytes";
    if (const auto why = NotAModule(song)) return name + ": " + *why;
    // Reached when the header raises no objection, so the loader's code is the only clue left.
    switch (loadError) {
        case error::kOpen: return name + ": cannot be opened";
        case error::kHeader: return name + ": its header cannot be read";
        case error::kPatternMemory: return name + ": names more patterns than fit (at most 64, and memory for them)";
        case error::kPatternRead: return name + ": its patterns cannot be read";
        case error::kSampleMemory: return name + ": its samples do not fit in the memory left";
        case error::kSampleRead: return name + ": its samples cannot be read";
        case error::kClose: return name + ": cannot be closed after reading";
        case error::kSampleTooLong: return name + ": a sample is longer than 65534 bytes";
        default: return name + ": the loader failed with code " + std::to_string(loadError);
    }
}

std::optional<std::string> NotAModuleWarning(const SongInfo& song) {
    // The counterpart of ModuleRefusal for a file that is played anyway: the same finding with
    // another ending. Without readable bytes there is nothing to judge.
    if (!song.exists || !song.readable) return std::nullopt;
    if (const auto why = NotAModule(song)) return song.name.dosName + ": " + *why + "; played all the same";
    return std::nullopt;
}

std::string SongLabel(const SongInfo& song) {
    // The title may be empty even for a good module, as ReadHeader trims blanks; then the host's
    // file name serves, or the DOS name where there is no host file.
    if (!song.title.empty()) return song.title;
    return song.hostPath ? song.hostPath->filename().string() : song.name.dosName;
}

std::string PlayingTime(double seconds) {
    if (seconds < 0) seconds = 0;
    // Rounds once, to whole tenths, and splits afterwards, so the carry reaches the minutes: 59.96
    // s is 600 tenths and prints "1:00.0", not "0:60.0".
    const auto tenths = static_cast<long long>(seconds * 10 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

}  // namespace host
