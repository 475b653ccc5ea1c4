#include "app/shell/AppDelegate.h"

#include "capture/overlay/QtRegionOverlayHost.h"
#include "remote/RemoteEngine.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsWindowController.h"
#include "ui/AppAppearance.h"
#include "ui/PaperWindow.h"

#include <QGuiApplication>
#include <QObject>
#include <QWindow>

namespace nerevo {

std::shared_ptr<AppDelegate> AppDelegate::create(ShellPlatform platform) {
    std::shared_ptr<AppDelegate> delegate(new AppDelegate(std::move(platform)));
    // Records written by other owners of the store (the updaters' stamps, the settings window)
    // reach the services one main-queue turn later, pushed like the delegate's own.
    std::weak_ptr<AppDelegate> weak = delegate;
    platform::MainQueue& main = delegate->platform_.main;
    delegate->settingsListener_ =
        delegate->store_->addListener([weak, &main](const AppSettingsStore::Snapshot&) {
            main.async([weak] {
                if (auto self = weak.lock()) {
                    self->pushLatestSettings();
                }
            });
        });
    return delegate;
}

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
    , screenCapture_(std::make_unique<ScreenRegionCapture>(
          platform_.screenCapture, platform_.screens, *captureQueue_, platform_.main))
    , overlayHost_(std::make_unique<QtRegionOverlayHost>(platform_.screens, screenCapture_.get()))
    , regionOCR_(RegionOCRController::create(
          {platform_.hotkeys, platform_.workspace, platform_.screens, *screenCapture_,
           platform_.textRecognizer, *overlayHost_, platform_.main, *ocrQueue_, &platform_.log}))
    , card_(platform_.makeCard ? platform_.makeCard() : nullptr)
    , lexiconUpdater_(LexiconAutoUpdater::create(
          LexiconUpdater::create(platform_.lexiconUpdates, platform_.http, platform_.main,
                                 *maintenanceQueue_),
          *store_, *recognition_, platform_.main, platform_.clock, platform_.log))
    , updateService_(UpdateService::create(
          platform_.updates, platform_.makeUpdater, platform_.defaults, *store_, platform_.alerts,
          platform_.idleTime, platform_.main, platform_.clock, platform_.log)) {
    // The desktop's appearance decides the kit's colours and the tray logo's variant.
    AppAppearance::shared().setSystemSource(platform_.systemAppearance);
}

AppDelegate::~AppDelegate() {
    trustTimer_.cancel();
    regionHotkeyRefresh_.cancel();
    if (themeObserver_ != 0 && platform_.systemAppearance) {
        platform_.systemAppearance->unobserve(themeObserver_);
    }
    store_->removeListener(settingsListener_);
    duplicateLaunchListener_.reset();
    // Work still queued runs while every service it may reach is still there.
    ocrQueue_.reset();
    captureQueue_.reset();
    maintenanceQueue_.reset();
    clipboardScanQueue_.reset();
}

std::string AppDelegate::appVersionText() const {
    return platform_.identity.version.empty() ? "0.1" : platform_.identity.version;
}

bool AppDelegate::isPeerPaired() const {
    return remoteEngine_ && remoteEngine_->pairedPeer().has_value();
}

void AppDelegate::statusItemClicked(const platform::StatusItemClick&) {
    // Place of the panels: a click toggles the console or the recent jumps.
}

void AppDelegate::log(std::string_view event, const LogFields& fields, std::string_view message) {
    NerevoLog::event(LogLevel::info, event, fields, message, platform_.log);
}

std::size_t AppDelegate::windowCount() const {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? std::size_t(QGuiApplication::topLevelWindows().size())
               : 0;
}

} // namespace nerevo
