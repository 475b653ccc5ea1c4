#pragma once

// The first-run window: one scrolling page that greets the user, explains in three steps what
// the program does, lists the market applications found here, asks for the accessibility
// permission while it is missing, states the privacy promise, offers a demonstration and ends
// with "开始使用". The owner sets the four callbacks and records the welcome as seen on close.

#include "appsettings/AppSettingsStore.h"
#include "jump/JumpProbe.h"
#include "platform/Clock.h"
#include "platform/Compositing.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QWidget;

namespace nerevo {

class PaperDialogScrollView;
class PaperWindow;
class PaperWindowShadow;
class PaperSurfaceView;
class PaperLinkButton;
class PaperPrimaryButton;

class WelcomeWindowController final : public QObject {
    Q_OBJECT

public:
    // What the page reads each time it refreshes.
    struct Sources {
        std::function<AppSettingsStore::Snapshot()> settings;
        std::function<bool()> isTrusted;
        // Whether a market application is installed (JumpProbe::appStatus).
        std::function<bool(const JumpProbe::Target&)> isInstalled;
        // Asks the desktop for trust, with its prompt where it has one; used only when
        // onRequestPermission is not set.
        std::function<void()> requestTrust;
        const platform::Clock* clock = &platform::systemClock();
        // Whether a compositing manager runs, followed while the window is there: with one the
        // card has rounded corners and a shadow over a clear background. None: never.
        platform::CompositingState* compositing = nullptr;
    };

    // Scales below 0.5 are raised to 0.5. The screen is the primary's visible area, when there
    // is one.
    WelcomeWindowController(double scale, Sources sources);
    ~WelcomeWindowController() override;

    std::function<void()> onTryDemo;
    std::function<void()> onOpenSettings;
    std::function<void()> onRequestPermission;
    std::function<void()> onClose;

    // Shows, raises and activates the window, then refreshes it.
    void showWindow();
    // The date line, the permission notice and the market applications, read anew.
    void refresh();

    void closeWelcome();
    void tryDemo();
    void openSettings();
    void authorize();

    double scale() const { return scale_; }
    PaperWindow* window() const { return window_; }
    PaperWindowShadow* windowShadow() const { return shadow_; }
    // The card that is the whole window but for the shadow's margins.
    QWidget* card() const { return card_; }
    QLabel* dateLabel() const { return dateLabel_; }
    QLabel* appsLabel() const { return appsLabel_; }
    PaperSurfaceView* permissionCard() const { return permissionCard_; }
    QLabel* permissionTitle() const { return permissionTitle_; }
    QLabel* permissionHint() const { return permissionHint_; }
    QWidget* closeButton() const { return closeButton_; }
    PaperLinkButton* authorizeLink() const { return authorizeLink_; }
    PaperLinkButton* demoLink() const { return demoLink_; }
    PaperLinkButton* settingsLink() const { return settingsLink_; }
    PaperPrimaryButton* startButton() const { return startButton_; }
    // The ruled box of the three steps, and each step's numeral and text.
    QWidget* stepsBox() const { return stepsBox_; }
    const std::vector<QLabel*>& stepNumbers() const { return stepNumbers_; }
    const std::vector<QLabel*>& stepTexts() const { return stepTexts_; }

    static constexpr const char* kTitle = "禾鸢 · 开始使用";
    static constexpr const char* kNoAppsText =
        "没找到行情软件（可能还没装）；确实装了的话，可以在设置里再找一遍。";
    // The installed titles of the built-in targets, then of the user's applications, each
    // once, joined by "、"; kNoAppsText when none is installed.
    static std::string appsText(const AppSettings& settings,
                                const std::function<bool(const JumpProbe::Target&)>& isInstalled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // The window as tall as its page needs, within the screen.
    void fitHeight();

    double scale_;
    Sources sources_;
    PaperWindow* window_ = nullptr;
    PaperWindowShadow* shadow_ = nullptr;
    QWidget* card_ = nullptr;
    QLabel* dateLabel_ = nullptr;
    QLabel* appsLabel_ = nullptr;
    PaperSurfaceView* permissionCard_ = nullptr;
    QLabel* permissionTitle_ = nullptr;
    QLabel* permissionHint_ = nullptr;
    QWidget* closeButton_ = nullptr;
    PaperLinkButton* authorizeLink_ = nullptr;
    PaperLinkButton* demoLink_ = nullptr;
    PaperLinkButton* settingsLink_ = nullptr;
    PaperPrimaryButton* startButton_ = nullptr;
    PaperDialogScrollView* scroll_ = nullptr;
    QWidget* stepsBox_ = nullptr;
    std::vector<QLabel*> stepNumbers_;
    std::vector<QLabel*> stepTexts_;
    // Keeps the close button at the card's top right.
    std::function<void()> closePlacer_;
};

} // namespace nerevo
