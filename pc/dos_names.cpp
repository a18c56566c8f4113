// DOS names to host paths: drive C: is the DOS directory, names match host
// files case-insensitively, and no name or link leads out of the directory.
#include <algorithm>
#include <optional>
#include <system_error>

#include "pc/dos.h"
#include "pc/dos_internal.h"
#include "pc/machine.h"

namespace pc {

namespace fs = std::filesystem;
using namespace dos_detail;

namespace {

constexpr std::size_t kMaxPath = 127;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string ToLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ToUpper(a) == ToUpper(b);
}

bool Separator(char c) { return c == '\\' || c == '/'; }

// Characters no DOS name may hold (the separators are split off before).
bool ValidComponent(std::string_view component) {
    for (char c : component) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) return false;
        if (std::string_view("*?\"<>|:").find(c) != std::string_view::npos) return false;
    }
    return true;
}

// "NOTES." names the same file as "NOTES" on DOS.
std::string StripTrailingDots(std::string component) {
    while (component.size() > 1 && component.back() == '.') component.pop_back();
    return component;
}

}  // namespace

std::string dos_detail::ToUpper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Upper);
    return out;
}

std::string Dos::ReadName(FarPtr name) const {
    std::string text;
    // One byte more than any valid path, so an overlong name is seen as such.
    for (std::size_t i = 0; i <= kMaxPath; ++i) {
        auto c = char(machine_.memory.Read8(name.segment, std::uint16_t(name.offset + i)));
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

bool Dos::Inside(const fs::path& hostPath) const {
    fs::path path = hostPath;
    // Dangling links are followed by hand: canonical forms stop at them, but
    // creating a file through one would make its target.
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(path, error)) && !fs::exists(path, error)) {
            fs::path target = fs::read_symlink(path, error);
            if (error) return false;
            path = target.is_absolute() ? target : path.parent_path() / target;
            continue;
        }
        fs::path real = fs::weakly_canonical(path, error);
        if (error) return false;
        auto [rootEnd, realEnd] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
        return rootEnd == root_.end();
    }
    return false;  // a loop of links
}

namespace {

// Takes off "C:" and checks the length: 0, or the error for the whole name.
std::uint16_t StripDrive(std::string_view& dosName) {
    if (dosName.size() > kMaxPath) return dos_error::kPathNotFound;
    if (dosName.size() >= 2 && dosName[1] == ':') {
        if (Upper(dosName[0]) != 'C') return dos_error::kPathNotFound;
        dosName.remove_prefix(2);
    }
    if (dosName.empty()) return dos_error::kFileNotFound;
    return 0;
}

// "." and ".." are settled on the name alone: ".." at the root stays at the
// root, so no name climbs out of the DOS directory.
std::vector<std::string> SplitComponents(std::string_view path) {
    std::vector<std::string> components;
    std::string current;
    auto take = [&]() {
        if (current == ".") {
        } else if (current == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!current.empty()) {
            components.push_back(StripTrailingDots(current));
        }
        current.clear();
    };
    for (char c : path) {
        if (Separator(c)) {
            take();
        } else {
            current.push_back(c);
        }
    }
    take();
    return components;
}

// The entry of `directory` that a DOS name component means. Case-insensitive:
// an exact spelling wins, else the first in host order, so the choice never
// depends on the directory's order. A last component NAME.EXE also finds the
// host executable `name`.
std::optional<fs::path> FindEntry(const fs::path& directory, const std::string& component,
                                  bool lastComponent) {
    std::optional<fs::path> match;
    std::optional<fs::path> executable;
    std::string wantedExecutable;
    if (lastComponent && component.size() > 4 &&
        SameName(std::string_view(component).substr(component.size() - 4), ".EXE")) {
        wantedExecutable = ToLower(std::string_view(component).substr(0, component.size() - 4));
    }
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::string hostName = it->path().filename().string();
        if (SameName(hostName, component)) {
            std::string best = match ? match->filename().string() : std::string();
            if (!match || hostName == component || (best != component && hostName < best)) {
                match = it->path();
            }
        } else if (!wantedExecutable.empty() && hostName == wantedExecutable) {
            executable = it->path();
        }
    }
    if (!match && executable && fs::is_regular_file(*executable, error)) match = executable;
    return match;
}

}  // namespace

// Steps one directory down the path: 0, or the error (3) for the whole name.
std::uint16_t Dos::EnterDirectory(fs::path& directory, const std::string& component) const {
    if (!ValidComponent(component)) return dos_error::kPathNotFound;
    std::optional<fs::path> match = FindEntry(directory, component, false);
    // A link that leads out of the DOS directory is not followed.
    if (!match || !Inside(*match)) return dos_error::kPathNotFound;
    std::error_code error;
    if (!fs::is_directory(*match, error)) return dos_error::kPathNotFound;
    directory = *match;
    return 0;
}

// The file (or directory) the last component names, or the one to create;
// at the root, a shipped file stands in for a missing one.
Dos::Resolved Dos::ResolveLast(const fs::path& directory, const std::string& component, bool atRoot) const {
    if (!ValidComponent(component)) return Resolved{dos_error::kPathNotFound, {}, false, false, false};
    std::optional<fs::path> match = FindEntry(directory, component, true);
    std::error_code error;
    if (!match) {
        if (atRoot) {
            for (const ShippedFile& file : shipped_) {
                if (SameName(file.dosName, component) && fs::is_regular_file(file.hostFile, error)) {
                    return Resolved{0, file.hostFile, true, false, true};
                }
            }
        }
        fs::path created = directory / component;
        // A dangling link in the way would create its target elsewhere.
        if (fs::is_symlink(fs::symlink_status(created, error)) && !Inside(created)) {
            return Resolved{dos_error::kAccessDenied, {}, false, false, false};
        }
        return Resolved{0, created, false, false, false};
    }
    if (!Inside(*match)) return Resolved{dos_error::kAccessDenied, {}, false, false, false};
    return Resolved{0, *match, true, fs::is_directory(*match, error), false};
}

Dos::Resolved Dos::Resolve(std::string_view dosName) const {
    if (std::uint16_t error = StripDrive(dosName); error != 0) return Resolved{error, {}, false, false, false};
    const std::vector<std::string> components = SplitComponents(dosName);
    if (components.empty()) return Resolved{0, root_, true, true, false};
    fs::path directory = root_;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        if (std::uint16_t error = EnterDirectory(directory, components[i]); error != 0) {
            return Resolved{error, {}, false, false, false};
        }
    }
    return ResolveLast(directory, components.back(), components.size() == 1);
}

void Dos::AddShippedFile(std::string_view dosName, fs::path hostFile) {
    shipped_.push_back({std::string(dosName), std::move(hostFile)});
}

std::optional<fs::path> Dos::HostPath(std::string_view dosName, bool mustExist) const {
    Resolved target = Resolve(dosName);
    if (target.error != 0) return std::nullopt;
    if (mustExist && !target.exists) return std::nullopt;
    return target.path;
}

}  // namespace pc
