#include "maintenance/UpdateService.h"

#include "core/BuildInfo.h"
#include "maintenance/AppUpdateSummary.h"
#include "maintenance/AutoUpdatePolicy.h"
#include "maintenance/CalendarFields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nerevo {

namespace {

constexpr const char* boolText(bool value) {
    return value ? "true" : "false";
}

// The updater's own words for the failure go to the log, not to the user.
LogFields withDetail(LogFields fields, const platform::AppUpdaterError& error) {
    if (!error.detail.empty()) {
        fields.emplace_back("detail", error.detail);
    }
    return fields;
}

std::chrono::nanoseconds seconds(double value) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(value));
}

} // namespace

UpdateService::Environment UpdateService::Environment::ofProcess() {
    Environment environment;
    environment.configuration = UpdateConfiguration::current();
    if (!BuildInfo::version.empty()) {
        environment.currentVersion = std::string(BuildInfo::version);
    }
    if (!BuildInfo::build.empty()) {
        environment.currentBuild = std::string(BuildInfo::build);
    }
    return environment;
}

std::shared_ptr<UpdateService>
UpdateService::create(Environment environment, UpdaterFactory makeUpdater,
                      platform::Preferences& defaults, AppSettingsStore& settings,
                      platform::Alerts& alerts, platform::IdleTime& idleTime,
                      platform::MainQueue& main, const platform::Clock& clock, LogFile& log) {
    return std::shared_ptr<UpdateService>(
        new UpdateService(std::move(environment), std::move(makeUpdater), defaults, settings,
                          alerts, idleTime, main, clock, log));
}

UpdateService::UpdateService(Environment environment, UpdaterFactory makeUpdater,
                             platform::Preferences& defaults, AppSettingsStore& settings,
                             platform::Alerts& alerts, platform::IdleTime& idleTime,
                             platform::MainQueue& main, const platform::Clock& clock, LogFile& log)
    : environment_(std::move(environment))
    , makeUpdater_(std::move(makeUpdater))
    , defaults_(defaults)
    , settings_(settings)
    , alerts_(alerts)
    , idleTime_(idleTime)
    , main_(main)
    , clock_(clock)
    , log_(log) {}

UpdateService::~UpdateService() {
    idleTimer_.cancel();
    watchdogTimer_.cancel();
}

// Start-up and settings.

void UpdateService::startUp() {
    if (controller_ || !isConfigured() || !makeUpdater_) {
        return;
    }
    controller_ = makeUpdater_(*environment_.configuration, weak_from_this());
    if (!controller_) {
        return;
    }
    migrateSettings();
    applySettings(*settings_.snapshot());
    reportPendingInstall();
    checkStaleRecord();
}

// Once: the updater's own switches become the settings; everyone else hears of it through the
// settings store.
void UpdateService::migrateSettings() {
    if (defaults_.flag(migratedKey) == true) {
        return;
    }
    const bool check = controller_->automaticallyChecksForUpdates();
    const bool install = controller_->automaticallyDownloadsUpdates();
    settings_.update([&](AppSettings& settings) {
        settings.autoCheckAppUpdate = check;
        settings.autoInstallAppUpdate = install;
    });
    defaults_.setFlag(migratedKey, true);
    log(LogLevel::info, "nv.update.migrate.ok",
        {{"check", boolText(check)}, {"install", boolText(install)}});
}

void UpdateService::reportPendingInstall() {
    const auto version = defaults_.string(pendingVersionKey);
    const auto build = defaults_.string(pendingBuildKey);
    if (!version || !build) {
        return;
    }
    defaults_.remove(pendingVersionKey);
    defaults_.remove(pendingBuildKey);
    if (*version == currentVersion() && *build == currentBuild()) {
        setProgress(AppUpdateInstallProgress::installed(*version, *build));
        log(LogLevel::info, "nv.update.result",
            {{"code", "update_installed"}, {"ok", "1"}, {"version", *version}, {"build", *build}},
            "已安装新版本 " + *version + "（构建 " + *build + "）");
        log(LogLevel::info, "nv.update.install.ok", {{"version", *version}, {"build", *build}});
        checkFinished();
    } else {
        log(LogLevel::info, "nv.update.install.fail",
            {{"code", "update_pending_mismatch"}, {"version", *version}, {"build", *build}},
            "与当前 " + currentVersion() + "（构建 " + currentBuild() + "）不符，丢弃");
    }
}

