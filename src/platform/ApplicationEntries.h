#pragma once

// What an installed application's own entry says of it: on Linux its desktop entry file in one
// of the application folders. Reads the disk; safe on any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo::platform {

struct ApplicationEntryInfo {
    bool isApplication = false; // an application, not a link or a folder
    // The user took it away: it and every entry of its id in a later folder count as gone.
    bool hidden = false;
    // Its name in the given locale, else its plain name; none when it names itself neither way.
    std::optional<std::string> name;
    std::vector<std::string> categories;
    bool operator==(const ApplicationEntryInfo&) const = default;
};

// The folders that hold the entries, the user's own first ($XDG_DATA_HOME/applications, then
// those of $XDG_DATA_DIRS).
std::vector<std::filesystem::path> applicationEntryFolders();

// The entry in the file; none when it cannot be read or holds no entry. The locale is of the
// form "zh_CN.UTF-8@modifier" (every part but the language may be missing).
std::optional<ApplicationEntryInfo> readApplicationEntry(const std::filesystem::path& file,
                                                         std::string_view locale);

// The user's locale for texts: LC_ALL, else LC_MESSAGES, else LANG; "C" when none is set.
std::string userMessageLocale();

} // namespace nerevo::platform
