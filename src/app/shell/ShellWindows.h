#pragma once

// The companion windows as the shell opens them. Each is made at an interface scale and kept;
// the windows themselves are built elsewhere, the shell only asks for them here.

#include "jump/JumpHistory.h"
#include "platform/Geometry.h"
#include "windows/ConsoleModel.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nerevo {

// The first-run window.
class WelcomeWindow {
public:
    virtual ~WelcomeWindow() = default;

    std::function<void()> onTryDemo;
    std::function<void()> onOpenSettings;
    std::function<void()> onRequestPermission;
    std::function<void()> onClose;

    // Shows the window in front, active, with its permission state read anew.
    virtual void showWindow() = 0;
    virtual void close() = 0;
    // Its frame in global points; none when it is not on the screen.
    virtual std::optional<platform::Rect> frame() const = 0;
};

// A panel under the tray icon: shown, taken away, and when it was last taken away (on the
// monotonic clock).
class TrayPanelWindow {
public:
    virtual ~TrayPanelWindow() = default;
    virtual bool isVisible() const = 0;
    virtual std::optional<std::chrono::steady_clock::time_point> lastClosedAt() const = 0;
    virtual double scale() const = 0;
};

// The console: it shows one model at a time and calls back for everything.
class ConsolePanel : public TrayPanelWindow {
public:
    std::function<void(const std::string& targetID)> onPickTarget;
    std::function<void()> onToggleCommandC;
    std::function<void()> onToggleRegionOCR;
    std::function<void()> onToggleClipboardImage;
    std::function<void()> onToggleEnabled;
    std::function<void()> onHistory;
    std::function<void()> onSettings;
    std::function<void()> onPause;
    std::function<void()> onQuit;
    std::function<void()> onClosePinnedCards;
    std::function<void(const std::string& cardID)> onBringPinnedCard;
    std::function<void(const std::string& cardID)> onClosePinnedCard;
    std::function<void(const std::string& cardID)> onTogglePinPinnedCard;

    // Under the anchor (global points; none: where the panel chooses).
    virtual void show(const ConsoleModel& model, const std::optional<platform::Rect>& anchor) = 0;
    virtual void update(const ConsoleModel& model) = 0;
    virtual void hide() = 0;
};

// The recent jumps.
class RecentJumpsPanel : public TrayPanelWindow {
public:
    std::function<void(const JumpHistoryEntry&)> onRejump;
    std::function<void(const JumpHistoryEntry&)> onSendLatest;
    // The send button's text; none: no send button.
    std::optional<std::string> remoteSendTitle;

    virtual void show(const std::vector<JumpHistoryEntry>& entries, std::int64_t limit,
                      const std::optional<platform::Rect>& anchor) = 0;
    virtual void close() = 0;
};

class ShellWindows {
public:
    virtual ~ShellWindows() = default;
    virtual std::unique_ptr<WelcomeWindow> makeWelcomeWindow(double scale) = 0;
    // None where the desktop has no such panel.
    virtual std::unique_ptr<ConsolePanel> makeConsole(double) { return nullptr; }
    virtual std::unique_ptr<RecentJumpsPanel> makeRecentJumps(double) { return nullptr; }
};

} // namespace nerevo
