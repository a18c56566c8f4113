#include "host/run/song_info.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "host/output/cp437.h"
#include "pc/dos.h"

namespace host {
namespace {

constexpr std::size_t kMaxNameCharacters = 80;
constexpr std::size_t kHeaderBytes = 1084;
constexpr std::size_t kSignatureOffset = 1080;
constexpr std::size_t kTitleBytes = 20;
constexpr int kMaxPatterns = 64;
constexpr std::uintmax_t kHeader15 = 600;

// Load error codes of the player's loader.
constexpr int kOpenFailed = 1;
constexpr int kHeaderFailed = 2;
constexpr int kPatternMemory = 3;
constexpr int kPatternRead = 4;
constexpr int kSampleMemory = 5;
constexpr int kSampleRead = 6;
constexpr int kCloseFailed = 7;
constexpr int kSampleTooLong = 9;

bool At(const std::vector<std::uint8_t>& head, std::size_t offset, std::string_view text) {
    if (head.size() < offset + text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (head[offset + i] != std::uint8_t(text[i])) return false;
    }
    return true;
}

bool Digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The 15-sample header fields the player would use, checked for sense.
std::optional<std::string> Header15Trouble(const SongInfo& song) {
    const auto& h = song.head;
    if (h.size() < kHeader15) return "it is shorter than a module header";
    const int length = h[470];
    if (length == 0 || length > 128) return "its song length is " + std::to_string(length);
    int largest = 0;
    for (int i = 0; i < length; ++i) {
        if (h[472 + std::size_t(i)] >= kMaxPatterns) return "its order list names pattern " + std::to_string(h[472 + std::size_t(i)]);
        largest = std::max<int>(largest, h[472 + std::size_t(i)]);
    }
    for (int sample = 0; sample < 15; ++sample) {
        const std::size_t at = 20 + std::size_t(sample) * 30;
        if (h[at + 24] > 15 || h[at + 25] > 64) return "sample " + std::to_string(sample + 1) + " has a volume or finetune no module has";
    }
    if (song.size < kHeader15 + std::uintmax_t(largest + 1) * 1024) return "it is shorter than its patterns";
    return std::nullopt;
}

}  // namespace

std::optional<ModuleName> ModuleNameOfTail(std::string_view tail) {
    std::size_t start = 0;
    while (start < tail.size() && tail[start] == ' ') ++start;
    if (start == tail.size()) return std::nullopt;
    std::string name;
    for (std::size_t i = start; i < tail.size() && name.size() < kMaxNameCharacters; ++i) {
        if (tail[i] == '\r') break;
        name.push_back(tail[i]);
    }
    ModuleName result;
    result.modAdded = name.find('.') == std::string::npos;
    if (result.modAdded) name += ".MOD";
    result.dosName = name;
    return result;
}

SongInfo InspectFile(const ModuleName& name, const std::filesystem::path& hostPath) {
    SongInfo song;
    song.name = name;
    song.hostPath = hostPath;
    std::error_code error;
    const auto status = std::filesystem::status(hostPath, error);
    song.exists = std::filesystem::exists(status);
    song.directory = std::filesystem::is_directory(status);
    if (!song.exists || song.directory) return song;
    song.size = std::filesystem::file_size(hostPath, error);
    std::ifstream in(hostPath, std::ios::binary);
    song.readable = bool(in) && ::access(hostPath.c_str(), R_OK) == 0;
    if (!song.readable) return song;
    song.head.resize(kHeaderBytes);
    in.read(reinterpret_cast<char*>(song.head.data()), std::streamsize(kHeaderBytes));
    song.head.resize(std::size_t(in.gcount()));
    if (song.head.size() >= kSignatureOffset + 2 &&
        ((song.head[kSignatureOffset] == 'M' && song.head[kSignatureOffset + 1] == '.') ||
         (song.head[kSignatureOffset] == 'F' && song.head[kSignatureOffset + 1] == 'L'))) {
        song.sampleCount = 31;
    }
    std::string title;
    for (std::size_t i = 0; i < kTitleBytes && i < song.head.size() && song.head[i] != 0; ++i) {
        title.push_back(char(song.head[i] < 0x20 ? ' ' : song.head[i]));
    }
    while (!title.empty() && title.back() == ' ') title.pop_back();
    std::size_t first = title.find_first_not_of(' ');
    song.title = first == std::string::npos ? "" : Cp437ToUtf8(title.substr(first));
    const std::size_t lengthAt = song.sampleCount == 31 ? 950 : 470;
    if (song.head.size() > lengthAt) song.positions = song.head[lengthAt];
    return song;
}

std::optional<SongInfo> InspectSong(const pc::Dos& dos, std::string_view commandTail) {
    const std::optional<ModuleName> name = ModuleNameOfTail(commandTail);
    if (!name) return std::nullopt;
    const std::optional<std::filesystem::path> path = dos.HostPath(name->dosName, false);
    if (!path) {
        SongInfo song;
        song.name = *name;
        return song;
    }
    return InspectFile(*name, *path);
}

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
    if (At(h, 0, "ID3") || (h.size() >= 2 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0)) return "an MP3 sound file";
    if (At(h, 0, "\x89PNG")) return "a PNG picture";
    if (At(h, 0, "MThd")) return "a MIDI file";
    // Several channels: "6CHN", "8CHN", "16CH", "32CH", "CD81", "OKTA".
    if (h.size() >= kSignatureOffset + 4) {
        const std::uint8_t* s = h.data() + kSignatureOffset;
        if (Digit(s[0]) && s[0] != '4' && s[1] == 'C' && s[2] == 'H' && s[3] == 'N') {
            return "a module of " + std::string(1, char(s[0])) + " channels (this player plays four)";
        }
        if (Digit(s[0]) && Digit(s[1]) && s[2] == 'C' && s[3] == 'H') {
            return "a module of " + std::string(reinterpret_cast<const char*>(s), 2) +
                   " channels (this player plays four)";
        }
        if (At(h, kSignatureOffset, "CD81") || At(h, kSignatureOffset, "OKTA") || At(h, kSignatureOffset, "FLT8")) {
            return "a module of 8 channels (this player plays four)";
        }
    }
    return std::nullopt;
}

