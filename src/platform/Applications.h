#pragma once

// The desktop's installed applications, known by id (on Linux the desktop entry id): where one
// is installed, starting one, and opening a web address with the desktop's default handler.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo::platform {

class ProcessLauncher;

enum class AppLaunchError {
    none,
    notFound,      // no installed application has this id
    invalidEntry,  // its entry does not say how to start it
    needsTerminal, // it runs only inside a terminal
    spawnFailed,   // the system refused to start its program (see systemError)
};

struct AppLaunchResult {
    int processId = 0; // the started program, once its exec succeeded
    AppLaunchError error = AppLaunchError::none;
    int systemError = 0; // the errno of a spawnFailed
    bool ok() const { return error == AppLaunchError::none; }
};

// Every call may read the disk; openURL waits up to two seconds. Safe on any thread.
class Applications {
public:
    // The desktop's own: its entries and default handlers, children started by the launcher.
    static std::unique_ptr<Applications> create(ProcessLauncher& launcher);
    virtual ~Applications() = default;

    // The program of the installed application with this id; none when it is not installed.
    virtual std::optional<std::filesystem::path> location(std::string_view appId) = 0;
    // Starts the application without documents; the child is the application itself. Its
    // environment asks its toolkit (Qt, GTK) to offer its interface to Accessibility.
    virtual AppLaunchResult launch(std::string_view appId) = 0;
    // Hands an http or https address to the desktop's handler for it as one argument; true when
    // the handler started and did not fail within two seconds.
    virtual bool openURL(std::string_view url) = 0;
};

} // namespace nerevo::platform
