#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace nerevo::platform {

// The per-user folders of the program. On Linux they follow the XDG base directories.
struct AppPaths {
    std::filesystem::path dataDir;    // application support folder: $XDG_DATA_HOME/Nerevo
    std::filesystem::path configDir;  // preferences: $XDG_CONFIG_HOME/Nerevo
    std::filesystem::path stateDir;   // logs of support tools: $XDG_STATE_HOME/Nerevo
    std::filesystem::path runtimeDir; // locks: $XDG_RUNTIME_DIR/Nerevo (or the temporary folder)

    // Reads the environment of this process. Without HOME the account's home folder is used,
    // without XDG_RUNTIME_DIR a folder of this user's own under the temporary folder.
    static AppPaths fromEnvironment();
    // Every folder below one root; tests point the program at a temporary folder with it.
    static AppPaths under(const std::filesystem::path& root);
};

// The XDG data folders, most important first: $XDG_DATA_HOME, then each absolute folder of
// $XDG_DATA_DIRS (default /usr/local/share and /usr/share). Read from the environment each time.
std::vector<std::filesystem::path> xdgDataFolders();
// The XDG configuration folders likewise: $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS (default
// /etc/xdg).
std::vector<std::filesystem::path> xdgConfigFolders();

// The paths of this process, computed once from the environment on first use.
const AppPaths& processPaths();

// Creates the folder and any missing parents; folders it creates get mode 0700, and the leaf
// is set to 0700 even when it already existed. An existing folder is no error.
bool ensurePrivateDirectory(const std::filesystem::path& dir, std::error_code& ec);

// The arguments this process was started with, the program path first.
const std::vector<std::string>& processArguments();

// The file of the running program, symbolic links resolved; empty when the system does not say.
const std::filesystem::path& executablePath();

} // namespace nerevo::platform
