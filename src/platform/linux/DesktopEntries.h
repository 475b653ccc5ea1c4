#pragma once

// The desktop entries (".desktop" files) of the XDG data folders, by which applications are
// known: their ids and names.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo::platform {

struct DesktopEntry {
    std::string id; // the file's path below "applications", "/" as "-", without ".desktop"
    std::string name;
    std::string chineseName; // Name[zh_CN]
    std::string startupWMClass;
    bool terminalEmulator = false; // in the TerminalEmulator category
};

// What an application with a window of this class is called.
struct ApplicationName {
    std::string appId;
    std::string localizedName;
    bool terminalEmulator = false;
    bool operator==(const ApplicationName&) const = default;
};

class DesktopEntries {
public:
    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS (default /usr/local/share and
    // /usr/share); an entry of an earlier folder hides one of the same id in a later one.
    static std::vector<std::filesystem::path> standardFolders();
    explicit DesktopEntries(std::vector<std::filesystem::path> folders = standardFolders());

    // The entry whose StartupWMClass is the window's class (or instance), else the one whose
    // id is the class (or instance, either ignoring case); the id and its Chinese name, else
    // its name, and whether it is a terminal emulator. Without an entry: the class (the
    // instance when the class is empty) as both.
    // The folders are read again when one of them has changed. Safe on any thread.
    ApplicationName resolve(std::string_view instance, std::string_view windowClass);

    // One entry file's [Desktop Entry] group; none for what is not a shown application.
    static std::optional<DesktopEntry> parse(std::string_view content, std::string id);

private:
    void reloadIfChanged();

    std::vector<std::filesystem::path> folders_;
    std::mutex mutex_;
    std::vector<std::filesystem::file_time_type> stamps_;
    bool loaded_ = false;
    std::vector<DesktopEntry> entries_;
};

} // namespace nerevo::platform
