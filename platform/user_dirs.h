#pragma once
// The user's own folders: where the program keeps what it keeps on its own
// (every download and burst), and where the file dialogs first open.
#include <string>

namespace dorv::platform {

// The user's data folder for this program: $XDG_DATA_HOME/dorv, else
// ~/.local/share/dorv; on Windows %LOCALAPPDATA%\dorv. Not created here.
// Empty when the system names no such place (no home folder).
std::string UserDataDir();

// The user's documents folder: XDG_DOCUMENTS_DIR (the environment, else the
// user's user-dirs.dirs), else ~/Documents when it exists, else the home
// folder; on Windows the Documents folder. Empty when none is known.
std::string DocumentsDir();

// A folder's path and a name in it, joined by the system's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// A path as the window shows it: the home folder's part written "~"
// (Linux), the path itself elsewhere.
std::string ShownPath(const std::string& path);

}  // namespace dorv::platform