void UpdateService::checkStaleRecord() {
    const auto record = loadRecord();
    if (!record || record->resolution(currentVersion(), currentBuild()).kind !=
                       AppUpdateRecordResolution::Kind::stale) {
        return;
    }
    log(LogLevel::info, "nv.update.state.stale",
        {{"code", "update_record_stale"},
         {"checked_version", record->checkedVersion},
         {"checked_build", record->checkedBuild},
         {"version", currentVersion()},
         {"build", currentBuild()}});
    if (staleRecheckScheduled_ || !controller_->automaticallyChecksForUpdates()) {
        return;
    }
    staleRecheckScheduled_ = true;
    main_.after(staleRecheckDelay, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->runStaleRecheck();
        }
    });
}

void UpdateService::runStaleRecheck() {
    const auto record = loadRecord();
    if (controller_ && isConfigured() && record &&
        record->resolution(currentVersion(), currentBuild()).kind ==
            AppUpdateRecordResolution::Kind::stale) {
        log(LogLevel::info, "nv.update.check.auto", {{"code", "update_version_changed"}});
        controller_->checkForUpdates();
    }
    staleRecheckScheduled_ = false;
}

void UpdateService::applySettings(const AppSettings& settings) {
    autoInstallEnabled_ = settings.autoInstallAppUpdate;
    if (!autoInstallEnabled_) {
        dropPendingInstall();
        if (installProgress_.phase == AppUpdateInstallPhase::readyToInstall ||
            installProgress_.phase == AppUpdateInstallPhase::installing) {
            setProgress(AppUpdateInstallProgress::reset());
        }
    }
    if (controller_) {
        const bool enabled = AutoUpdatePolicy::appUpdaterEnabled(settings.autoCheckAppUpdate,
                                                                 settings.autoInstallAppUpdate);
        controller_->setUpdateCheckInterval(
            std::chrono::seconds(static_cast<std::int64_t>(AutoUpdatePolicy::interval)));
        controller_->setAutomaticallyChecksForUpdates(enabled);
        // A manual check downloads until its cycle ends (settings change on the way, the
        // lexicon update it starts among them); the settings' switch comes back then.
        if (autoDownloadBeforeManualCheck_) {
            autoDownloadBeforeManualCheck_ = enabled;
        } else {
            controller_->setAutomaticallyDownloadsUpdates(enabled);
        }
    }
}

// The manual check.

void UpdateService::checkNow() {
    if (!isConfigured()) {
        return;
    }
    startUp();
    if (!controller_) {
        return;
    }
    manualCheckRequested_ = true;
    if (!autoDownloadBeforeManualCheck_) {
        autoDownloadBeforeManualCheck_ = controller_->automaticallyDownloadsUpdates();
        controller_->setAutomaticallyDownloadsUpdates(true);
    }
    if (pendingInstall_) {
        log(LogLevel::info, "nv.update.check.manual", {{"pending", pendingInstallVersion_}},
            "已有下载好的版本，改为立即询问");
        idleTimer_.cancel();
        idleTimer_ = {};
        const std::function<void()> install = pendingInstall_;
        if (askToInstall(pendingInstallVersion_, pendingInstallBuild_, install)) {
            dropPendingInstall();
        } else {
            // "稍后": the update still waits for idleness, as the progress says.
            startIdleTimer();
        }
        restoreDownloadSwitch();
        manualCheckRequested_ = false;
        return;
    }
    if (!checkState_.begin(controller_->sessionInProgress(), uptime())) {
        log(LogLevel::info, "nv.update.check.merge", {}, "已有后台会话，合并");
        return;
    }
    setProgress(AppUpdateInstallProgress::checking());
    staleRecheckScheduled_ = false;
    watchdogTimer_.cancel();
    watchdogTimer_ = main_.after(seconds(AppUpdateCheckState::timeout), [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->onWatchdog();
        }
    });
    log(LogLevel::info, "nv.update.check.manual", {{"phase", "start"}});
    controller_->checkForUpdates();
}

