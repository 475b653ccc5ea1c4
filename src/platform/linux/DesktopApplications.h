#pragma once

// The applications of the desktop entries: an application is installed when its entry is
// valid and its program is found; it starts by its Exec line as an argument vector, and web
// addresses go to the handler mimeapps.list names for their scheme, else to xdg-open.

#include "platform/Applications.h"
#include "platform/ProcessLauncher.h"
#include "platform/linux/DesktopEntries.h"

#include <optional>
#include <vector>

namespace nerevo::platform {

class DesktopApplications final : public Applications {
public:
    // mimeAppsFiles: none for the standard files, found again at each call.
    explicit DesktopApplications(
        ProcessLauncher& launcher,
        std::vector<std::filesystem::path> entryFolders = DesktopEntries::standardFolders(),
        std::optional<std::vector<std::filesystem::path>> mimeAppsFiles = std::nullopt);

    std::optional<std::filesystem::path> location(std::string_view appId) override;
    AppLaunchResult launch(std::string_view appId) override;
    bool openURL(std::string_view url) override;

private:
    ProcessLauncher& launcher_;
    DesktopEntries entries_;
    std::optional<std::vector<std::filesystem::path>> mimeAppsFiles_;
};

} // namespace nerevo::platform
