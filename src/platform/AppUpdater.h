#pragma once

// The program's own updater: it reads the update feed, finds a newer build, downloads and
// verifies it and installs it, checking by itself once a day while automatic checks are on. It
// reports each step to its delegate on the main queue; every cycle, started by the schedule or by
// checkForUpdates(), ends with exactly one didFinishUpdateCycle, unless it ends with the program:
// an install that succeeds starts the new version and quits.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nerevo::platform {

// One update of the feed.
struct AppUpdateItem {
    std::string displayVersion; // "1.2.0"
    std::string build;          // "120": what orders builds

    bool operator==(const AppUpdateItem&) const = default;
};

struct AppUpdaterError {
    // The updater's own errors; `noUpdateFound` in that domain ends a cycle that found nothing.
    static constexpr const char* domain = "nerevo.updater";
    static constexpr std::int64_t noUpdateFound = 1001;

    std::string errorDomain = domain;
    std::int64_t code = 0;
    std::string description; // a whole Chinese sentence
    // The transport's or the system's own text (English) for the log; never shown.
    std::string detail{};

    bool isNoUpdateFound() const { return errorDomain == domain && code == noUpdateFound; }
    // The same failure as the user reads it; the log's detail may differ.
    bool operator==(const AppUpdaterError& other) const {
        return errorDomain == other.errorDomain && code == other.code &&
               description == other.description;
    }
};

// Told of every step, on the main queue.
class AppUpdaterDelegate {
public:
    virtual ~AppUpdaterDelegate() = default;

    virtual void didFindValidUpdate(const AppUpdateItem& item) = 0;
    virtual void didNotFindUpdate() = 0;
    virtual void willDownloadUpdate(const AppUpdateItem& item) = 0;
    virtual void didDownloadUpdate(const AppUpdateItem& item) = 0;
    virtual void willInstallUpdate(const AppUpdateItem& item) = 0;
    virtual void didFailToDownloadUpdate(const AppUpdateItem& item,
                                         const AppUpdaterError& error) = 0;
    virtual void userDidCancelDownload() = 0;
    // Ends every cycle; none, or the no-update report, when nothing went wrong.
    virtual void didFinishUpdateCycle(const std::optional<AppUpdaterError>& error) = 0;
    // A downloaded update waits to be installed when the program quits. True: the delegate
    // calls installNow itself, now or later (it installs, starts the new version and quits);
    // false: the updater shows nothing and installs when the program quits.
    virtual bool willInstallUpdateOnQuit(const AppUpdateItem& item,
                                         std::function<void()> installNow) = 0;
};

class AppUpdater {
public:
    virtual ~AppUpdater() = default;

    // The switches are the updater's own and are kept between runs.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    virtual void setUpdateCheckInterval(std::chrono::seconds interval) = 0;

    // A cycle is running (a check, a download, or an installation).
    virtual bool sessionInProgress() const = 0;
    // Starts a cycle now; does nothing while one runs.
    virtual void checkForUpdates() = 0;
    // When the last check began; none before the first.
    virtual std::optional<std::chrono::system_clock::time_point> lastUpdateCheckDate() const = 0;

    // Called while the program quits: installs a downloaded update that still waits, without
    // starting it. Blocks until it is in place; false when none waited or it failed.
    virtual bool installOnQuit() = 0;
};

} // namespace nerevo::platform
