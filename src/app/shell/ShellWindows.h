#pragma once

// The companion windows as the shell opens them. Each is made at an interface scale and kept;
// the windows themselves are built elsewhere, the shell only asks for them here.

#include "core/Required.h"
#include "jump/JumpHistory.h"
#include "platform/Geometry.h"
#include "windows/ConsoleModel.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nerevo {

// The first-run window.
class WelcomeWindow {
public:
    // What its buttons do; every one must be wired.
    struct Handlers {
        Required<void()> onTryDemo;
        Required<void()> onOpenSettings;
        Required<void()> onRequestPermission;
        Required<void()> onClose;
    };
    explicit WelcomeWindow(Handlers handlers)
        : handlers(std::move(handlers)) {}
    virtual ~WelcomeWindow() = default;

    const Handlers handlers;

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
    // Every one must be wired.
    struct Handlers {
        Required<void(const std::string& targetID)> onPickTarget;
        Required<void()> onToggleCommandC;
        Required<void()> onToggleRegionOCR;
        Required<void()> onToggleClipboardImage;
        Required<void()> onToggleEnabled;
        Required<void()> onHistory;
        Required<void()> onSettings;
        Required<void()> onPause;
        Required<void()> onQuit;
        Required<void()> onClosePinnedCards;
        Required<void(const std::string& cardID)> onBringPinnedCard;
        Required<void(const std::string& cardID)> onClosePinnedCard;
        Required<void(const std::string& cardID)> onTogglePinPinnedCard;
    };
    explicit ConsolePanel(Handlers handlers)
        : handlers(std::move(handlers)) {}

    const Handlers handlers;

    // Under the anchor (global points; none: where the panel chooses).
    virtual void show(const ConsoleModel& model, const std::optional<platform::Rect>& anchor) = 0;
    virtual void update(const ConsoleModel& model) = 0;
    virtual void hide() = 0;
};

// The recent jumps.
class RecentJumpsPanel : public TrayPanelWindow {
public:
    // Every one must be wired.
    struct Handlers {
        Required<void(const JumpHistoryEntry&)> onRejump;
        Required<void(const JumpHistoryEntry&)> onSendLatest;
    };
    explicit RecentJumpsPanel(Handlers handlers)
        : handlers(std::move(handlers)) {}

    const Handlers handlers;
    // The send button's text; none: no send button.
    std::optional<std::string> remoteSendTitle;

    virtual void show(const std::vector<JumpHistoryEntry>& entries, std::int64_t limit,
                      const std::optional<platform::Rect>& anchor) = 0;
    virtual void close() = 0;
};

class ShellWindows {
public:
    virtual ~ShellWindows() = default;
    virtual std::unique_ptr<WelcomeWindow> makeWelcomeWindow(double scale,
                                                             WelcomeWindow::Handlers handlers) = 0;
    virtual std::unique_ptr<ConsolePanel> makeConsole(double scale,
                                                      ConsolePanel::Handlers handlers) = 0;
    virtual std::unique_ptr<RecentJumpsPanel>
    makeRecentJumps(double scale, RecentJumpsPanel::Handlers handlers) = 0;
};

} // namespace nerevo
