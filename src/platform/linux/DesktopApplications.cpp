#include "platform/linux/DesktopApplications.h"

#include "platform/linux/DesktopExec.h"
#include "platform/linux/MimeApps.h"

#include <cctype>
#include <chrono>

namespace nerevo::platform {

namespace fs = std::filesystem;

namespace {

// A handler that fails does so at once; one still running after this long took the address.
constexpr auto kOpenVerdict = std::chrono::seconds(2);

// "http" or "https" for a web address that can travel as one argument; none otherwise.
std::optional<std::string> webScheme(std::string_view url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    for (const unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) {
            return std::nullopt;
        }
    }
    return scheme;
}

// Starting the entry's program with these arguments. The launch is the child's own: what this
// process was launched with does not describe it.
LaunchRequest requestFor(const DesktopEntry& entry, std::vector<std::string> arguments,
                         fs::path program) {
    LaunchRequest request;
    request.arguments = std::move(arguments);
    request.program = std::move(program);
    request.workingDirectory = entry.workingDirectory;
    request.environment = {{"GIO_LAUNCHED_DESKTOP_FILE", entry.file.string()},
                           {"GIO_LAUNCHED_DESKTOP_FILE_PID", std::nullopt},
                           {"DESKTOP_STARTUP_ID", std::nullopt}};
    return request;
}

} // namespace

std::unique_ptr<Applications> Applications::create(ProcessLauncher& launcher) {
    return std::make_unique<DesktopApplications>(launcher);
}

DesktopApplications::DesktopApplications(ProcessLauncher& launcher,
                                         std::vector<fs::path> entryFolders,
                                         std::optional<std::vector<fs::path>> mimeAppsFiles)
    : launcher_(launcher)
    , entries_(std::move(entryFolders))
    , mimeAppsFiles_(std::move(mimeAppsFiles)) {}

std::optional<fs::path> DesktopApplications::location(std::string_view appId) {
    const auto entry = entries_.find(appId);
    return entry ? DesktopEntries::installedProgram(*entry) : std::nullopt;
}

AppLaunchResult DesktopApplications::launch(std::string_view appId) {
    const auto entry = entries_.find(appId);
    if (!entry) {
        return {0, AppLaunchError::notFound, {}};
    }
    if (entry->terminal) {
        return {0, AppLaunchError::needsTerminal, {}};
    }
    const auto arguments = execArguments(*entry);
    if (!arguments) {
        return {0, AppLaunchError::invalidEntry, {}};
    }
    const auto program = DesktopEntries::installedProgram(*entry);
    if (!program) {
        return {0, AppLaunchError::notFound, {}};
    }
    LaunchRequest request = requestFor(*entry, *arguments, *program);
    request.applicationId = entry->id;
    // Qt and GTK programs join the accessibility bus when their environment asks them to, so
    // the program started here can be read element by element; nothing desktop-wide changes.
    request.environment.insert(request.environment.end(),
                               {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                {"QT_ACCESSIBILITY", "1"},
                                {"NO_AT_BRIDGE", std::nullopt}});
    const LaunchResult started = launcher_.launch(request);
    if (!started.ok()) {
        return {0, AppLaunchError::spawnFailed, started.error};
    }
    return {started.processId, AppLaunchError::none, {}};
}

bool DesktopApplications::openURL(std::string_view url) {
    const auto scheme = webScheme(url);
    if (!scheme) {
        return false;
    }
    LaunchRequest request;
    const std::vector<fs::path> files = mimeAppsFiles_ ? *mimeAppsFiles_ : mimeAppsListFiles();
    for (const std::string& id : defaultApplicationIds("x-scheme-handler/" + *scheme, files)) {
        const auto entry = entries_.find(id);
        if (!entry || entry->terminal) {
            continue;
        }
        auto arguments = execArguments(*entry, {std::string(url)});
        const auto program = DesktopEntries::installedProgram(*entry);
        if (arguments && program) {
            request = requestFor(*entry, std::move(*arguments), *program);
            break;
        }
    }
    if (request.arguments.empty()) {
        request.arguments = {"xdg-open", std::string(url)};
    }
    // A browser outlives this program: its error output is not tied to a pipe read here.
    request.drainErrorOutput = false;
    const LaunchResult started = launcher_.launch(request);
    if (!started.ok()) {
        return false;
    }
    const auto status = launcher_.waitForExit(started.processId, kOpenVerdict);
    return !status || !status->exit || status->exit->succeeded();
}

} // namespace nerevo::platform
