#pragma once

// The settings window as the shell connects it: made on first use and kept, its changes
// applied, its history and export buttons, the screen recording request, and the two links to
// the desktop's own settings (accessibility, privacy). Main thread only.

#include "app/shell/ShellCard.h"
#include "appsettings/AppSettingsStore.h"
#include "core/Required.h"
#include "platform/ScreenCapture.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsWindowController.h"

#include <functional>
#include <memory>
#include <string_view>

namespace nerevo {

class SettingsWiring : public std::enable_shared_from_this<SettingsWiring> {
public:
    // The desktop's settings panels the links open.
    static constexpr std::string_view kAccessibilityPane = "universal-access";
    static constexpr std::string_view kScreenRecordingPane = "privacy";

    struct Services {
        AppSettingsStore& settings;
        ShellCard* card;
        platform::ScreenCapture& screenCapture;
        SettingsWindowServices window;
        // Whether the desktop's settings have the panel named, and opening it.
        Required<bool(std::string_view pane)> hasSystemSettingsPane;
        Required<void(std::string_view pane)> openSystemSettings;
    };
    // Every one must be wired.
    struct Hooks {
        // A change to the current record; the window is reloaded when asked.
        Required<void(const AppSettingsStore::Change&, bool reloadWindow)> applySettings;
        Required<void()> clearHistory;
        Required<void()> exportDiagnostics;
        Required<void()> openPairingWindow;
        // The settings' recorder found the region hot key free.
        Required<void()> regionHotkeyFree;
        // The paired computer as a jump target, and its name and state ("在线" …); none when no
        // computer is paired.
        Required<PeerTargetAvailability()> peerTargetAvailability;
        Required<std::optional<std::pair<std::string, std::string>>()> peerSummary;
    };

    static std::shared_ptr<SettingsWiring> create(Services services, Hooks hooks);
    SettingsWiring(const SettingsWiring&) = delete;
    SettingsWiring& operator=(const SettingsWiring&) = delete;

    // The update sheet's services, made after the wiring; given before the window is made.
    void setUpdaters(std::weak_ptr<UpdateService> updates,
                     std::weak_ptr<LexiconAutoUpdater> lexicon);
    // Made once; every call shows the current record.
    void openSettingsWindow();
    // The user switched region recognition on without the screen recording permission.
    void handleRegionOCRPermissionNeeded();
    void openAccessibilityPane();
    void openScreenRecordingPane();
    // A pairing was made or removed: an open window shows the paired computer as it is now.
    void pairedPeerDidChange();

    // None until first opened.
    SettingsWindowController* window() const { return window_ ? &window_->controller() : nullptr; }
    SettingsWindow* settingsWindow() const { return window_.get(); }

private:
    SettingsWiring(Services services, Hooks hooks);

    Services s_;
    Hooks hooks_;
    std::unique_ptr<SettingsWindow> window_;
};

} // namespace nerevo
