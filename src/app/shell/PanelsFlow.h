#pragma once

// The tray icon's clicks and its two panels: a right click or Control+click toggles the
// console, any other click the recent jumps; a click within 0.35 s of the last accepted one is
// ignored, and a panel closed less than 0.5 s ago is not opened again by the same gesture. It
// fills the console's model, carries out what the user does in either panel, and refreshes
// them (at most every 0.5 s unless asked at once). Main thread only.

#include "app/shell/ShellCard.h"
#include "app/shell/ShellState.h"
#include "app/shell/ShellWindows.h"
#include "appsettings/AppSettingsStore.h"
#include "core/Required.h"
#include "core/UsageStats.h"
#include "jump/JumpTargetModel.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Queues.h"
#include "platform/StatusItem.h"
#include "windows/ConsoleModel.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace nerevo {

class PanelsFlow : public std::enable_shared_from_this<PanelsFlow> {
public:
    static constexpr std::chrono::milliseconds kClickGap{350};
    static constexpr std::chrono::milliseconds kReopenGuard{500};

    struct Services {
        AppSettingsStore& settings;
        ShellWindows* windows;
        ShellCard* card;
        platform::Accessibility& accessibility;
        UsageStats& usage;
        const platform::Clock& clock;
        platform::MainQueue& main;
        // Installed and running, of market applications.
        TargetStatus targetStatus;
        ShellState& state;
    };
    // Every one must be wired.
    struct Hooks {
        Required<void(const AppSettingsStore::Change&)> applySettings;
        Required<void()> togglePause;
        Required<void()> openSettings;
        Required<void()> openAccessibilityPane;
        Required<void()> quit;
        Required<void(const JumpHistoryEntry&)> rejump;
        // Where the panels go: the tray icon in global points; none when not known.
        Required<std::optional<platform::Rect>()> anchor;
        Required<PeerTargetAvailability()> peerAvailability;
        Required<std::optional<std::string>()> peerName;
        Required<PeerPresence()> peerPresence;
        // "最近这只发到另一台": the entry to the paired computer.
        Required<void(const JumpHistoryEntry&)> sendToPeer;
    };

    static std::shared_ptr<PanelsFlow> create(Services services, Hooks hooks);
    PanelsFlow(const PanelsFlow&) = delete;
    PanelsFlow& operator=(const PanelsFlow&) = delete;

    void handleStatusItemClick(const platform::StatusItemClick& click);
    void toggleConsole();
    void toggleRecentJumps();
    void showRecentJumps();
    void refreshPanels(bool unthrottled);
    ConsoleModel consoleModel() const;
    // An id that does not qualify changes nothing.
    void pickTarget(const std::string& id);

    ConsolePanel* console() const { return console_.get(); }
    RecentJumpsPanel* recentJumps() const { return recentJumps_.get(); }

private:
    PanelsFlow(Services services, Hooks hooks);

    ConsolePanel::Handlers consoleHandlers();
    bool closedJustNow(const TrayPanelWindow& panel) const;
    void showRecentJumpsPanel();

    Services s_;
    Hooks hooks_;
    std::unique_ptr<ConsolePanel> console_;
    std::unique_ptr<RecentJumpsPanel> recentJumps_;
    std::optional<std::chrono::steady_clock::time_point> lastActivationAt_;
    ConsoleRefreshThrottle throttle_;
};

} // namespace nerevo
