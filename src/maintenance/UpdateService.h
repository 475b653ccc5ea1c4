#pragma once

// The program's updates: it starts the updater when the build carries an update configuration,
// turns the two update settings into the updater's switches, answers the updater's callbacks,
// keeps a record of the last check in the preferences, watches a manual check for 30 s, checks
// again after the program was updated, installs a downloaded update once the user has been idle
// for five minutes, asks before installing when the user asked for the check, and gives the
// status lines of the settings page. The app shell owns one. Main thread only.

#include "appsettings/AppSettingsStore.h"
#include "core/LogFile.h"
#include "core/NerevoLog.h"
#include "maintenance/AppUpdateCheckState.h"
#include "maintenance/AppUpdateInstallProgress.h"
#include "maintenance/AppUpdateRecord.h"
#include "maintenance/UpdateConfiguration.h"
#include "platform/Alerts.h"
#include "platform/AppUpdater.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/Preferences.h"
#include "platform/Queues.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

class UpdateService : public platform::AppUpdaterDelegate,
                      public std::enable_shared_from_this<UpdateService> {
public:
    static constexpr const char* lastCheckedAtKey = "Nerevo.appUpdateLastCheckedAt";
    static constexpr const char* lastResultKey = "Nerevo.appUpdateLastResult";
    static constexpr const char* lastCheckedVersionKey = "Nerevo.appUpdateLastCheckedVersion";
    static constexpr const char* lastCheckedBuildKey = "Nerevo.appUpdateLastCheckedBuild";
    static constexpr const char* foundVersionKey = "Nerevo.appUpdateFoundVersion";
    static constexpr const char* foundBuildKey = "Nerevo.appUpdateFoundBuild";
    static constexpr const char* pendingVersionKey = "Nerevo.appUpdatePendingInstallVersion";
    static constexpr const char* pendingBuildKey = "Nerevo.appUpdatePendingInstallBuild";
    static constexpr const char* migratedKey = "Nerevo.autoUpdateSettingsMigrated";

    static constexpr std::string_view developmentLine = "开发版 · 未配置更新源，不检查更新";
    static constexpr std::chrono::seconds idleCheckInterval{15};
    static constexpr std::chrono::seconds staleRecheckDelay{3};

    // The updater, made once by startUp with the configuration, calling back the delegate.
    using UpdaterFactory = std::function<std::unique_ptr<platform::AppUpdater>(
        const UpdateConfiguration&, std::weak_ptr<platform::AppUpdaterDelegate>)>;

    struct Environment {
        // None: a development build; nothing is checked.
        std::optional<UpdateConfiguration> configuration;
        std::string currentVersion = "?";
        std::string currentBuild = "?";
        // The zone the record's date is shown in; empty: this process's.
        std::string timeZone;

        // The build's own configuration and identity.
        static Environment ofProcess();
    };

    // Everything given must outlive the service.
    static std::shared_ptr<UpdateService>
    create(Environment environment, UpdaterFactory makeUpdater, platform::Preferences& defaults,
           AppSettingsStore& settings, platform::Alerts& alerts, platform::IdleTime& idleTime,
           platform::MainQueue& main, const platform::Clock& clock,
           LogFile& log = NerevoLog::sharedFile());
    ~UpdateService() override;
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // At start-up: makes the updater, copies its switches into the settings once, applies the
    // settings, reports a pending install of the last run and checks again 3 s later when the
    // record belongs to another version. Does nothing when not configured or already started.
    void startUp();
    void applySettings(const AppSettings& settings);
    // The manual check of the settings page.
    void checkNow();
    // Asks whether to install the downloaded update now; true when it is being installed.
    bool askToInstall(const std::string& version, const std::string& build,
                      const std::function<void()>& install);
    // While the program quits: a downloaded update that still waits is installed now.
    void installOnQuit();

    bool isConfigured() const { return environment_.configuration.has_value(); }
    const std::string& currentVersion() const { return environment_.currentVersion; }
    const std::string& currentBuild() const { return environment_.currentBuild; }
    std::string versionLine() const { return "版本 " + currentVersion(); }
    std::string statusLine() const { return statusLine(installProgress_); }
    // The same line from the check state, the record and the configuration alone.
    std::string checkStatusLine() const { return statusLine(AppUpdateInstallProgress::reset()); }
    // 0 a problem, 1 good, 2 neutral.
    int statusTone() const;
    AppUpdateInstallPhase installPhase() const { return installProgress_.phase; }
    std::optional<std::string> installProgressText() const;
    const AppUpdateInstallProgress& installProgress() const { return installProgress_; }
    std::optional<AppUpdateRecord> loadRecord() const;

    // The updater's automatic checks; false without an updater, where writing does nothing.
    bool automaticChecksEnabled() const;
    void setAutomaticChecksEnabled(bool on);

    // The settings page's refresh, called after every change it shows.
    void setOnCheckFinished(std::function<void()> onCheckFinished) {
        onCheckFinished_ = std::move(onCheckFinished);
    }

    // "beta" when the update feed address names the beta channel (in any letter case), else
    // "stable"; the diagnostics report prints it.
    static std::string_view channel(std::optional<std::string_view> feed);

    // The updater's callbacks.
    void didFindValidUpdate(const platform::AppUpdateItem& item) override;
    void didNotFindUpdate() override;
    void willDownloadUpdate(const platform::AppUpdateItem& item) override;
    void didDownloadUpdate(const platform::AppUpdateItem& item) override;
    void willInstallUpdate(const platform::AppUpdateItem& item) override;
    void didFailToDownloadUpdate(const platform::AppUpdateItem& item,
                                 const platform::AppUpdaterError& error) override;
    void userDidCancelDownload() override;
    void didFinishUpdateCycle(const std::optional<platform::AppUpdaterError>& error) override;
    bool willInstallUpdateOnQuit(const platform::AppUpdateItem& item,
                                 std::function<void()> installNow) override;

private:
    UpdateService(Environment environment, UpdaterFactory makeUpdater,
                  platform::Preferences& defaults, AppSettingsStore& settings,
                  platform::Alerts& alerts, platform::IdleTime& idleTime, platform::MainQueue& main,
                  const platform::Clock& clock, LogFile& log);

    std::string statusLine(const AppUpdateInstallProgress& progress) const;
    std::string formatDate(std::chrono::system_clock::time_point date) const;
    double uptime() const;

    void migrateSettings();
    void reportPendingInstall();
    void checkStaleRecord();
    void runStaleRecheck();
    void onWatchdog();
    void startIdleTimer();
    void onIdleTick();
    void installWhenIdle(double idleSeconds);
    void dropPendingInstall();
    void recordCheck(const std::string& result);
    void settleAndRecord(std::string_view fallback);
    void setProgress(AppUpdateInstallProgress progress);
    // "nv.update.stage" of the current progress, with its texts or the ones given.
    void stageLog();
    void stageLog(const std::string& version, const std::string& build);
    void restoreDownloadSwitch();
    void writePendingKeys(const std::string& version, const std::string& build);
    void checkFinished();
    void log(LogLevel level, std::string_view event, const LogFields& fields = {},
             std::string_view message = {}) const;

    const Environment environment_;
    const UpdaterFactory makeUpdater_;
    platform::Preferences& defaults_;
    AppSettingsStore& settings_;
    platform::Alerts& alerts_;
    platform::IdleTime& idleTime_;
    platform::MainQueue& main_;
    const platform::Clock& clock_;
    LogFile& log_;

    std::unique_ptr<platform::AppUpdater> controller_;
    bool autoInstallEnabled_ = false;
    std::function<void()> pendingInstall_;
    std::string pendingInstallVersion_;
    std::string pendingInstallBuild_;
    platform::CancelToken idleTimer_;
    AppUpdateInstallProgress installProgress_;
    bool staleRecheckScheduled_ = false;
    bool manualCheckRequested_ = false;
    std::optional<bool> autoDownloadBeforeManualCheck_;
    platform::CancelToken watchdogTimer_;
    AppUpdateCheckState checkState_;
    bool cycleReachedUpdate_ = false;
    std::function<void()> onCheckFinished_;
};

} // namespace nerevo
