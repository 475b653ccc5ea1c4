#include "app/DesktopPlatform.h"

#include "app/DesktopWelcome.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/InstanceLock.h"
#include "core/BuildInfo.h"
#include "maintenance/AppUpdateRecord.h"
#include "platform/Applications.h"
#include "platform/LoginItem.h"
#include "platform/ProcessLauncher.h"
#include "platform/linux/curl/CurlHttpClient.h"
#include "platform/linux/tesseract/TesseractRecognizer.h"
#include "platform/linux/updater/LinuxAppUpdater.h"
#include "platform/linux/x11/X11Capture.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "platform/qt/PortalSystemAppearance.h"
#include "platform/qt/QtAlerts.h"
#include "platform/qt/QtImageDecoder.h"
#include "platform/qt/QtStatusItem.h"
#include "remote/RemoteRuntime.h"

#include <QGuiApplication>
#include <iostream>
#include <thread>

namespace nerevo {

namespace {

std::unique_ptr<platform::Preferences> openDefaults() {
    const auto& paths = platform::processPaths();
    std::error_code ec;
    platform::ensurePrivateDirectory(paths.configDir, ec);
    return platform::Preferences::openFile(paths.configDir / "preferences.json");
}

ProgramIdentity identity() {
    ProgramIdentity id;
    id.version = std::string(BuildInfo::version);
    id.build = std::string(BuildInfo::build);
    id.displayName = QGuiApplication::applicationDisplayName().toStdString();
    id.bundleName = QGuiApplication::applicationName().toStdString();
    id.executable = platform::executablePath();
    id.runningName = id.displayName;
    id.launchAtLogin = platform::isLoginItemEnabled(InstanceLock::applicationId);
    return id;
}

// The companion windows that exist on this desktop, as the shell asks for them.
class DesktopWindows final : public ShellWindows {
public:
    DesktopWindows(platform::Workspace& workspace, platform::Accessibility& accessibility,
                   const platform::Screens& screens)
        : accessibility_(accessibility)
        , launcher_(platform::ProcessLauncher::create())
        , applications_(platform::Applications::create(*launcher_))
        , desktop_{workspace, accessibility, *applications_, *launcher_, screens} {}

    std::function<AppSettingsStore::Snapshot()> settings;

    std::unique_ptr<WelcomeWindow> makeWelcomeWindow(double scale) override {
        WelcomeWindowController::Sources sources;
        sources.settings = [this] { return settings ? settings() : AppSettingsStore::Snapshot(); };
        sources.isTrusted = [this] { return accessibility_.isTrusted(); };
        sources.isInstalled = [this](const JumpProbe::Target& target) {
            return JumpProbe::appStatus(desktop_, target).installed;
        };
        return makeDesktopWelcomeWindow(scale, std::move(sources));
    }

private:
    platform::Accessibility& accessibility_;
    std::unique_ptr<platform::ProcessLauncher> launcher_;
    std::unique_ptr<platform::Applications> applications_;
    JumpProbe::Desktop desktop_;
};

} // namespace

DesktopPlatform::DesktopPlatform(std::function<void()> quit)
    : quit_(std::move(quit))
    , defaults_(openDefaults())
    , accessibility_(platform::x11::createAccessibility(main_))
    , workspace_(platform::x11::createWorkspace(main_))
    , screens_(platform::x11::createScreens())
    , pasteboard_(platform::x11::createPasteboard())
    , imageDecoder_(platform::qt::createImageDecoder())
    , keyPoster_(platform::x11::createKeyPoster())
    , hotkeys_(platform::x11::createGlobalHotkeys(main_))
    , screenCapture_(platform::x11::createScreenCapture())
    , textRecognizer_(platform::tesseract::createTextRecognizer())
    , http_(platform::makeCurlHttpClient(main_))
    , updaterWorker_(platform::SerialQueue::create("dev.nerevo.updater"))
    , alerts_(platform::qt::makeQtAlerts())
    , idleTime_(platform::x11::createIdleTime(main_))
    , systemAppearance_(platform::qt::makeSystemAppearance(main_))
    , windows_(std::make_unique<DesktopWindows>(*workspace_, *accessibility_, *screens_)) {}

DesktopPlatform::~DesktopPlatform() = default;

void DesktopPlatform::setSettingsSource(std::function<AppSettingsStore::Snapshot()> settings) {
    static_cast<DesktopWindows&>(*windows_).settings = std::move(settings);
}

ShellPlatform DesktopPlatform::shellPlatform() {
    const platform::Clock& clock = platform::systemClock();
    auto makeUpdater = [this, &clock](const UpdateConfiguration& configuration,
                                      std::weak_ptr<platform::AppUpdaterDelegate> delegate) {
        platform::LinuxAppUpdaterEnvironment environment;
        environment.feedURL = configuration.feed;
        environment.publicKey = configuration.publicKey;
        environment.currentBuild = std::string(BuildInfo::build);
        environment.isNewer = AppUpdateVersion::isNewer;
        const auto& arguments = platform::processArguments();
        if (!arguments.empty()) {
            environment.relaunchArguments.assign(arguments.begin() + 1, arguments.end());
        }
        // The new version starts while this one leaves: its lock waits for ours.
        environment.quit = [this] {
            defaults_->setFlag(AppDelegate::kRelaunchAfterRenameKey, true);
            quit_();
        };
        return platform::makeLinuxAppUpdater(std::move(environment), *http_, *defaults_, main_,
                                             *updaterWorker_, clock, std::move(delegate));
    };
    return ShellPlatform{
        .main = main_,
        .clock = clock,
        .defaults = *defaults_,
        .paths = platform::processPaths(),
        .instanceName = RemoteRuntime::instanceName(),
        .identity = identity(),
        .accessibility = *accessibility_,
        .workspace = *workspace_,
        .screens = *screens_,
        .pasteboard = *pasteboard_,
        .imageDecoder = *imageDecoder_,
        .keyPoster = *keyPoster_,
        .hotkeys = *hotkeys_,
        .screenCapture = *screenCapture_,
        .textRecognizer = *textRecognizer_,
        .http = *http_,
        .alerts = *alerts_,
        .idleTime = *idleTime_,
        .systemAppearance = systemAppearance_,
        .systemLog = platform::systemLog(),
        .makeStatusItem = [this] { return platform::qt::makeStatusItem(*screens_); },
        .makeSerialQueue =
            [](const std::string& name) { return platform::SerialQueue::create(name); },
        .recognition = RecognitionService::Environment::ofProcess(),
        .lexiconUpdates = LexiconUpdater::Environment::ofProcess(),
        .updates = UpdateService::Environment::ofProcess(),
        .makeUpdater = makeUpdater,
        .makeCard = {},
        .windows = windows_.get(),
        .log = NerevoLog::sharedFile(),
        .tellUser = [](const std::string& line) { std::cerr << line << std::endl; },
        .quit = quit_,
        .sleep = [](platform::Duration pause) { std::this_thread::sleep_for(pause); },
    };
}

} // namespace nerevo
