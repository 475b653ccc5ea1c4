#pragma once

#include "platform/AppUpdater.h"
#include "platform/Clock.h"
#include "platform/CoarseTicker.h"
#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/Queues.h"
#include "platform/linux/updater/UpdateFeed.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo::platform {

// The updater over a signed feed (platform/linux/updater/UpdateFeed.h). A cycle fetches and
// verifies the feed, reports the newest build of this architecture that is newer than the running
// one and, while automatic downloads are on, downloads its archive into a private folder and
// verifies it before the delegate hears of it. Only the per-user versions layout installs
// itself (UpdateInstall.h); anywhere else a found update fails the cycle with
// "这个安装位置不能自动更新，请用安装它的方式升级。". Its switches and last check are kept in the
// preferences under "Nerevo.updater.…".
struct LinuxAppUpdaterEnvironment {
    std::string feedURL;
    std::string publicKey; // base64 of the raw 32-byte Ed25519 key
    std::string currentBuild;
    // Whether a candidate build is newer than the current one: the service's rule.
    std::function<bool(std::string_view candidate, std::string_view current)> isNewer;
    std::string architecture = std::string(updater::hostArchitecture());
    // A folder of this user's own for downloads (made 0700); its contents are the updater's.
    std::filesystem::path downloadDir = processPaths().dataDir / "updates";
    // The running program's file, which says where the program is installed.
    std::filesystem::path executable = executablePath();
    // What the new version is started with after the program's own path.
    std::vector<std::string> relaunchArguments;
    // Ends the program once the new version has been started.
    std::function<void()> quit;
    Duration feedTimeout = std::chrono::seconds(20);
    Duration archiveTimeout = std::chrono::hours(1);
    Duration extractTimeout = std::chrono::minutes(10);
};

// Everything given must outlive the updater. Work on the disk runs on the worker; the schedule
// is looked at at each tick of the ticker.
std::unique_ptr<AppUpdater> makeLinuxAppUpdater(LinuxAppUpdaterEnvironment environment,
                                                HttpClient& http, Preferences& preferences,
                                                MainQueue& main, CoarseTicker& ticker,
                                                SerialQueue& worker, const Clock& clock,
                                                std::weak_ptr<AppUpdaterDelegate> delegate);

namespace updater {
inline constexpr const char* automaticChecksKey = "Nerevo.updater.automaticChecks";
inline constexpr const char* automaticDownloadsKey = "Nerevo.updater.automaticDownloads";
inline constexpr const char* lastCheckKey = "Nerevo.updater.lastCheckAt";

// Error codes of AppUpdaterError::domain, besides AppUpdaterError::noUpdateFound.
enum class ErrorCode : std::int64_t {
    feedUnavailable = 1,
    feedInvalid = 2,
    downloadFailed = 3,
    archiveInvalid = 4,
    locationNotUpdatable = 5,
    installFailed = 6,
    relaunchFailed = 7,
};
} // namespace updater

} // namespace nerevo::platform