std::string LoadFailureReason(const SongInfo& song, int loadError) {
    const std::string& name = song.name.dosName;
    if (!song.hostPath) return name + ": no such folder on drive C: (the folders of the name do not exist)";
    if (!song.exists) {
        std::string line = name + ": no such file (tried " + song.hostPath->string();
        if (song.name.modAdded) line += "; \".MOD\" was added to a name without a full stop";
        return line + ")";
    }
    if (song.directory) return name + ": is a folder, not a module";
    if (!song.readable) return name + ": cannot be read (permission denied)";
    if (const auto format = ForeignFormat(song.head)) {
        return name + ": is " + *format + "; this player plays four-channel MOD modules";
    }
    if (song.size > kLongestModule) {
        return name + ": is longer than a module can be (" + std::to_string(song.size) + " bytes; at most " +
               std::to_string(kLongestModule) + ")";
    }
    switch (loadError) {
        case kOpenFailed: return name + ": cannot be opened";
        case kHeaderFailed: return name + ": its header cannot be read";
        case kPatternMemory: return name + ": names more patterns than fit (at most 64, and memory for them)";
        case kPatternRead: return name + ": its patterns cannot be read";
        case kSampleMemory: return name + ": its samples do not fit in the memory left";
        case kSampleRead: return name + ": its samples cannot be read";
        case kCloseFailed: return name + ": cannot be closed after reading";
        case kSampleTooLong: return name + ": a sample is longer than 65534 bytes";
        default: return name + ": the loader failed with code " + std::to_string(loadError);
    }
}

std::optional<std::string> NotAModuleWarning(const SongInfo& song) {
    const std::string& name = song.name.dosName;
    if (const auto format = ForeignFormat(song.head)) {
        return name + ": is " + *format + "; played as a 15-sample module all the same";
    }
    if (song.size > kLongestModule) {
        return name + ": is longer than a module can be (" + std::to_string(song.size) + " bytes); played all the same";
    }
    if (song.sampleCount == 31) return std::nullopt;
    if (const auto trouble = Header15Trouble(song)) {
        std::string signature;
        if (song.head.size() >= kSignatureOffset + 4) {
            for (std::size_t i = 0; i < 4; ++i) {
                const std::uint8_t c = song.head[kSignatureOffset + i];
                signature.push_back(c >= 0x20 && c < 0x7F ? char(c) : '?');
            }
        }
        return name + ": does not look like a module (no signature" +
               (signature.empty() ? std::string() : " at byte 1080, " + Quoted(signature) + ",") +
               " and as a 15-sample module " + *trouble + "); played all the same";
    }
    return std::nullopt;
}

std::string SongLabel(const SongInfo& song) {
    if (!song.title.empty()) return song.title;
    return song.hostPath ? song.hostPath->filename().string() : song.name.dosName;
}

std::string PlayingTime(double seconds) {
    if (seconds < 0) seconds = 0;
    const auto tenths = static_cast<long long>(seconds * 10 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

}  // namespace host
