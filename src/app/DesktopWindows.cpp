/*
 * Makes the shell's companion windows by wrapping each window controller in a small adapter for
 * the interface the shell knows. Handlers are stored in the interface's base class and copied from
 * there onto the controller, so user actions flow to the shell, while show, update and hide calls
 * are passed down to the controller. The welcome window also gets live sources for settings,
 * permission and installed applications, which reach back into DesktopWindows.
 */
#include "app/DesktopWindows.h"

#include "app/DesktopWelcome.h"
#include "windows/ConsoleWindowController.h"
#include "windows/HistoryPanelController.h"

namespace nerevo {

namespace {

// The console window under the shell's panel: its controls call the shell's handlers.
class DesktopConsole final : public ConsolePanel {
public:
    DesktopConsole(double scale, Handlers handlers)
        : ConsolePanel(std::move(handlers))
        , controller_(scale) {
        // this->handlers is the base class's member. The parameter of the same name was moved from
        // in the initialiser list, so dropping this-> would copy empty callbacks.
        controller_.onPickTarget = this->handlers.onPickTarget;
        controller_.onToggleCommandC = this->handlers.onToggleCommandC;
        controller_.onToggleRegionOCR = this->handlers.onToggleRegionOCR;
        controller_.onToggleClipboardImage = this->handlers.onToggleClipboardImage;
        controller_.onToggleEnabled = this->handlers.onToggleEnabled;
        controller_.onHistory = this->handlers.onHistory;
        controller_.onSettings = this->handlers.onSettings;
        controller_.onPause = this->handlers.onPause;
        controller_.onQuit = this->handlers.onQuit;
        controller_.onClosePinnedCards = this->handlers.onClosePinnedCards;
        controller_.onBringPinnedCard = this->handlers.onBringPinnedCard;
        controller_.onClosePinnedCard = this->handlers.onClosePinnedCard;
        controller_.onTogglePinPinnedCard = this->handlers.onTogglePinPinnedCard;
    }

    bool isVisible() const override { return controller_.isVisible(); }
    std::optional<std::chrono::steady_clock::time_point> lastClosedAt() const override {
        return controller_.lastClosedAt();
    }
    double scale() const override { return controller_.scale(); }
    void show(const ConsoleModel& model, const std::optional<platform::Rect>& anchor) override {
        controller_.show(model, anchor);
    }
    void update(const ConsoleModel& model) override { controller_.update(model); }
    void hide() override { controller_.hide(); }

private:
    ConsoleWindowController controller_;
};

// The recent-jumps panel under the shell's panel; the send title is read at each show.
class DesktopRecentJumps final : public RecentJumpsPanel {
public:
    DesktopRecentJumps(double scale, Handlers handlers)
        : RecentJumpsPanel(std::move(handlers))
        , controller_(scale) {
        // As in DesktopConsole, the callbacks are taken from the base's member because the
        // parameter has been moved away.
        controller_.onRejump = this->handlers.onRejump;
        controller_.onSendLatest = this->handlers.onSendLatest;
    }

    bool isVisible() const override { return controller_.isVisible(); }
    std::optional<std::chrono::steady_clock::time_point> lastClosedAt() const override {
        return controller_.lastClosedAt();
    }
    double scale() const override { return controller_.scale(); }
    void show(const std::vector<JumpHistoryEntry>& entries, std::int64_t limit,
              const std::optional<platform::Rect>& anchor) override {
        // The title sits on the panel, where the shell can change it between shows, and the
        // controller has its own copy. Copying it before show() lets the panel open with the
        // current text.
        controller_.remoteSendTitle = remoteSendTitle;
        controller_.show(entries, limit, anchor);
    }
    void close() override { controller_.close(); }

private:
    HistoryPanelController controller_;
};

} // namespace

// The sources capture this or point at its members, so this object has to outlive the window it
// returns.
std::unique_ptr<WelcomeWindow> DesktopWindows::makeWelcomeWindow(double scale,
                                                                 WelcomeWindow::Handlers handlers) {
    WelcomeWindowController::Sources sources;
    // The settings function is looked up at each call, not when the window is made, so one
    // installed later still takes effect. While it is empty, a default snapshot keeps the window
    // working instead of calling an empty std::function, which would throw.
    sources.settings = [this] { return settings ? settings() : AppSettingsStore::Snapshot(); };
    sources.isTrusted = [this] { return desktop_.accessibility.isTrusted(); };
    sources.compositing = &compositing_;
    // Asked anew each time through the jump code's own status check, so the window and the jumps
    // agree on what counts as installed.
    sources.isInstalled = [this](const JumpProbe::Target& target) {
        return JumpProbe::appStatus(desktop_, target).installed;
    };
    return makeDesktopWelcomeWindow(scale, std::move(sources), std::move(handlers));
}

std::unique_ptr<RecentJumpsPanel>
DesktopWindows::makeRecentJumps(double scale, RecentJumpsPanel::Handlers handlers) {
    return std::make_unique<DesktopRecentJumps>(scale, std::move(handlers));
}

std::unique_ptr<ConsolePanel> DesktopWindows::makeConsole(double scale,
                                                          ConsolePanel::Handlers handlers) {
    return std::make_unique<DesktopConsole>(scale, std::move(handlers));
}

} // namespace nerevo
