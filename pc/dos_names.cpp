// DOS names to the drive's entries: names match them case-insensitively,
// device names are devices, and no name leads out of the drive (what is a
// way out the drive itself says: `DriveEntry::Outside`).
#include <algorithm>
#include <optional>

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

bool SameName(std::string_view a, std::string_view b) { return a.size() == b.size() && ToUpper(a) == ToUpper(b); }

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

// A DOS device name: CON, NUL, AUX, PRN, LPT1-4 and COM1-4, with or without
// an extension, in any folder, as DOS has it; never a host file.
std::optional<DosDevice> DeviceOf(std::string_view component) {
    const std::string base = ToUpper(component.substr(0, component.find('.')));
    if (base == "CON") return DosDevice::Console;
    if (base == "NUL") return DosDevice::Null;
    if (base == "AUX") return DosDevice::Aux;
    if (base == "PRN") return DosDevice::Printer;
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '4') {
        if (base.compare(0, 3, "COM") == 0) return DosDevice::Aux;
        if (base.compare(0, 3, "LPT") == 0) return DosDevice::Printer;
    }
    return std::nullopt;
}

std::string Join(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "/" + name;
}

}  // namespace

// The entry of `directory` that a DOS name component means. Case-insensitive:
// an exact spelling wins, else the first in host order, so the choice never
// depends on the directory's order. A last component NAME.EXE also finds the
// host executable `name`.
std::optional<std::string> Dos::FindEntry(const std::string& directory, const std::string& component,
                                          bool lastComponent) const {
    std::optional<std::string> match;
    std::optional<std::string> executable;
    std::string wantedExecutable;
    if (lastComponent && component.size() > 4 &&
        SameName(std::string_view(component).substr(component.size() - 4), ".EXE")) {
        wantedExecutable = ToLower(std::string_view(component).substr(0, component.size() - 4));
    }
    std::vector<std::string> names;
    if (!drive_->List(directory, names)) return std::nullopt;
    for (const std::string& hostName : names) {
        if (SameName(hostName, component)) {
            if (!match || hostName == component || (*match != component && hostName < *match)) match = hostName;
        } else if (!wantedExecutable.empty() && hostName == wantedExecutable) {
            executable = hostName;
        }
    }
    if (!match && executable) {
        if (drive_->Stat({DrivePath::Place::Tree, Join(directory, *executable)}) == DriveEntry::File)
            match = executable;
    }
    return match;
}

// Steps one directory down the path: 0, or the error (3) for the whole name.
std::uint16_t Dos::EnterDirectory(std::string& directory, const std::string& component) const {
    if (!ValidComponent(component)) return dos_error::kPathNotFound;
    std::optional<std::string> match = FindEntry(directory, component, false);
    if (!match) return dos_error::kPathNotFound;
    // A link that leads out of the DOS directory is not followed.
    const std::string next = Join(directory, *match);
    if (drive_->Stat({DrivePath::Place::Tree, next}) != DriveEntry::Folder) return dos_error::kPathNotFound;
    directory = next;
    return 0;
}

// The file (or directory) the last component names, or the one to create;
// at the root, a shipped file stands in for a missing one. What is found
// here only chooses the name: every open walks it again inside the drive.
Dos::Resolved Dos::ResolveLast(const std::string& directory, const std::string& component, bool atRoot) const {
    Resolved result;
    if (!ValidComponent(component)) {
        result.error = dos_error::kPathNotFound;
        return result;
    }
    if (const std::optional<DosDevice> device = DeviceOf(component)) {
        result.device = *device;
        result.exists = true;
        return result;
    }
    std::optional<std::string> match = FindEntry(directory, component, true);
    if (!match && atRoot) {
        for (const std::string& shipped : drive_->ShippedNames()) {
            const DrivePath place{DrivePath::Place::Shipped, shipped};
            if (SameName(shipped, component) && drive_->Stat(place) == DriveEntry::File) {
                result.place = place;
                result.exists = true;
                return result;
            }
        }
    }
    result.place = {DrivePath::Place::Tree, Join(directory, match ? *match : component)};
    switch (drive_->Stat(result.place)) {
        case DriveEntry::Missing: break;
        case DriveEntry::Folder:
            result.directory = true;
            result.exists = true;
            break;
        case DriveEntry::File:
        case DriveEntry::Other: result.exists = true; break;
        case DriveEntry::Outside:
            // A link that leads out (or nowhere outside): never opened, never created through.
            result = Resolved{};
            result.error = dos_error::kAccessDenied;
            break;
    }
    return result;
}

Dos::Resolved Dos::Resolve(std::string_view dosName) const {
    Resolved result;
    if (result.error = StripDrive(dosName); result.error != 0) return result;
    const std::vector<std::string> components = SplitComponents(dosName);
    if (components.empty()) {
        result.exists = true;
        result.directory = true;
        return result;
    }
    std::string directory;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        if (result.error = EnterDirectory(directory, components[i]); result.error != 0) return result;
    }
    return ResolveLast(directory, components.back(), components.size() == 1);
}

std::optional<fs::path> Dos::HostPath(std::string_view dosName, bool mustExist) const {
    const Resolved target = Resolve(dosName);
    if (target.error != 0 || target.device != DosDevice::File) return std::nullopt;
    if (mustExist && !target.exists) return std::nullopt;
    return drive_->HostPath(target.place);
}

std::optional<std::vector<std::uint8_t>> Dos::ReadFile(std::string_view dosName) const {
    const Resolved target = Resolve(dosName);
    if (target.error != 0 || target.device != DosDevice::File || !target.exists || target.directory) {
        return std::nullopt;
    }
    return drive_->ReadWhole(target.place);
}

}  // namespace pc
