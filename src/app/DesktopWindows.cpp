#include "app/DesktopWindows.h"

#include "app/DesktopWelcome.h"
#include "windows/ConsoleWindowController.h"
#include "windows/HistoryPanelController.h"

namespace nerevo {

namespace {

// The console window under the shell's panel: its controls call the handlers the shell set.
class DesktopConsole final : public ConsolePanel {
public:
    explicit DesktopConsole(double scale)
        : controller_(scale) {
        controller_.onPickTarget = forward(&ConsolePanel::onPickTarget);
        controller_.onToggleCommandC = forward(&ConsolePanel::onToggleCommandC);
        controller_.onToggleRegionOCR = forward(&ConsolePanel::onToggleRegionOCR);
        controller_.onToggleClipboardImage = forward(&ConsolePanel::onToggleClipboardImage);
        controller_.onToggleEnabled = forward(&ConsolePanel::onToggleEnabled);
        controller_.onHistory = forward(&ConsolePanel::onHistory);
        controller_.onSettings = forward(&ConsolePanel::onSettings);
        controller_.onPause = forward(&ConsolePanel::onPause);
        controller_.onQuit = forward(&ConsolePanel::onQuit);
        controller_.onClosePinnedCards = forward(&ConsolePanel::onClosePinnedCards);
        controller_.onBringPinnedCard = forward(&ConsolePanel::onBringPinnedCard);
        controller_.onClosePinnedCard = forward(&ConsolePanel::onClosePinnedCard);
        controller_.onTogglePinPinnedCard = forward(&ConsolePanel::onTogglePinPinnedCard);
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
    // The console holds the handler the shell sets later, read when the control is used.
    template <typename... Arguments>
    std::function<void(Arguments...)>
    forward(std::function<void(Arguments...)> ConsolePanel::*handler) {
        return [this, handler](Arguments... arguments) {
            if (this->*handler) {
                (this->*handler)(arguments...);
            }
        };
    }

    ConsoleWindowController controller_;
};

// The recent-jumps panel under the shell's panel; the send title is read at each show.
class DesktopRecentJumps final : public RecentJumpsPanel {
public:
    explicit DesktopRecentJumps(double scale)
        : controller_(scale) {
        controller_.onRejump = [this](const JumpHistoryEntry& entry) {
            if (onRejump) {
                onRejump(entry);
            }
        };
        controller_.onSendLatest = [this](const JumpHistoryEntry& entry) {
            if (onSendLatest) {
                onSendLatest(entry);
            }
        };
    }

    bool isVisible() const override { return controller_.isVisible(); }
    std::optional<std::chrono::steady_clock::time_point> lastClosedAt() const override {
        return controller_.lastClosedAt();
    }
    double scale() const override { return controller_.scale(); }
    void show(const std::vector<JumpHistoryEntry>& entries, std::int64_t limit,
              const std::optional<platform::Rect>& anchor) override {
        controller_.remoteSendTitle = remoteSendTitle;
        controller_.show(entries, limit, anchor);
    }
    void close() override { controller_.close(); }

private:
    HistoryPanelController controller_;
};

} // namespace

std::unique_ptr<WelcomeWindow> DesktopWindows::makeWelcomeWindow(double scale) {
    WelcomeWindowController::Sources sources;
    sources.settings = [this] { return settings ? settings() : AppSettingsStore::Snapshot(); };
    sources.isTrusted = [this] { return desktop_.accessibility.isTrusted(); };
    sources.isInstalled = [this](const JumpProbe::Target& target) {
        return JumpProbe::appStatus(desktop_, target).installed;
    };
    return makeDesktopWelcomeWindow(scale, std::move(sources));
}

std::unique_ptr<RecentJumpsPanel> DesktopWindows::makeRecentJumps(double scale) {
    return std::make_unique<DesktopRecentJumps>(scale);
}

std::unique_ptr<ConsolePanel> DesktopWindows::makeConsole(double scale) {
    return std::make_unique<DesktopConsole>(scale);
}

} // namespace nerevo
