/*
 * Builds the Linux desktop's backends once, keeps ownership of them, and lends them to the shell
 * as one ShellPlatform value. The constructor makes the services in the order the header declares
 * them, then wires the jump desktop, the companion windows and the login item on top.
 * shellPlatform() afterwards bundles references, raw pointers and factory lambdas that reach back
 * into this object, so it has to outlive whoever holds the bundle. The helpers above the class
 * supply the preferences file, the installed program's place, the update environment, the
 * program's identity and the way to the desktop's own settings.
 */
#include "app/DesktopPlatform.h"

#include "app/DesktopCard.h"
#include "app/DesktopWelcome.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/InstanceLock.h"
#include "core/BuildInfo.h"
#include "jump/JumpProbeRun.h"
#include "maintenance/AppUpdateRecord.h"
#include "maintenance/UpdateConfiguration.h"
#include "maintenance/UpdateService.h"
#include "platform/Applications.h"
#include "platform/LoginItem.h"
#include "platform/Process.h"
#include "platform/ProcessLauncher.h"
#include "platform/linux/avahi/AvahiServiceDiscovery.h"
#include "platform/linux/curl/CurlHttpClient.h"
#include "platform/linux/desktop/DesktopShortcutReader.h"
#include "platform/linux/secret/SecretServiceCredentialStore.h"
#include "platform/linux/tesseract/TesseractRecognizer.h"
#include "platform/linux/updater/LinuxAppUpdater.h"
#include "platform/linux/updater/UpdateInstall.h"
#include "platform/linux/x11/X11Capture.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "platform/qt/PortalSystemAppearance.h"
#include "platform/qt/QtAlerts.h"
#include "platform/qt/QtImageDecoder.h"
#include "platform/qt/QtSaveDialog.h"
#include "platform/qt/QtStatusItem.h"
#include "platform/qt/QtUserNotifications.h"
#include "platform/qt/QtWorkers.h"
#include "remote/RemoteEngine.h"
#include "remote/RemoteRuntime.h"

#include <QGuiApplication>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

#include <unistd.h>

namespace nerevo {

namespace {

// Creates the configuration directory before opening the file inside it. An error from that step
// stays in ec, and opening goes ahead either way.
std::unique_ptr<platform::Preferences> openDefaults() {
    const auto& paths = platform::processPaths();
    std::error_code ec;
    platform::ensurePrivateDirectory(paths.configDir, ec);
    return platform::Preferences::openFile(paths.configDir / "preferences.json");
}

// Where the running program is installed, as the desktop is to start it.
const platform::updater::ProgramPlace& programPlace() {
    // Worked out on the first call and kept until the program ends, so identity() and the login
    // item name the same program and callers may hold the reference.
    static const platform::updater::ProgramPlace place =
        platform::updater::ProgramPlace::of(platform::executablePath());
    return place;
}

// A build configured without any update source is a development build: a test may point it at
// a feed, the key that verifies it and the authority its HTTPS server's certificate comes from.
// A build configured with a feed or a key compiles none of this in.
constexpr bool kTakesTestUpdateSource =
    BuildInfo::updateFeed.empty() && BuildInfo::updatePublicKey.empty();

// getenv returns null for an unset variable, and a std::string must not be built from null. An
// unset variable and an empty one therefore look the same to the callers.
std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Gives an empty path in a build that has an update feed or key, and also in a development build
// whose variable is unset.
std::filesystem::path trustedCertificates() {
    if constexpr (kTakesTestUpdateSource) {
        return environmentText("NEREVO_TEST_TRUSTED_CA");
    }
    return {};
}

// Starts from the process's own environment and replaces just the configuration, and that in a
// development build alone.
UpdateService::Environment updateEnvironment() {
    UpdateService::Environment environment = UpdateService::Environment::ofProcess();
    if constexpr (kTakesTestUpdateSource) {
        const auto result =
            UpdateConfiguration::validate(environmentText("NEREVO_TEST_UPDATE_FEED"),
                                          environmentText("NEREVO_TEST_UPDATE_PUBLIC_KEY"));
        // validate() answers with a variant. Any alternative other than a configuration, as when
        // the variables are unusable, leaves what ofProcess() supplied in place.
        if (const auto* configuration = std::get_if<UpdateConfiguration>(&result)) {
            environment.configuration = *configuration;
        }
    }
    return environment;
}

// Read afresh at each call. The bundle name comes from Qt's application name, so that has to be
// set before shellPlatform() is called, as main does.
ProgramIdentity identity() {
    ProgramIdentity id;
    id.version = std::string(BuildInfo::version);
    id.build = std::string(BuildInfo::build);
    id.displayName = "禾鸢";
    id.bundleName = QGuiApplication::applicationName().toStdString();
    id.executable = programPlace().program;
    id.runningName = id.displayName;
    // Asks about the same application id that the constructor hands to LoginItem::createXdg, so
    // the state reported here and the entry managed there belong together.
    id.launchAtLogin = platform::isLoginItemEnabled(InstanceLock::applicationId);
    return id;
}

// The desktop's own settings, where it has them: GNOME's control centre, which has both panels
// the program opens.
std::optional<std::filesystem::path> controlCentre() {
    // Walks PATH from left to right, as a shell would, and returns the first executable match. An
    // unset PATH counts as empty, so the loop doesn't run and nothing is found. The result isn't
    // cached; each question searches again.
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        // The last folder has no colon after it: find() then gives npos, which min() cuts to the
        // remaining length. With "/usr/local/bin:/usr/bin", the first round takes 14 characters
        // and the second takes the 8 that are left.
        const std::size_t end = std::min(folders.find(':'), folders.size());
        std::filesystem::path program =
            std::filesystem::path(folders.substr(0, end)) / "gnome-control-center";
        // Drops the folder and its colon. The cap matters for the last folder: 8 characters remain
        // but end + 1 is 9, and remove_prefix() must not be asked for more than the view holds.
        folders.remove_prefix(std::min(end + 1, folders.size()));
        if (::access(program.c_str(), X_OK) == 0) {
            return program;
        }
    }
    return std::nullopt;
}

// The pane's name is not looked at: every pane counts as present as soon as the control centre is
// found.
bool hasSystemSettingsPane(std::string_view) {
    return controlCentre().has_value();
}

// The pane's name becomes the control centre's one argument. Without a control centre the call
// does nothing, and a failed start is not reported to the caller.
void openSystemSettings(std::string_view pane) {
    if (const auto program = controlCentre()) {
        std::error_code ec;
        platform::startDetachedProcess({program->string(), std::string(pane)}, ec);
    }
}

} // namespace

