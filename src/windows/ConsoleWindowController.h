#pragma once

// The console: the panel a right click on the tray icon opens. It shows one ConsoleModel at a
// time and reads nothing itself; every control calls back into its owner, which changes its
// state and hands the console a fresh model. Built once for one interface scale; its owner makes
// a new one when the scale changes. Main thread only.

#include "platform/Clock.h"
#include "platform/Geometry.h"
#include "windows/ConsoleModel.h"

#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace nerevo {

class ConsoleChip;
class ConsoleDotView;
class ConsoleFootButton;
class ConsolePinnedDeck;
class ConsoleTargetChip;
class PaperLinkButton;
class PaperToggleButton;
class TrayPopoverPanel;

class ConsoleWindowController {
public:
    using Model = ConsoleModel;
    using StatusKind = ConsoleModel::StatusKind;

    static constexpr const char* kTitle = "禾鸢 · 控制台";
    static constexpr const char* kPauseButtonName = "pause";

    explicit ConsoleWindowController(double scale,
                                     const platform::Clock& clock = platform::systemClock());
    ~ConsoleWindowController();
    ConsoleWindowController(const ConsoleWindowController&) = delete;
    ConsoleWindowController& operator=(const ConsoleWindowController&) = delete;

    // Set by the owner; a control whose callback is not set does nothing.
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

    // Fills the views, sizes the panel, puts it under the anchor (global points; none: centred on
    // the primary screen) and shows it with the keyboard. The deck is built anew.
    void show(const Model& model, const std::optional<platform::Rect>& anchor = std::nullopt);
    // Writes the model into the views and fits the panel to them.
    void update(const Model& model);
    // Notes the time and takes the panel off the screen; nothing when it is not shown.
    void hide();
    bool isVisible() const;
    // When the panel was last hidden (the injected clock's monotonic time); none before that.
    std::optional<std::chrono::steady_clock::time_point> lastClosedAt() const {
        return lastClosedAt_;
    }
    // A request to open the console this soon after it closed (by itself, say on losing the
    // focus to the very click that asks) is ignored: true within 0.5 s of the last hiding.
    static constexpr std::chrono::milliseconds kReopenGuard{500};
    bool reopensTooSoon() const;
    double scale() const { return scale_; }
    double width() const { return width_; }

    // The panel's height for its content on a screen of that visible height (none: unbounded).
    void fitToContent(std::optional<double> screenHeight);
    void fitToContent();

    // The signature the target chips were built from: id|title|hint of each option, joined by
    // U+001F.
    static std::string targetSignature(const std::vector<TrayTargetOption>& targets);

    // The views, for the owner's and the tests' look at them.
    TrayPopoverPanel& panel() const { return *panel_; }
    QScrollArea* scrollView() const { return scrollView_; }
    QWidget* document() const { return document_; }
    ConsoleDotView* statusDot() const { return statusDot_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QLabel* statusTitle() const { return statusTitle_; }
    QLabel* statusDetail() const { return statusDetail_; }
    QLabel* targetHint() const { return targetHint_; }
    QLabel* weekRange() const { return weekRange_; }
    QLabel* jumpsValue() const { return jumpsValue_; }
    QLabel* missesValue() const { return missesValue_; }
    QLabel* failuresValue() const { return failuresValue_; }
    ConsoleChip* commandChip() const { return commandChip_; }
    ConsoleChip* regionOCRChip() const { return regionOCRChip_; }
    ConsoleChip* clipboardImageChip() const { return clipboardImageChip_; }
    PaperToggleButton* powerToggle() const { return powerToggle_; }
    QVBoxLayout* targetsStack() const { return targetsStack_; }
    const std::map<std::string, ConsoleTargetChip*>& targetChips() const { return targetChips_; }
    QWidget* footButtons() const { return footButtons_; }
    ConsoleFootButton* pauseButton() const;
    QLabel* pinnedCountLabel() const { return pinnedCountLabel_; }
    PaperLinkButton* pinnedActionLink() const { return pinnedActionLink_; }
    QWidget* pinnedSection() const { return pinnedSection_; }
    ConsolePinnedDeck* pinnedDeck() const { return pinnedDeck_; }

private:
    void buildContent();
    QWidget* sectionHeader(const QString& title, QWidget* trailing);
    QWidget* countTile(QLabel* value, const QString& caption);
    void rebuildTargets(const std::vector<TrayTargetOption>& targets);
    std::optional<double> visibleScreenHeight() const;

    const platform::Clock& clock_;
    double scale_;
    double width_;
    std::optional<std::chrono::steady_clock::time_point> lastClosedAt_;
    std::string targetSignature_;

    std::unique_ptr<TrayPopoverPanel> panel_;
    QScrollArea* scrollView_ = nullptr;
    QWidget* document_ = nullptr;
    QVBoxLayout* contentStack_ = nullptr;
    ConsoleDotView* statusDot_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* statusTitle_ = nullptr;
    QLabel* statusDetail_ = nullptr;
    QLabel* targetHint_ = nullptr;
    QLabel* weekRange_ = nullptr;
    QLabel* jumpsValue_ = nullptr;
    QLabel* missesValue_ = nullptr;
    QLabel* failuresValue_ = nullptr;
    ConsoleChip* commandChip_ = nullptr;
    ConsoleChip* regionOCRChip_ = nullptr;
    ConsoleChip* clipboardImageChip_ = nullptr;
    PaperToggleButton* powerToggle_ = nullptr;
    QVBoxLayout* targetsStack_ = nullptr;
    std::map<std::string, ConsoleTargetChip*> targetChips_;
    QWidget* footButtons_ = nullptr;
    QLabel* pinnedCountLabel_ = nullptr;
    PaperLinkButton* pinnedActionLink_ = nullptr;
    QWidget* pinnedSection_ = nullptr;
    ConsolePinnedDeck* pinnedDeck_ = nullptr;
};

} // namespace nerevo