void UpdateService::onWatchdog() {
    watchdogTimer_ = {};
    if (const auto text = checkState_.timeoutIfNeeded(uptime())) {
        recordCheck(*text);
    }
}

bool UpdateService::askToInstall(const std::string& version, const std::string& build,
                                 const std::function<void()>& install) {
    writePendingKeys(version, build);
    const platform::Alert alert{"新版本已下载",
                                (version.empty() ? std::string("新版本") : version) +
                                    " 已准备好。现在重启并安装吗？",
                                {"现在安装", "稍后"}};
    if (alerts_.runModal(alert) == 0) {
        log(LogLevel::info, "nv.update.install.now");
        setProgress(AppUpdateInstallProgress::installing(version, build));
        stageLog();
        if (install) {
            install();
        }
        return true;
    }
    log(LogLevel::info, "nv.update.install.later");
    // Without automatic installation nothing installs it before the program quits.
    setProgress(autoInstallEnabled_
                    ? AppUpdateInstallProgress::readyToInstall(version, build)
                    : AppUpdateInstallProgress::readyToInstallOnQuit(version, build));
    stageLog();
    return false;
}

void UpdateService::installOnQuit() {
    if (controller_) {
        controller_->installOnQuit();
    }
}

// The updater's callbacks.

void UpdateService::didFindValidUpdate(const platform::AppUpdateItem& item) {
    const std::string& v = item.displayVersion;
    const std::string& b = item.build;
    if (AppUpdateVersion::isNewer(b, currentBuild())) {
        cycleReachedUpdate_ = true;
        checkState_.recordFound(v, b);
        setProgress(AppUpdateInstallProgress::found(v, b));
        stageLog();
        checkFinished();
        settleAndRecord("发现新版本 " + v);
        return;
    }
    log(LogLevel::warn, "nv.update.result",
        {{"code", "update_version_not_newer"},
         {"ok", "0"},
         {"version", v},
         {"build", b},
         {"current_build", currentBuild()}},
        "更新源条目的构建号不高于当前，按已是最新处理。");
    checkState_.markNoUpdate();
    settleAndRecord("已是最新");
}

void UpdateService::didNotFindUpdate() {
    checkState_.markNoUpdate();
    setProgress(AppUpdateInstallProgress::reset());
    checkFinished();
    settleAndRecord("已是最新");
}

void UpdateService::willDownloadUpdate(const platform::AppUpdateItem& item) {
    setProgress(AppUpdateInstallProgress::downloading(item.displayVersion, item.build));
    stageLog();
    checkFinished();
}

void UpdateService::didDownloadUpdate(const platform::AppUpdateItem& item) {
    setProgress(AppUpdateInstallProgress::readyToInstall(item.displayVersion, item.build));
    stageLog();
    log(LogLevel::info, "nv.update.result",
        {{"code", "update_downloaded"},
         {"ok", "1"},
         {"version", item.displayVersion},
         {"build", item.build}},
        "新版本已下载，等待安装。");
    checkFinished();
}

void UpdateService::willInstallUpdate(const platform::AppUpdateItem& item) {
    setProgress(AppUpdateInstallProgress::installing(item.displayVersion, item.build));
    stageLog();
    checkFinished();
}

