#pragma once

// The one object that owns the running program: every long-lived service, the settings store,
// the tray icon and the windows, and the small state the shell's flows share. It creates the
// services (nothing starts), brings them up in a fixed order at start-up, pushes every new
// settings record into them and watches the screens, the desktop's appearance and the
// accessibility permission. Each flow lives in a file of its own:
//   StartUp.cpp        start-up, the single-instance guard, the start-up events, exit
//   ApplySettings.cpp  the settings record into every service, pause
//   Watchers.cpp       screens, appearance, the permission watch and the tray icon's look
//   CaptureFlow        captured text to the card or a direct jump
//   JumpFlow           direct jumps, jump outcomes, the history, not-this-one marks
//   PanelsFlow         the tray icon's clicks, the console and the recent jumps
//   SettingsWiring     the settings window and the links to the desktop's settings
//   ShellCommands      the demonstration card, clearing the history, the diagnostics export,
//                      notification clicks
//   RemoteFlow         the cross-device engine: its handlers, settings and the peer's presence
// Main thread only; handlers given to services and windows hold the delegate weakly.

#include "app/shell/CaptureFlow.h"
#include "app/shell/JumpFlow.h"
#include "app/shell/PanelsFlow.h"
#include "app/shell/RemoteFlow.h"
#include "app/shell/SettingsWiring.h"
#include "app/shell/ShellCommands.h"
#include "app/shell/ShellPlatform.h"
#include "app/shell/ShellState.h"
#include "appsettings/AppSettingsStore.h"
#include "capture/AutoSilenceList.h"
#include "capture/ClipboardCopyMonitor.h"
#include "capture/ClipboardFallback.h"
#include "capture/ClipboardImageReader.h"
#include "capture/MouseUpFallback.h"
#include "capture/RegionOCRController.h"
#include "capture/ScreenRegionCapture.h"
#include "core/HotkeyBinding.h"
#include "core/UsageStats.h"
#include "jump/JumpHistory.h"
#include "jump/JumpReturnMonitor.h"
#include "maintenance/LexiconAutoUpdater.h"
#include "maintenance/UpdateService.h"
#include "platform/Files.h"
#include "platform/LocalSignal.h"
#include "recognition/RecognitionService.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace nerevo {

