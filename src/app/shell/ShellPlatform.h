#pragma once

// What the application delegate is built on: the desktop's facilities, the program's identity
// and the few process-wide hooks. The program's entry point makes it from the Linux backends;
// tests make it from doubles. Everything referred to outlives the delegate.

#include "app/shell/ShellCard.h"
#include "app/shell/ShellWindows.h"
#include "core/LogFile.h"
#include "core/Required.h"
#include "jump/JumpDispatch.h"
#include "maintenance/LexiconUpdater.h"
#include "maintenance/UpdateService.h"
#include "platform/Accessibility.h"
#include "platform/Alerts.h"
#include "platform/ButtonMonitor.h"
#include "platform/Clock.h"
#include "platform/CoarseTicker.h"
#include "platform/Compositing.h"
#include "platform/DesktopShortcuts.h"
#include "platform/GlobalHotkeys.h"
#include "platform/GlobalMouseButtons.h"
#include "platform/GrabbedKeyMonitor.h"
#include "platform/HttpClient.h"
#include "platform/IdleTime.h"
#include "platform/ImageDecoder.h"
#include "platform/InputActivity.h"
#include "platform/KeyInput.h"
#include "platform/LoginItem.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/PointerMonitor.h"
#include "platform/Preferences.h"
#include "platform/Queues.h"
#include "platform/ScreenCapture.h"
#include "platform/Screens.h"
#include "platform/StatusItem.h"
#include "platform/SystemAppearance.h"
#include "platform/SystemLog.h"
#include "platform/TextRecognizer.h"
#include "platform/UserNotifications.h"
#include "platform/Workspace.h"
#include "recognition/RecognitionService.h"
#include "remote/RemoteMessages.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

class RemoteEngine;

// Who the running program is, as the start-up event reports it. Empty texts are reported as
// unknown.
struct ProgramIdentity {
    std::string version;     // the build's version, "0.1.0"
    std::string build;       // the build number set when the build was configured
    std::string displayName; // "禾鸢"
    std::string bundleName;  // "Nerevo"
    std::filesystem::path executable;
    // The name the desktop shows for the running program.
    std::string runningName;
    // The desktop starts it with the user's session.
    bool launchAtLogin = false;
};

struct ShellPlatform {
    platform::MainQueue& main;
    // The one wake-up the periodic checks share.
    platform::CoarseTicker& periodic;
    const platform::Clock& clock;
    // The user defaults: the settings record and the shell's own keys.
    platform::Preferences& defaults;
    // runtimeDir holds the single-instance lock.
    platform::AppPaths paths;
    // The "--remote-instance" name; empty for none.
    std::string instanceName;
    ProgramIdentity identity;

    platform::Accessibility& accessibility;
    platform::Workspace& workspace;
    const platform::Screens& screens;
    platform::Pasteboard& pasteboard;
    const platform::ImageDecoder& imageDecoder;
    platform::KeyPoster& keyPoster;
    platform::GlobalHotkeys& hotkeys;
    platform::ScreenCapture& screenCapture;
    platform::TextRecognizer& textRecognizer;
    platform::HttpClient& http;
    platform::Alerts& alerts;
    platform::IdleTime& idleTime;
    // The user's next key or button: the selection observer's poll rests until then.
    platform::InputActivity& inputActivity;
    // Whether a compositing manager runs, as the program's one monitor of it says: the windows
    // with a shadow of their own follow it.
    platform::CompositingState& compositing;
    std::shared_ptr<platform::SystemAppearance> systemAppearance;
    platform::SystemLog& systemLog;
    // The mouse-up fallback's presses; none: no fallback.
    platform::PointerMonitor* pointerMonitor = nullptr;
    // The return hot key's mouse buttons; none: no return hot key.
    platform::GlobalMouseButtons* mouseButtons = nullptr;
    // What the hot-key recorder sees of the desktop: the shortcuts it has taken for itself, the
    // extra mouse buttons pressed over any window, the combinations other programs' grabs take.
    platform::DesktopShortcuts& desktopShortcuts;
    Required<std::unique_ptr<platform::ButtonMonitor>()> makeButtonMonitor;
    Required<std::unique_ptr<platform::GrabbedKeyMonitor>()> makeGrabbedKeyMonitor;
    // None: notifications are not posted.
    platform::UserNotifications* notifications = nullptr;
    // Runs jumps off the main thread, each as soon as a thread is free.
    platform::TaskQueue& workers;
    // How jumps reach the market applications and the browser; none: no jump goes anywhere.
    const JumpDispatch::Dependencies* jumps = nullptr;
    Required<std::unique_ptr<platform::StatusItem>()> makeStatusItem;
    // A queue of the delegate's own, named as given.
    Required<std::unique_ptr<platform::SerialQueue>(const std::string& name)> makeSerialQueue;

    RecognitionService::Environment recognition;
    // Told of each lexicon the delegate's recognition service loads (the jumps check a page
    // read from the screen for a security's names); none: nobody else reads it.
    std::function<void(std::shared_ptr<const StockLexicon>)> lexiconLoaded;
    LexiconUpdater::Environment lexiconUpdates;
    UpdateService::Environment updates;
    // None: no updater is made (as in a build without an update source).
    UpdateService::UpdaterFactory makeUpdater;

    // A modal save dialog: a title and a proposed file name; none when cancelled.
    Required<std::optional<std::filesystem::path>(const std::string& title,
                                                  const std::string& proposedName)>
        chooseSaveFile;
    // The panels of the desktop's own settings ("universal-access", "privacy"): whether the
    // desktop has the one named, and opening it (nothing where it has none).
    Required<bool(std::string_view pane)> hasSystemSettingsPane;
    Required<void(std::string_view pane)> openSystemSettings;
    // The result card.
    Required<std::unique_ptr<ShellCard>()> makeCard;
    // The cross-device engine for this computer's identity and the instance name; none: the
    // program has none.
    std::function<std::shared_ptr<RemoteEngine>(RemoteIdentity, const std::string& instance)>
        makeRemoteEngine;
    // This computer's identity for a display name; none: RemoteRuntime::localIdentity.
    std::function<RemoteIdentity(std::string_view name)> remoteIdentity;
    // The cross-device test log; none: RemoteRuntime::testLog. Called from any thread.
    std::function<void(std::string_view)> remoteTestLog;
    // The companion windows; none until they exist.
    ShellWindows* windows = nullptr;
    // Starting the program with the user's session (the settings window's switch); none: the
    // switch stays off.
    platform::LoginItem* loginItem = nullptr;

    LogFile& log;
    // One line to the user on the terminal the program was started from (standard error).
    Required<void(const std::string&)> tellUser;
    // Ends the main loop: the program quits as after a normal quit.
    Required<void()> quit;
    // Blocks the main thread: only the lock's retries do, before anything is shown.
    Required<void(platform::Duration)> sleep;
};

} // namespace nerevo
