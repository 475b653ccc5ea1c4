#include "app/DesktopWindows.h"

#include "windows/ConsoleWindowController.h"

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

} // namespace

std::unique_ptr<ConsolePanel> DesktopWindows::makeConsole(double scale) {
    return std::make_unique<DesktopConsole>(scale);
}

} // namespace nerevo