class QtRegionOverlayHost;
class RemotePairingWindowController;
class SettingsWindowController;

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    static constexpr const char* kRelaunchAfterRenameKey = "Nerevo.relaunchAfterRename";
    static constexpr const char* kAutoSilenceMigratedKey = "Nerevo.autoSilenceReset018";
    static constexpr const char* kWelcomeSeenKey = "Nerevo.welcomeSeen";
    static constexpr const char* kAccessibilityAskedKey = "Nerevo.accessibilityAsked";

    static constexpr std::string_view kAlreadyRunningLine =
        "禾鸢已经在运行：这次启动的实例已退出，当前这个继续工作。";
    static constexpr std::string_view kNoTrayLine =
        "禾鸢：还没有找到系统托盘，图标会在托盘出现后显示。";

    // After a relaunch the predecessor may still hold the lock this long: 16 tries 0.2 s apart.
    static constexpr int kRelaunchLockAttempts = 16;
    static constexpr std::chrono::milliseconds kRelaunchLockPause{200};
    static constexpr std::chrono::seconds kTrustCheckInterval{5};
    static constexpr std::chrono::milliseconds kRegionHotkeyRefreshDelay{1500};

    // Creates and wires nothing but the services themselves; the settings and the auto-silence
    // state are read from the defaults.
    static std::shared_ptr<AppDelegate> create(ShellPlatform platform);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Start-up and exit (StartUp.cpp).
    // Brings the program up; ends early (and has the program quit) when another instance runs.
    void applicationDidFinishLaunching();
    // While the program quits: stops the cross-device engine, installs a waiting update.
    void applicationWillTerminate();
    // There are no application bundles to rename on Linux: always false.
    bool relaunchFromApplicationsUnderOwnName();
    // True when start-up may go on: the lock is held, or it cannot be used at all.
    bool acquireInstanceLock();
    void logStartup();
    void showWelcomeWindow();
    void showSettingsLoadAlert(const std::string& notice);
    void showDuplicateLaunchNotice();
    // The welcome window's demonstration card.
    void showDemoFromWelcome();
    // The pairing window, built anew for another scale; nothing before the engine exists.
    void showPairingWindow();
    RemotePairingWindowController* pairingWindow() const { return pairingWindow_.get(); }
    // The region capture's two handlers: the settings window stays out of the picture.
    void hideSettingsWindowForCapture();
    void restoreSettingsWindowAfterCapture();

    // Settings and pause (ApplySettings.cpp).
    // The region hot key of a record: never the return hot key's combination.
    static HotkeyBinding regionOCRBinding(const AppSettings& record);
    // Applies the change to the current record through the store (with the region binding
    // normalised), then pushes the result into every service; an open settings window is
    // reloaded when asked.
    void applySettings(const AppSettingsStore::Change& change, bool reloadSettingsWindow = true);
    void togglePause();

    // Watchers and the tray icon (Watchers.cpp).
    // "1512x982@2.00,1920x1080@1.00": each screen's size in whole points and its scale.
    static std::string screenSignature(const std::vector<platform::Screen>& screens);
    std::string screenSignature() const;
    void handleScreenParametersChange();
    void applyAppearance();
    void handleThemeChange();
    void refreshStatusItem();
    void checkAccessibilityTrust();
    // "禾鸢 v0.1.0 · 运行中｜选中股票名，一眼看行情" and its other states.
    std::string statusItemToolTip(bool trusted) const;

    // The status item's click; the panels' flow is connected here.
    void statusItemClicked(const platform::StatusItemClick& click);
    // The visible console and recent-jumps panel shown anew; at most every 0.5 s unless
    // unthrottled.
    void refreshPanels(bool unthrottled);

    // The version users see; "0.1" when the build does not say.
    std::string appVersionText() const;
    // A peer counts as paired once the cross-device engine exists and holds a pair record.
    bool isPeerPaired() const;

    // The current record: the store's, never a copy of the delegate's own.
    AppSettingsStore::Snapshot settings() const { return store_->snapshot(); }
    AppSettingsStore& settingsStore() { return *store_; }
    RecognitionService& recognition() { return *recognition_; }
    AutoSilenceList& autoSilence() { return *autoSilence_; }
    ClipboardCopyMonitor& copyMonitor() { return *copyMonitor_; }
    RegionOCRController& regionOCR() { return *regionOCR_; }
    ScreenRegionCapture& regionCapture() { return *screenCapture_; }
    platform::StatusItem* statusItem() const { return statusItem_.get(); }
    ShellCard* card() const { return card_.get(); }
    SelectionObserver& observer() { return *observer_; }
    MouseUpFallback* mouseFallback() { return mouseFallback_.get(); }
    JumpReturnMonitor* jumpReturn() { return jumpReturn_.get(); }
    CaptureFlow& capture() { return *capture_; }
    JumpFlow& jumps() { return *jumps_; }
    ShellCommands& commands() { return *commands_; }
    PanelsFlow& panels() { return *panels_; }
    SettingsWiring& settingsWiring() { return *settingsWiring_; }
    RemoteFlow& remote() { return *remote_; }
    UsageStats& usage() { return usage_; }

    bool isPaused() const { return state_.isPaused; }
    bool lastTrusted() const { return lastTrusted_; }
    const ShellState& state() const { return state_; }
    const std::string& lastSelectionSummary() const { return state_.lastSelectionSummary; }
    const std::string& screenWatchSignature() const { return screenWatchSignature_; }
    bool holdsInstanceLock() const { return instanceLock_.has_value(); }

