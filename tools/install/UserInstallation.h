#pragma once

// One user's installation of the program, without root, in the layout that updates itself
// (platform/linux/updater/UpdateInstall.h):
//
//   $XDG_DATA_HOME/Nerevo/app/versions/<build>/          the installation tree of each build
//   $XDG_DATA_HOME/Nerevo/app/current -> versions/<build>
//   $XDG_DATA_HOME/applications/<id>.desktop              starts app/current/bin/nerevo
//   $XDG_DATA_HOME/icons/hicolor/<size>/apps/<icon>       -> app/current/share/icons/…
//   ~/.local/bin/nerevo -> app/current/bin/nerevo         while ~/.local/bin is on PATH
//
// Everything outside app/ names app/current, so an update that switches current needs nothing
// else rewritten.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nerevo::install {

struct UserFolders {
    std::filesystem::path home;
    std::filesystem::path dataHome;   // $XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path configHome; // $XDG_CONFIG_HOME, else ~/.config: the autostart entry
    std::string searchPath;           // $PATH
    std::string applicationId;        // names the desktop entry, the icon and the autostart entry

    static UserFolders fromEnvironment(std::string applicationId);

    std::filesystem::path root() const { return dataHome / "Nerevo" / "app"; }
    std::filesystem::path program() const { return root() / "current" / "bin" / "nerevo"; }
    std::filesystem::path desktopEntry() const;
    std::filesystem::path autostartEntry() const;
    std::filesystem::path commandLink() const { return home / ".local" / "bin" / "nerevo"; }
};

struct Outcome {
    std::vector<std::string> lines; // what was done, for the terminal
    std::optional<std::string> error;
};

// Copies the tree (bin/nerevo, share/…) into versions/<build> and switches current to it. A
// build of the same number is replaced in one rename; other builds stay for the updater's own
// clean-up. Then writes the desktop entry, the icon links and the command link.
Outcome installTree(const UserFolders& folders, const std::filesystem::path& tree,
                    const std::string& build);

// Removes what installTree wrote and an autostart entry that starts the installed program;
// the settings, history and log stay, and so does anything of the same name that is not the
// installation's.
Outcome uninstall(const UserFolders& folders);

} // namespace nerevo::install
