/*
 * Builds the shell's services and flows from one ShellPlatform and connects them. The flows don't
 * hold each other directly for most calls: they get hooks, small lambdas that go through the
 * delegate to whichever flow does the work, while the settings store and state_ are shared among
 * them. create() adds the settings listener once a shared pointer exists. The destructor undoes
 * this in a fixed order: pairing window and engine, then observers, then the work queues, while
 * the services they use are still alive.
 */
#include "app/shell/AppDelegate.h"

#include "capture/overlay/QtRegionOverlayHost.h"
#include "core/NerevoLog.h"
#include "remote/RemoteEngine.h"
#include "remote/RemoteRuntime.h"
#include "remote/ui/RemotePairingWindowController.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsWindowController.h"
#include "ui/AppAppearance.h"
#include "ui/PaperWindow.h"

#include <QGuiApplication>
#include <QObject>
#include <QWindow>
#include <cmath>

namespace nerevo {

namespace {

// Collects what the settings window needs as plain pointers, without ownership. The platform's
// services and the four objects passed in must therefore outlive whatever keeps the result.
SettingsWindowServices settingsWindowServices(ShellPlatform& platform, AutoSilenceList& silence,
                                              ScreenRegionCapture& regionCapture,
                                              RecognitionService& recognition, UsageStats& usage) {
    SettingsWindowServices services;
    services.hotkeys = &platform.hotkeys;
    services.desktopShortcuts = &platform.desktopShortcuts;
    services.makeButtonMonitor = platform.makeButtonMonitor;
    services.makeGrabbedKeyMonitor = platform.makeGrabbedKeyMonitor;
    services.compositing = &platform.compositing;
    // On a platform without jumps the status check stays empty and tryJump below is never set, so
    // users of these services have to allow for both.
    services.appStatus = platform.jumps ? platform.jumps->status : TargetStatus{};
    services.autoSilence = &silence;
    services.regionCapture = &regionCapture;
    services.recognition = &recognition;
    services.usage = &usage;
    services.accessibility = &platform.accessibility;
    services.alerts = &platform.alerts;
    services.clock = &platform.clock;
    // "试一次" types a code into the application on a worker, as a jump would.
    if (const JumpDispatch::Dependencies* jumps = platform.jumps) {
        services.tryJump = SettingsWindowServices::jumpTrial(*jumps, platform.workers);
    }
    services.loginItem = platform.loginItem;
    return services;
}

} // namespace

std::shared_ptr<AppDelegate> AppDelegate::create(ShellPlatform platform) {
    // The listener can't be added in the constructor: a weak pointer to the delegate can be taken
    // only once a shared pointer owns it.
    std::shared_ptr<AppDelegate> delegate(new AppDelegate(std::move(platform)));
    // Records written by other owners of the store (the updaters' stamps, the settings window)
    // reach the services one main-queue turn later, pushed like the delegate's own.
    std::weak_ptr<AppDelegate> weak = delegate;
    platform::MainQueue& main = delegate->platform_.main;
    // The id is kept so that the destructor can take the listener off the store again.
    delegate->settingsListener_ =
        delegate->store_->addListener([weak, &main](const AppSettingsStore::Snapshot&) {
            // Both steps hold the delegate weakly. A push still queued when the delegate is
            // destroyed finds nothing to lock and does nothing, and a waiting push doesn't keep
            // the delegate alive.
            main.async([weak] {
                if (auto self = weak.lock()) {
                    self->pushLatestSettings();
                }
            });
        });
    return delegate;
}

// Members are initialised in the order the class declares them, and later ones take references to
// earlier ones, such as the queues, the store, usage_ and state_. Hooks capture this and may name
// flows that are made further down, so no hook may run before construction has finished. Optional
// platform parts leave their service null: no pointer monitor means no mouseFallback_, and no
// global mouse buttons means no jumpReturn_. Without jumps, the jump flow works with noJumps_.
AppDelegate::AppDelegate(ShellPlatform platform)
    : platform_(std::move(platform))
    , store_(std::make_unique<AppSettingsStore>(platform_.defaults, platform_.log))
    , recognition_(std::make_unique<RecognitionService>(platform_.recognition))
    , autoSilence_(std::make_unique<AutoSilenceList>(platform_.defaults, platform_.clock))
    , ocrQueue_(platform_.makeSerialQueue("dev.nerevo.clipboard.ocr"))
    , captureQueue_(platform_.makeSerialQueue("dev.nerevo.region.capture"))
    , maintenanceQueue_(platform_.makeSerialQueue("dev.nerevo.maintenance"))
    , clipboardScanQueue_(platform_.makeSerialQueue("dev.nerevo.clipboard.scan"))
    , clipboardFallback_(std::make_unique<ClipboardFallback>(
          platform_.pasteboard, platform_.keyPoster, platform_.workspace, platform_.clock))
    , copyMonitor_(ClipboardCopyMonitor::create({platform_.pasteboard,
                                                 platform_.imageDecoder,
                                                 *clipboardFallback_,
                                                 platform_.main,
                                                 clipboardScanQueue_.get(),
                                                 {},
                                                 &platform_.log}))
    , axQueue_(platform_.makeSerialQueue(std::string(SelectionObserver::axQueueName)))
    , observer_(SelectionObserver::create({platform_.accessibility, platform_.workspace,
                                           platform_.screens, platform_.main, platform_.clock,
                                           axQueue_.get(), &platform_.inputActivity}))
    , mouseFallback_(
          platform_.pointerMonitor
              ? MouseUpFallback::create(
                    {*platform_.pointerMonitor, platform_.accessibility, platform_.workspace,
                     platform_.screens, platform_.pasteboard, *clipboardFallback_,
                     platform_.defaults, platform_.main, platform_.clock, nullptr, &platform_.log})
              : nullptr)
    , screenCapture_(std::make_unique<ScreenRegionCapture>(
          platform_.screenCapture, platform_.screens, *captureQueue_, platform_.main))
    , overlayHost_(std::make_unique<QtRegionOverlayHost>(platform_.screens, screenCapture_.get()))
    , regionOCR_(RegionOCRController::create(
          {platform_.hotkeys, platform_.workspace, platform_.screens, *screenCapture_,
           platform_.textRecognizer, *overlayHost_, platform_.main, *ocrQueue_, &platform_.log}))
    , card_(platform_.makeCard())
    , jumpReturn_(platform_.mouseButtons
                      ? JumpReturnMonitor::create({platform_.hotkeys, *platform_.mouseButtons,
                                                   platform_.workspace, platform_.keyPoster,
                                                   platform_.main, jumpLog(platform_.log)})
                      : nullptr)
    , historyStore_(platform_.defaults, platform_.clock, jumpLog(platform_.log))
    , usage_(platform_.defaults, platform_.clock,
             platform_.makeSerialQueue("dev.nerevo.usage.save"))
    , capture_(CaptureFlow::create(
          {*store_, *recognition_, card_.get(), platform_.accessibility, platform_.workspace,
           platform_.screens, platform_.textRecognizer, *ocrQueue_, platform_.main, platform_.clock,
           usage_, ClipboardImageDeduplicator::shared(), platform_.log, state_},
          captureHooks()))
    , jumps_(
          JumpFlow::create({*store_, card_.get(), jumpReturn_.get(), historyStore_, usage_,
                            platform_.notifications, platform_.main, platform_.workers,
                            platform_.jumps ? *platform_.jumps : noJumps_, platform_.log, state_},
                           jumpHooks()))
    , commands_(ShellCommands::create(
          {*store_, card_.get(), historyStore_, *recognition_, *observer_, *autoSilence_, usage_,
           platform_.accessibility, *screenCapture_, platform_.screens, platform_.alerts,
           platform_.main, platform_.clock, platform_.log, platform_.chooseSaveFile, state_},
          {.refreshPanels = [this](bool unthrottled) { refreshPanels(unthrottled); },
           .openStock =
               [this](const platform::UserNotifications::UserInfo& userInfo) {
                   // remoteServing_ is initialised after commands_, which is fine for a hook that
                   // looks the member up when a notification is opened, but not for one called
                   // during construction.
                   remoteServing_->openFromNotification(userInfo);
               }}))
    , panels_(
          PanelsFlow::create({*store_, platform_.windows, card_.get(), platform_.accessibility,
                              usage_, platform_.clock, platform_.main,
                              platform_.jumps ? platform_.jumps->status : TargetStatus{}, state_},
                             panelHooks()))
    , settingsWiring_(SettingsWiring::create(
          {*store_, card_.get(), platform_.screenCapture,
           settingsWindowServices(platform_, *autoSilence_, *screenCapture_, *recognition_, usage_),
           platform_.hasSystemSettingsPane, platform_.openSystemSettings},
          settingsHooks()))
    , remoteServing_(
          RemoteServing::create({*store_, platform_.jumps, platform_.workspace, platform_.main,
                                 platform_.workers, platform_.notifications, card_.get(),
                                 platform_.clock, platform_.log, remoteTestLog(platform_)}))
    , remote_(RemoteFlow::create(
          {*store_, card_.get(), platform_.main, platform_.clock, platform_.log,
           platform_.instanceName, platform_.makeRemoteEngine,
           platform_.remoteIdentity
               ? platform_.remoteIdentity
               : [](std::string_view name) { return RemoteRuntime::localIdentity(name); },
           remoteTestLog(platform_), platform_.notifications,
           platform_.jumps ? platform_.jumps->isRunning
                           : std::function<bool(const JumpProbe::Target&)>{},
           remoteServing_},
          RemoteFlow::Hooks([this](const AppSettingsStore::Change& change,
                                   bool reload) { applySettings(change, reload); },
                            [this](const std::string& text) {
                                // The pairing window exists only after it was first asked for and
                                // is replaced when the scale changes, so this hook and the next
                                // two look it up each time and do nothing without it.
                                if (pairingWindow_) {
                                    pairingWindow_->showStatus(text);
                                }
                            },
                            [this] {
                                if (pairingWindow_) {
                                    pairingWindow_->refreshOnMain();
                                }
                            },
                            [this] {
                                if (pairingWindow_) {
                                    pairingWindow_->pairedPeerDidChange();
                                }
                            },
                            [this] { settingsWiring_->pairedPeerDidChange(); })))
    , lexiconUpdater_(LexiconAutoUpdater::create(
          LexiconUpdater::create(platform_.lexiconUpdates, platform_.http, platform_.main,
                                 *maintenanceQueue_),
          *store_, *recognition_, platform_.periodic, platform_.clock, platform_.log))
    , updateService_(UpdateService::create(
          platform_.updates, platform_.makeUpdater, platform_.defaults, *store_, platform_.alerts,
          platform_.idleTime, platform_.main, platform_.clock, platform_.log)) {
    // The desktop's appearance decides the kit's colours and the tray logo's variant.
    AppAppearance::shared().setSystemSource(platform_.systemAppearance);
    // Passes each lexicon that recognition loads on to the platform; on the desktop this refreshes
    // the names jumps check against.
    recognition_->setLoadObserver(platform_.lexiconLoaded);
    // Fills the state that the flows were given at construction, so they see the saved jumps
    // without loading them themselves.
    state_.history = historyStore_.load();
    // The settings wiring is made before the two updaters, so it gets them here instead of through
    // its constructor.
    settingsWiring_->setUpdaters(updateService_, lexiconUpdater_);
}

// Prefers the platform's own log function. DesktopPlatform leaves that empty, so there the lines
// go to RemoteRuntime::testLog.
std::function<void(std::string_view)> AppDelegate::remoteTestLog(const ShellPlatform& platform) {
    if (platform.remoteTestLog) {
        return platform.remoteTestLog;
    }
    return [](std::string_view line) { RemoteRuntime::testLog(line); };
}

// Ties the jump code's log callback to one file. The function keeps a reference, so the file has
// to outlive every service that was given it.
JumpProbe::LogFunction AppDelegate::jumpLog(LogFile& file) {
    return [&file](const LogRecord& record) { NerevoLog::write(record, file); };
}

CaptureFlow::Hooks AppDelegate::captureHooks() {
    // The flows are made while the delegate is; their hooks find it through the pointer it
    // keeps of itself once made.
    return {
        .readFrontmostSelection =
            [this](const std::string& source, const std::optional<std::string>& copied) {
                observer_->readFrontmostSelection(source, copied);
            },
        .jumpDirectly = [this](const StockHit& hit) { jumps_->jumpDirectly(hit); },
        .refreshPanels = [this](bool unthrottled) { refreshPanels(unthrottled); },
        .refreshStatusItem = [this] { refreshStatusItem(); },
        .setStatusToolTip =
            [this](const std::string& text) {
                // The tray icon may not exist; the text is then dropped, not kept for later.
                if (statusItem_) {
                    statusItem_->setToolTip(text);
                }
            },
        .refreshSilencedApps =
            [this] {
                // Only an open settings window has a list to refresh. It is handed the settings as
                // they are now.
                if (SettingsWindowController* window = settingsWindow()) {
                    window->applySettings(*settings());
                }
            },
        .openScreenRecordingPane = [this] { settingsWiring_->openScreenRecordingPane(); },
    };
}

// Changes that come from a jump always ask for a reload, whereas in settingsHooks() the caller
// passes its own choice.
JumpFlow::Hooks AppDelegate::jumpHooks() {
    return {
        .refreshPanels = [this](bool unthrottled) { refreshPanels(unthrottled); },
        .applySettings =
            [this](const AppSettingsStore::Change& change) { applySettings(change, true); },
        .sendToPeer =
            [this](const StockHit& hit) { remote_->handleRemoteOpen(hit, RemoteAction::open); },
    };
}

AppDelegate::~AppDelegate() {
    // The engine goes before the services its handlers reach; the pairing window holds it too.
    pairingWindow_.reset();
    // Torn down after the pairing window has let go of its share of the engine, and before any
    // service that the engine's handlers call.
    remote_->tearDown();
    trustWatch_.cancel();
    regionHotkeyRefresh_.cancel();
    // Zero stands for no observer registered. The appearance object is shared and can outlive the
    // delegate, so a registration left behind could call into a destroyed object.
    if (themeObserver_ != 0 && platform_.systemAppearance) {
        platform_.systemAppearance->unobserve(themeObserver_);
    }
    store_->removeListener(settingsListener_);
    // Stopped before the queues go, because the observer was given axQueue_ as a raw pointer.
    observer_->stop();
    if (mouseFallback_) {
        mouseFallback_->stop();
    }
    duplicateLaunchListener_.reset();
    // Work still queued runs while every service it may reach is still there.
    ocrQueue_.reset();
    // The queues are reset by hand in the destructor's body because members are still whole there.
    // Left to member destruction, a queue could outlive a service its remaining work uses.
    axQueue_.reset();
    captureQueue_.reset();
    maintenanceQueue_.reset();
    clipboardScanQueue_.reset();
}

// An empty version is shown as "0.1", so callers always have some text to display.
std::string AppDelegate::appVersionText() const {
    return platform_.identity.version.empty() ? "0.1" : platform_.identity.version;
}

bool AppDelegate::isPeerPaired() const {
    return remote_->isPeerPaired();
}

// The panels reach the other flows through these hooks. Values such as the anchor, the peer's name
// and its presence are fetched at each call, so a panel that refreshes sees the present state, not
// that of its creation.
PanelsFlow::Hooks AppDelegate::panelHooks() {
    return {
        .applySettings =
            [this](const AppSettingsStore::Change& change) { applySettings(change, true); },
        .togglePause = [this] { togglePause(); },
        .openSettings = [this] { settingsWiring_->openSettingsWindow(); },
        .openAccessibilityPane = [this] { settingsWiring_->openAccessibilityPane(); },
        .quit = [this] { platform_.quit(); },
        .rejump = [this](const JumpHistoryEntry& entry) { jumps_->rejump(entry); },
        .anchor = [this]() -> std::optional<platform::Rect> {
            // Without a tray icon there is no anchor, and the panel has to find its place without
            // one.
            return statusItem_ ? statusItem_->anchor() : std::nullopt;
        },
        .peerAvailability =
            [this] {
                // Two things decide together whether the peer can be chosen: being paired and the
                // remote-open setting, both read at the time of asking.
                return JumpTargetModel::peerAvailability(isPeerPaired(),
                                                         settings()->remoteOpenEnabled);
            },
        .peerName = [this] { return remote_->peerName(); },
        .peerPresence = [this] { return remote_->peerPresence(); },
        .sendToPeer =
            [this](const JumpHistoryEntry& entry) { remote_->sendHistoryEntryToPeer(entry); },
    };
}

SettingsWiring::Hooks AppDelegate::settingsHooks() {
    return {
        .applySettings = [this](const AppSettingsStore::Change& change,
                                bool reload) { applySettings(change, reload); },
        .clearHistory = [this] { commands_->clearHistory(); },
        .exportDiagnostics = [this] { commands_->exportDiagnostics(); },
        .openPairingWindow = [this] { showPairingWindow(); },
        .regionHotkeyFree = [this] { regionOCR_->keySeenFree(); },
        .peerTargetAvailability = [this] { return remote_->peerTargetAvailability(); },
        .peerSummary = [this]() -> std::optional<std::pair<std::string, std::string>> {
            // Name and presence are given as a pair or not at all. A peer without a name yields
            // nothing, so the presence text is never shown alone.
            if (std::optional<std::string> name = remote_->peerName()) {
                return std::pair(std::move(*name), remote_->peerPresenceText());
            }
            return std::nullopt;
        },
    };
}

void AppDelegate::showPairingWindow() {
    // Without an engine there is nothing to pair with, so no window opens.
    const std::shared_ptr<RemoteEngine>& engine = remote_->sharedEngine();
    if (!engine) {
        return;
    }
    const double scale = settings()->uiScaleFactor();
    // The scale is fixed when the window is made, so a changed scale needs a new window. One made
    // at 1.0 with the setting now at 1.25 differs by 0.25, which is over 0.001, and is closed and
    // dropped; rounding noise below that limit keeps it.
    if (pairingWindow_ && std::abs(remotePairingScale_.value_or(0) - scale) > 0.001) {
        pairingWindow_->closeWindow();
        pairingWindow_.reset();
    }
    // Runs for the first opening and after the drop above. Otherwise the existing window is shown
    // again.
    if (!pairingWindow_) {
        pairingWindow_ = std::make_unique<RemotePairingWindowController>(
            engine, scale,
            RemotePairingWindowServices{
                .main = platform_.main, .clock = platform_.clock, .tellUser = platform_.tellUser});
        // Remembered for the comparison at the next opening; it must always be the scale the
        // current window was made with.
        remotePairingScale_ = scale;
    }
    pairingWindow_->showWindow();
}

void AppDelegate::statusItemClicked(const platform::StatusItemClick& click) {
    panels_->handleStatusItemClick(click);
}

void AppDelegate::handleNotificationClick(const platform::UserNotifications::UserInfo& userInfo) {
    commands_->handleNotificationClick(userInfo);
}

void AppDelegate::refreshPanels(bool unthrottled) {
    panels_->refreshPanels(unthrottled);
}

void AppDelegate::log(std::string_view event, const LogFields& fields, std::string_view message) {
    NerevoLog::event(LogLevel::info, event, fields, message, platform_.log);
}

std::size_t AppDelegate::windowCount() const {
    // topLevelWindows() belongs to a GUI application. The cast gives null both when there is no
    // application object and when it is a plain QCoreApplication, and the count is then 0.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? std::size_t(QGuiApplication::topLevelWindows().size())
               : 0;
}

} // namespace nerevo