void UpdateService::didFailToDownloadUpdate(const platform::AppUpdateItem& item,
                                            const platform::AppUpdaterError& error) {
    setProgress(AppUpdateInstallProgress::failed());
    stageLog(item.displayVersion, item.build);
    checkFinished();
    log(LogLevel::warn, "nv.update.result",
        withDetail({{"code", "update_download_failed"},
                    {"ok", "0"},
                    {"version", item.displayVersion},
                    {"domain", error.errorDomain},
                    {"error_code", std::to_string(error.code)}},
                   error),
        error.description);
}

void UpdateService::userDidCancelDownload() {
    setProgress(AppUpdateInstallProgress::reset());
    checkFinished();
}

void UpdateService::didFinishUpdateCycle(const std::optional<platform::AppUpdaterError>& error) {
    const bool failed = error && !error->isNoUpdateFound();
    std::string_view fallback = "已是最新";
    if (failed) {
        setProgress(AppUpdateInstallProgress::failed());
        log(LogLevel::warn, "nv.update.result",
            withDetail(
                {{"code", cycleReachedUpdate_ ? "update_install_failed" : "update_check_failed"},
                 {"ok", "0"},
                 {"domain", error->errorDomain},
                 {"error_code", std::to_string(error->code)}},
                *error),
            error->description);
        fallback = AppUpdateCheckState::failureText;
    }
    cycleReachedUpdate_ = false;
    settleAndRecord(fallback);
    if (!failed && (installProgress_.phase == AppUpdateInstallPhase::checking ||
                    installProgress_.phase == AppUpdateInstallPhase::found)) {
        setProgress(AppUpdateInstallProgress::reset());
    }
    checkFinished();
    checkState_.resetCycle();
    manualCheckRequested_ = false;
    restoreDownloadSwitch();
}

bool UpdateService::willInstallUpdateOnQuit(const platform::AppUpdateItem& item,
                                            std::function<void()> installNow) {
    const std::string& v = item.displayVersion;
    const std::string& b = item.build;
    writePendingKeys(v, b);
    if (manualCheckRequested_) {
        manualCheckRequested_ = false;
        restoreDownloadSwitch();
        dropPendingInstall();
        setProgress(AppUpdateInstallProgress::readyToInstall(v, b));
        stageLog();
        checkFinished();
        log(LogLevel::info, "nv.update.download.ok", {{"version", v}, {"trigger", "manual"}});
        if (askToInstall(v, b, installNow)) {
            return true;
        }
        if (!autoInstallEnabled_) {
            return false; // installed when the program quits
        }
        // "稍后" with automatic installation: it waits for idleness, as the progress says.
        pendingInstall_ = std::move(installNow);
        pendingInstallVersion_ = v;
        pendingInstallBuild_ = b;
        startIdleTimer();
        return true;
    }
    if (!autoInstallEnabled_) {
        setProgress(AppUpdateInstallProgress::readyToInstallOnQuit(v, b));
        stageLog();
        checkFinished();
        return false;
    }
    pendingInstall_ = std::move(installNow);
    pendingInstallVersion_ = v;
    pendingInstallBuild_ = b;
    setProgress(AppUpdateInstallProgress::readyToInstall(v, b));
    stageLog();
    checkFinished();
    startIdleTimer();
    log(LogLevel::info, "nv.update.download.ok",
        {{"version", v},
         {"trigger", "background"},
         {"idle_s", std::to_string(static_cast<int>(AutoUpdatePolicy::idleInstallSeconds))}});
    return true;
}

// Idle installation.

void UpdateService::startIdleTimer() {
    idleTimer_.cancel();
    idleTimer_ = main_.every(idleCheckInterval, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->onIdleTick();
        }
    });
}