private:
    explicit AppDelegate(ShellPlatform platform);

    std::weak_ptr<AppDelegate> weak() { return weak_from_this(); }
    static JumpProbe::LogFunction jumpLog(LogFile& file);
    static std::function<void(std::string_view)> remoteTestLog(const ShellPlatform& platform);
    CaptureFlow::Hooks captureHooks();
    JumpFlow::Hooks jumpHooks();
    PanelsFlow::Hooks panelHooks();
    SettingsWiring::Hooks settingsHooks();
    SettingsWindowController* settingsWindow() const { return settingsWiring_->window(); }
    void log(std::string_view event, const LogFields& fields = {}, std::string_view message = {});
    std::size_t windowCount() const;

    // Start-up steps.
    void recordScreens();
    void watchScreens();
    // One of the program's own windows became active: the panels are shown anew at once.
    void watchActivation();
    void migrateAutoSilence();
    void createStatusItem();
    void loadLexicon();
    void wireCapture();
    void handleNotificationClick(const platform::UserNotifications::UserInfo& userInfo);
    void wireRegionOCR();
    void applyReturnHotkey(const AppSettings& record);
    // The mouse-up fallback runs while capture is trusted and not paused.
    void updateMouseFallback(bool trusted);
    void startCaptureIfTrusted();
    void startTrustWatch();
    void observeDuplicateLaunchesAndTheme();

    // The record into every service; what changed is judged against the record pushed before.
    void pushSettings(const AppSettingsStore::Snapshot& record, bool reloadSettingsWindow);
    // A record written by another owner of the store, once the main queue gets to it.
    void pushLatestSettings();

    ShellPlatform platform_;

    // Services, in the order they are created.
    std::unique_ptr<AppSettingsStore> store_;
    std::unique_ptr<RecognitionService> recognition_;
    std::unique_ptr<AutoSilenceList> autoSilence_;
    // Text recognition of copied images and framed regions: one at a time, on one thread.
    std::unique_ptr<platform::SerialQueue> ocrQueue_;
    std::unique_ptr<platform::SerialQueue> captureQueue_;
    std::unique_ptr<platform::SerialQueue> maintenanceQueue_;
    std::unique_ptr<platform::SerialQueue> clipboardScanQueue_;
    std::unique_ptr<ClipboardFallback> clipboardFallback_;
    std::shared_ptr<ClipboardCopyMonitor> copyMonitor_;
    std::unique_ptr<platform::SerialQueue> axQueue_;
    std::shared_ptr<SelectionObserver> observer_;
    std::shared_ptr<MouseUpFallback> mouseFallback_;
    std::unique_ptr<ScreenRegionCapture> screenCapture_;
    std::unique_ptr<QtRegionOverlayHost> overlayHost_;
    std::shared_ptr<RegionOCRController> regionOCR_;
    std::unique_ptr<ShellCard> card_;
    std::shared_ptr<JumpReturnMonitor> jumpReturn_;
    JumpHistoryStore historyStore_;
    UsageStats usage_;
    JumpDispatch::Dependencies noJumps_;
    std::shared_ptr<CaptureFlow> capture_;
    std::shared_ptr<JumpFlow> jumps_;
    std::shared_ptr<ShellCommands> commands_;
    std::shared_ptr<PanelsFlow> panels_;
    std::shared_ptr<SettingsWiring> settingsWiring_;
    std::shared_ptr<RemoteServing> remoteServing_;
    std::shared_ptr<RemoteFlow> remote_;
    std::shared_ptr<LexiconAutoUpdater> lexiconUpdater_;
    std::shared_ptr<UpdateService> updateService_;
    AppSettingsStore::ListenerID settingsListener_ = 0;

    // Shown on the screen.
    std::unique_ptr<platform::StatusItem> statusItem_;
    std::unique_ptr<WelcomeWindow> welcomeWindow_;
    std::optional<double> welcomeScale_;
    std::optional<double> remotePairingScale_;
    std::unique_ptr<RemotePairingWindowController> pairingWindow_;

    // Watchers.
    // The context of the toolkit's screen and activation signals.
    std::unique_ptr<QObject> toolkitWatch_;
    platform::SystemAppearance::ObserverId themeObserver_ = 0;
    std::unique_ptr<platform::LocalSignalListener> duplicateLaunchListener_;
    platform::CancelToken trustWatch_;
    platform::CancelToken regionHotkeyRefresh_;
    std::optional<platform::FileLock> instanceLock_;

    // The services were brought up: records are pushed into them from now on.
    bool started_ = false;
    AppSettingsStore::Snapshot lastPushed_;

    // State the flows share.
    ShellState state_;
    std::string screenWatchSignature_;
    std::chrono::steady_clock::time_point lastStatusActivationAt_ =
        std::chrono::steady_clock::time_point::min();
    bool lastTrusted_ = false;
    bool settingsHiddenForCapture_ = false;
    std::chrono::steady_clock::time_point lastConsoleRefreshAt_ =
        std::chrono::steady_clock::time_point::min();
};

// The newest max(1, limit) entries of a history kept newest first (all of them when fewer).
template <typename Entry>
std::vector<Entry> trimmedHistory(std::vector<Entry> history, std::int64_t limit) {
    const std::size_t keep = std::size_t(limit < 1 ? 1 : limit);
    if (history.size() > keep) {
        history.erase(history.begin() + std::ptrdiff_t(keep), history.end());
    }
    return history;
}

} // namespace nerevo