// Members are initialised in the order the header declares them, whatever the order written here.
// That order carries weight: main_ and screens_ exist before the backends that are given them, and
// launcher_ before workspace_ and applications_. Moving a declaration in the header can hand a
// constructor an object that doesn't exist yet.
DesktopPlatform::DesktopPlatform(std::function<void()> quit)
    : quit_(std::move(quit))
    , defaults_(openDefaults())
    , launcher_(platform::ProcessLauncher::create())
    , accessibility_(platform::x11::createAccessibility(main_))
    , workspace_(platform::x11::createWorkspace(main_, launcher_.get()))
    , screens_(platform::x11::createScreens())
    , pasteboard_(platform::x11::createPasteboard())
    , imageDecoder_(platform::qt::createImageDecoder())
    , keyPoster_(platform::x11::createKeyPoster())
    , hotkeys_(platform::x11::createGlobalHotkeys(main_))
    , screenCapture_(platform::x11::createScreenCapture())
    , textRecognizer_(platform::tesseract::createTextRecognizer())
    , http_(platform::makeCurlHttpClient(main_, trustedCertificates()))
    , updaterWorker_(platform::SerialQueue::create("dev.nerevo.updater"))
    , alerts_(platform::qt::makeQtAlerts())
    , idleTime_(platform::x11::createIdleTime(main_))
    , inputActivity_(platform::x11::createInputActivity(main_))
    , systemAppearance_(platform::qt::makeSystemAppearance(main_))
    , pointerMonitor_(platform::x11::createPointerMonitor(main_, *screens_))
    , mouseButtons_(platform::x11::createGlobalMouseButtons(main_))
    , desktopShortcuts_(platform::desktop::createDesktopShortcuts())
    , notifications_(platform::qt::makeUserNotifications())
    , workers_(platform::qt::makeGlobalPoolQueue())
    , applications_(platform::Applications::create(*launcher_))
    , jumpKeys_(platform::x11::createKeyPoster()) {
    // Gathers services that are already made into the one desktop that jumps work on. It lives on
    // the heap and is never replaced, because DesktopWindows keeps a reference to it. The key
    // poster is jumpKeys_, not the keyPoster_ lent to the shell.
    jumpDesktop_.reset(new JumpProbe::Desktop{*workspace_,
                                              *accessibility_,
                                              *applications_,
                                              *launcher_,
                                              *screens_,
                                              *screenCapture_,
                                              *textRecognizer_,
                                              lexiconNames_,
                                              platform::systemClock(),
                                              JumpProbe::sharedLog(),
                                              {},
                                              jumpKeys_.get()});
    jumps_ = JumpDispatch::standardDependencies(
        *jumpDesktop_, [](const std::string& code, const JumpProbe::Target& target,
                          const JumpProbe::LaunchDependencies& dependencies, double timeout) {
            return JumpProbe::runJump(code, target, dependencies, timeout);
        });
    // compositing_ is a plain member that cards and windows refer to; only its source of changes
    // is attached here.
    compositing_.follow(platform::x11::createCompositingMonitor(main_));
    windows_ = std::make_unique<DesktopWindows>(*jumpDesktop_, compositing_);
    loginItem_ = platform::LoginItem::createXdg(std::string(InstanceLock::applicationId),
                                                programPlace().program, programPlace().buildTree);
}