void UpdateService::onIdleTick() {
    if (!pendingInstall_) {
        return;
    }
    if (!autoInstallEnabled_) {
        dropPendingInstall();
        setProgress(AppUpdateInstallProgress::reset());
        checkFinished();
        return;
    }
    idleTime_.secondsSinceLastInput([weak = weak_from_this()](double idleSeconds) {
        if (const auto self = weak.lock()) {
            self->installWhenIdle(idleSeconds);
        }
    });
}

void UpdateService::installWhenIdle(double idleSeconds) {
    // The answer comes a moment after the tick: the update may have gone meanwhile.
    if (!pendingInstall_ || !autoInstallEnabled_ ||
        !(idleSeconds >= AutoUpdatePolicy::idleInstallSeconds)) {
        return;
    }
    const std::function<void()> install = std::move(pendingInstall_);
    const std::string version = std::move(pendingInstallVersion_);
    const std::string build = std::move(pendingInstallBuild_);
    dropPendingInstall();
    writePendingKeys(version, build);
    setProgress(AppUpdateInstallProgress::installing(version, build));
    stageLog();
    checkFinished();
    log(LogLevel::info, "nv.update.install.idle",
        {{"idle_s", std::to_string(static_cast<std::int64_t>(std::floor(idleSeconds)))}});
    install();
}

void UpdateService::dropPendingInstall() {
    pendingInstall_ = nullptr;
    pendingInstallVersion_.clear();
    pendingInstallBuild_.clear();
    idleTimer_.cancel();
    idleTimer_ = {};
}

// Records, logs and status.

void UpdateService::settleAndRecord(std::string_view fallback) {
    if (const auto text = checkState_.settle(fallback)) {
        recordCheck(*text);
    }
}

void UpdateService::recordCheck(const std::string& result) {
    watchdogTimer_.cancel();
    watchdogTimer_ = {};
    const double now = std::chrono::duration<double>(clock_.now().time_since_epoch()).count();
    defaults_.setNumber(lastCheckedAtKey, now);
    defaults_.setString(lastResultKey, result);
    defaults_.setString(lastCheckedVersionKey, currentVersion());
    defaults_.setString(lastCheckedBuildKey, currentBuild());
    if (checkState_.foundVersion) {
        defaults_.setString(foundVersionKey, *checkState_.foundVersion);
    } else {
        defaults_.remove(foundVersionKey);
    }
    if (checkState_.foundBuild) {
        defaults_.setString(foundBuildKey, *checkState_.foundBuild);
    } else {
        defaults_.remove(foundBuildKey);
    }
    log(LogLevel::info, "nv.update.check.done",
        {{"version", currentVersion()}, {"build", currentBuild()}}, result);
    checkFinished();
}

std::optional<AppUpdateRecord> UpdateService::loadRecord() const {
    const auto checkedAt = defaults_.number(lastCheckedAtKey);
    const auto result = defaults_.string(lastResultKey);
    const auto version = defaults_.string(lastCheckedVersionKey);
    const auto build = defaults_.string(lastCheckedBuildKey);
    if (!checkedAt || !(*checkedAt > 0) || !result || result->empty() || !version || !build) {
        return std::nullopt;
    }
    AppUpdateRecord record;
    record.checkedAt = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(std::min(*checkedAt, 7258118400.0))));
    record.result = *result;
    record.checkedVersion = *version;
    record.checkedBuild = *build;
    record.foundVersion = defaults_.string(foundVersionKey);
    record.foundBuild = defaults_.string(foundBuildKey);
    return record;
}

void UpdateService::setProgress(AppUpdateInstallProgress progress) {
    installProgress_ = std::move(progress);
}

void UpdateService::stageLog() {
    stageLog(installProgress_.version, installProgress_.build);
}

void UpdateService::stageLog(const std::string& version, const std::string& build) {
    const auto text = installProgress_.text();
    const std::string phase(toRaw(installProgress_.phase));
    log(LogLevel::info, "nv.update.stage",
        {{"code", phase}, {"version", version}, {"build", build}, {"ok", "1"}},
        text ? *text : phase);
}

