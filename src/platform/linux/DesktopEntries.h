#pragma once

// The desktop entries (".desktop" files) of the XDG data folders, by which applications are
// known: their ids, names and how they are started.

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
    std::filesystem::path file;
    std::string name;
    std::string chineseName; // Name[zh_CN]
    std::string startupWMClass;
    bool terminalEmulator = false; // in the TerminalEmulator category
    std::string exec;              // through the general escapes, not yet through the quoting rules
    std::string tryExec;
    std::string workingDirectory; // Path
    std::string icon;
    bool terminal = false;

    // The name users see: the Chinese one where there is one.
    const std::string& shownName() const { return chineseName.empty() ? name : chineseName; }
};

// What an application with a window of this class is called.
struct ApplicationName {
    std::string appId;
    std::string localizedName;
    bool terminalEmulator = false;
    bool operator==(const ApplicationName&) const = default;
};

// What is known of a process with a window, in the order it is trusted.
struct ProcessClues {
    // GIO_LAUNCHED_DESKTOP_FILE of its environment, when the launch it names was its own.
    std::filesystem::path launchedDesktopFile;
    std::string gtkApplicationId; // _GTK_APPLICATION_ID of its window
    std::string instance;         // WM_CLASS
    std::string windowClass;
    std::filesystem::path executable; // /proc/<pid>/exe
};

class DesktopEntries {
public:
    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS (default /usr/local/share and
    // /usr/share); an entry of an earlier folder hides one of the same id in a later one.
    static std::vector<std::filesystem::path> standardFolders();
    explicit DesktopEntries(std::vector<std::filesystem::path> folders = standardFolders());

    // The first of: the entry of the launch's desktop file, the entry of the GTK application id
    // (or that id as it stands), the entry whose StartupWMClass or id is the window's class or
    // instance (then either ignoring case), the entry whose Exec program is the executable, the
    // entry that owns the window by windowClassOf.
    // The id and the entry's Chinese name, else its name. Without any: the class (the instance
    // when the class is empty) as both. The folders are read again when one of them has
    // changed. Safe on any thread, as is every call here.
    ApplicationName identify(const ProcessClues& clues);
    ApplicationName resolve(std::string_view instance, std::string_view windowClass) {
        return identify({{}, {}, std::string(instance), std::string(windowClass), {}});
    }

    // The entry of this id. Ids that could name a file outside the folders ("/" or "..") or
    // read as an option (a leading "-") name none.
    std::optional<DesktopEntry> find(std::string_view id);
    // The program of the entry when it is installed: its TryExec (when set) and the program its
    // Exec names are found; the program's path with links resolved.
    static std::optional<std::filesystem::path> installedProgram(const DesktopEntry& entry);
    static bool isAcceptableId(std::string_view id);

    // The window class that names the entry's windows whichever process made them: its
    // StartupWMClass, else the file name of the program its Exec names; empty when neither.
    static std::string windowClassOf(const DesktopEntry& entry);
    // Whether a window with this WM_CLASS is the entry's: its instance or class is
    // windowClassOf(entry), ignoring case.
    static bool ownsWindow(const DesktopEntry& entry, std::string_view instance,
                           std::string_view windowClass);

    // One entry file's [Desktop Entry] group; none for what is not a shown application.
    static std::optional<DesktopEntry> parse(std::string_view content, std::string id);

private:
    void reloadIfChanged();
    const DesktopEntry* byMatch(std::string_view instance, std::string_view windowClass) const;
    const DesktopEntry* byProgram(const std::filesystem::path& executable);
    const DesktopEntry* byOwnedWindow(std::string_view instance,
                                      std::string_view windowClass) const;

    std::vector<std::filesystem::path> folders_;
    std::mutex mutex_;
    std::vector<std::filesystem::file_time_type> stamps_;
    bool loaded_ = false;
    std::vector<DesktopEntry> entries_;
    // Each entry's program, found on first need after a load.
    std::optional<std::vector<std::filesystem::path>> programs_;
};

} // namespace nerevo::platform