// Members go in reverse order of declaration: windows_ before the jumpDesktop_ it refers to, that
// before the services behind it, and main_ after all the backends made with it.
DesktopPlatform::~DesktopPlatform() = default;

// Until this is called the source is empty, which DesktopWindows answers with a default snapshot.
// It comes after construction because the delegate that holds the settings is itself made from
// shellPlatform().
void DesktopPlatform::setSettingsSource(std::function<AppSettingsStore::Snapshot()> settings) {
    windows_->settings = std::move(settings);
}

// Lends the services without giving up ownership. Many of the lambdas capture this, so the
// DesktopPlatform must stay at its address and outlive the result; main declares it before the
// delegate for that order.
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
        // The first argument is the program itself and is left out: "nerevo -platform xcb" is
        // started again with "-platform xcb". The check keeps begin() + 1 from stepping past the
        // end of an empty list.
        if (!arguments.empty()) {
            environment.relaunchArguments.assign(arguments.begin() + 1, arguments.end());
        }
        // The new version starts while this one leaves: its lock waits for ours.
        environment.quit = [this] {
            // Stored before quitting begins, since the setting is meant for the next process and
            // this one is about to leave.
            defaults_->setFlag(AppDelegate::kRelaunchAfterRenameKey, true);
            quit_();
        };
        return platform::makeLinuxAppUpdater(std::move(environment), *http_, *defaults_, main_,
                                             periodic_, *updaterWorker_, clock,
                                             std::move(delegate));
    };
    return ShellPlatform{
        .main = main_,
        .periodic = periodic_,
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
        .inputActivity = *inputActivity_,
        .compositing = compositing_,
        .systemAppearance = systemAppearance_,
        .systemLog = platform::systemLog(),
        .pointerMonitor = pointerMonitor_.get(),
        .mouseButtons = mouseButtons_.get(),
        .desktopShortcuts = *desktopShortcuts_,
        .makeButtonMonitor = [this] { return platform::x11::createButtonMonitor(main_); },
        .makeGrabbedKeyMonitor = [this] { return platform::x11::createGrabbedKeyMonitor(main_); },
        .notifications = notifications_.get(),
        .workers = *workers_,
        .jumps = &jumps_,
        .makeStatusItem = [this] { return platform::qt::makeStatusItem(*screens_); },
        .makeSerialQueue =
            [](const std::string& name) { return platform::SerialQueue::create(name); },
        .recognition = RecognitionService::Environment::ofProcess(),
        .lexiconLoaded =
            [this](std::shared_ptr<const StockLexicon> lexicon) {
                // lexiconNames_ was handed to the jump desktop at construction, so a newly loaded
                // lexicon reaches later jumps through it without rebuilding anything.
                lexiconNames_.publish(std::move(lexicon));
            },
        .lexiconUpdates = LexiconUpdater::Environment::ofProcess(),
        .updates = updateEnvironment(),
        .makeUpdater = makeUpdater,
        .chooseSaveFile = platform::qt::chooseSaveFile,
        .hasSystemSettingsPane = hasSystemSettingsPane,
        .openSystemSettings = openSystemSettings,
        .makeCard = [this]() -> std::unique_ptr<ShellCard> {
            return std::make_unique<DesktopCard>(DesktopCard::Desktop{
                main_, *workspace_, *screens_, *workers_, jumps_, compositing_});
        },
        .makeRemoteEngine =
            [this](RemoteIdentity identity, const std::string& instance) {
                // Service discovery and the credential store wait until a remote engine is first
                // asked for. They are made together, so testing dnssd_ answers for both, and later
                // engines share the same pair.
                if (!dnssd_) {
                    dnssd_ = platform::makeAvahiServiceDiscovery();
                    credentials_ = platform::makeSecretServiceCredentialStore();
                }
                // The engine borrows both stores from this object, so it has to be gone before
                // they are.
                return RemoteEngine::create(
                    std::move(identity), instance,
                    {.main = main_, .credentials = *credentials_, .dnssd = *dnssd_});
            },
        .remoteIdentity = {},
        .remoteTestLog = {},
        .windows = windows_.get(),
        .loginItem = loginItem_.get(),
        .log = NerevoLog::sharedFile(),
        .tellUser = [](const std::string& line) { std::cerr << line << std::endl; },
        .quit = quit_,
        .sleep = [](platform::Duration pause) { std::this_thread::sleep_for(pause); },
    };
}

} // namespace nerevo