void UpdateService::restoreDownloadSwitch() {
    if (autoDownloadBeforeManualCheck_) {
        if (controller_) {
            controller_->setAutomaticallyDownloadsUpdates(*autoDownloadBeforeManualCheck_);
        }
        autoDownloadBeforeManualCheck_.reset();
    }
}

void UpdateService::writePendingKeys(const std::string& version, const std::string& build) {
    defaults_.setString(pendingVersionKey, version);
    defaults_.setString(pendingBuildKey, build);
}

void UpdateService::checkFinished() {
    if (onCheckFinished_) {
        onCheckFinished_();
    }
}

void UpdateService::log(LogLevel level, std::string_view event, const LogFields& fields,
                        std::string_view message) const {
    NerevoLog::event(level, event, fields, message, log_);
}

double UpdateService::uptime() const {
    return std::chrono::duration<double>(clock_.monotonicNow().time_since_epoch()).count();
}

std::string UpdateService::formatDate(std::chrono::system_clock::time_point date) const {
    const auto fields = calendarFields(date, environment_.timeZone);
    if (!fields) {
        return "?";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", fields->year, fields->month,
                  fields->day, fields->hour, fields->minute);
    return text;
}

std::string UpdateService::statusLine(const AppUpdateInstallProgress& progress) const {
    if (!isConfigured()) {
        return std::string(developmentLine);
    }
    if (auto line = AppUpdateSummary::text(
            loadRecord(), currentVersion(), currentBuild(), progress, checkState_.isChecking,
            [this](std::chrono::system_clock::time_point date) { return formatDate(date); })) {
        return std::move(*line);
    }
    if (controller_) {
        if (const auto last = controller_->lastUpdateCheckDate()) {
            return "上次检查：" + formatDate(*last);
        }
    }
    return "更新通道已就绪";
}

int UpdateService::statusTone() const {
    if (!isConfigured() || checkState_.isChecking) {
        return 2;
    }
    switch (installProgress_.phase) {
    case AppUpdateInstallPhase::downloading:
        return 2;
    case AppUpdateInstallPhase::readyToInstall:
    case AppUpdateInstallPhase::installing:
    case AppUpdateInstallPhase::installed:
        return 1;
    case AppUpdateInstallPhase::failed:
        return 0;
    case AppUpdateInstallPhase::idle:
    case AppUpdateInstallPhase::checking:
    case AppUpdateInstallPhase::found:
        break;
    }
    const auto record = loadRecord();
    if (!record) {
        return 2;
    }
    const AppUpdateRecordResolution resolution =
        record->resolution(currentVersion(), currentBuild());
    switch (resolution.kind) {
    case AppUpdateRecordResolution::Kind::upgraded:
        return 1;
    case AppUpdateRecordResolution::Kind::stale:
        return 2;
    case AppUpdateRecordResolution::Kind::current:
        break;
    }
    return resolution.result.starts_with("检查失败") || resolution.result.starts_with("检查超时")
               ? 0
               : 1;
}

std::optional<std::string> UpdateService::installProgressText() const {
    return installProgress_.showsProgress() ? installProgress_.text() : std::nullopt;
}

bool UpdateService::automaticChecksEnabled() const {
    return controller_ && controller_->automaticallyChecksForUpdates();
}

void UpdateService::setAutomaticChecksEnabled(bool on) {
    if (controller_) {
        controller_->setAutomaticallyChecksForUpdates(on);
    }
}

std::string_view UpdateService::channel(std::optional<std::string_view> feed) {
    if (!feed || feed->empty()) {
        return "stable";
    }
    // No letter outside ASCII lower-cases to one of "beta", so an ASCII fold is enough.
    constexpr std::string_view beta = "beta";
    const auto match =
        std::search(feed->begin(), feed->end(), beta.begin(), beta.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
    return match != feed->end() ? "beta" : "stable";
}

} // namespace nerevo
