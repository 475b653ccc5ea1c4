#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo::platform {

// Whether the desktop starts the program with the user's session: on Linux an XDG autostart
// entry of the application id (the user's own folder first) that is neither hidden nor
// switched off.
bool isLoginItemEnabled(std::string_view applicationId);

// Starting this program with the user's session, as the settings window's switch asks.
class LoginItem {
public:
    // requiresInstall: the program runs from its build tree and starts with the session only
    // once it is installed ("make install").
    enum class Status { enabled, notRegistered, requiresApproval, requiresInstall };

    // The user's autostart entry of the id, starting the executable. From a build tree no entry
    // is written; one that already starts the executable can still be removed.
    static std::unique_ptr<LoginItem>
    createXdg(std::string applicationId, std::filesystem::path executable, bool fromBuildTree);
    virtual ~LoginItem() = default;

    // Each returns why it failed, in the user's language; none on success.
    virtual std::optional<std::string> registerItem() = 0;
    virtual std::optional<std::string> unregisterItem() = 0;
    // Enabled only when the entry the desktop reads first starts this program.
    virtual Status status() const = 0;
};

// The Exec value that runs the program with no arguments: quoted by the desktop entry rules.
std::string desktopExecValue(const std::filesystem::path& program);

} // namespace nerevo::platform
