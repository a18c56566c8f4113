/*
 * Settles drive C: in the host options before the machine is built from them. The environment
 * gives a candidate folder, ChoosePlayerDrive applies it or returns an error text, and
 * PreparePlayerDrive turns that text into an exception.
 */
#include "host/run/player_drive.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace host {

namespace fs = std::filesystem;

const char* const kPlayerDriveHelp =
    "With no module (demo mode) drive C: is the guest book's folder, $XDG_DATA_HOME/korvan2\n"
    "(default ~/.local/share/korvan2), made on first use: KORVAN2.CMT there keeps the guest\n"
    "book between runs, and the shipped KORVAN2.DAT shows there read only unless the folder\n"
    "has its own. --dir DIR uses exactly DIR instead.";

std::optional<fs::path> GuestBookFolder(const char* xdgDataHome, const char* home) {
    // A relative XDG_DATA_HOME is invalid and is ignored.
    if (xdgDataHome && *xdgDataHome && fs::path(xdgDataHome).is_absolute()) return fs::path(xdgDataHome) / "korvan2";
    // An empty HOME counts as unset; joined as it is, it would give a path relative to the current
    // directory.
    if (home && *home) return fs::path(home) / ".local" / "share" / "korvan2";
    return std::nullopt;
}

std::optional<std::string> ChoosePlayerDrive(HostOptions& options, const std::optional<fs::path>& dataFolder,
                                             const std::optional<ShippedFolders>& shipped) {
    // A module keeps the drive as the command line set it.
    if (!options.commandTail.empty()) return std::nullopt;
    if (!options.dirGiven) {
        if (!dataFolder) return "no folder for the guest book: neither XDG_DATA_HOME nor HOME is set (use --dir DIR)";
        std::error_code error;
        // The return value is false also for a folder that already exists, so only the error code
        // and the directory check tell failure.
        fs::create_directories(*dataFolder, error);
        if (error || !fs::is_directory(*dataFolder)) {
            return "cannot make the guest book's folder " + dataFolder->string() + ": " +
                   (error ? error.message() : "not a directory");
        }
        // Reached only once the folder exists, so a failed run leaves the options unchanged.
        options.machine.dosDirectory = *dataFolder;
        if (shipped) options.machine.shippedFiles = PlayerDataFiles(*shipped);
    }
    // Covers --dir too: with /tmp/g the note names /tmp/g/KORVAN2.CMT.
    options.exitNote = "the guest book is " + (options.machine.dosDirectory / "KORVAN2.CMT").string();
    return std::nullopt;
}

void PreparePlayerDrive(HostOptions& options) {
    const std::optional<std::string> error = ChoosePlayerDrive(
        options, GuestBookFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")), FindShippedFolders());
    // PrepareRun catches this type and prints the program's name before the text.
    if (error) throw std::runtime_error(*error);
}

}  // namespace host
