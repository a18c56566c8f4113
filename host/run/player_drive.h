// What drive C: holds for the player. Demo mode keeps a guest book that
// must last between runs wherever the program is started from, so with no
// module (and no --dir) drive C: is the user's data folder for korvan2,
// with the shipped KORVAN2.DAT shown there, read only, while the folder has
// none of its own. --dir D is exactly D; a run with a module is left alone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/run/options.h"
#include "host/run/shipped_files.h"

namespace host {

// $XDG_DATA_HOME/korvan2 when that is an absolute path, else
// $HOME/.local/share/korvan2; nullopt when neither is known.
std::optional<std::filesystem::path> GuestBookFolder(const char* xdgDataHome, const char* home);

// Settles options.machine's drive C: for a player run (see above), making
// the data folder on first use, and sets options.exitNote to where the
// guest book is. Returns why the run cannot go on, or nullopt.
std::optional<std::string> ChoosePlayerDrive(HostOptions& options,
                                             const std::optional<std::filesystem::path>& dataFolder,
                                             const std::optional<ShippedFolders>& shipped);

// The same with the environment and the running executable; throws
// std::runtime_error when the run cannot go on (the host's prepare).
void PreparePlayerDrive(HostOptions& options);

// For --help.
extern const char* const kPlayerDriveHelp;

}  // namespace host
