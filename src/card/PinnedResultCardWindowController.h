#pragma once

// One pinned card: a copy of the result card in a panel of its own that stays on screen until
// it is closed, can be moved, resized and kept above other windows, and is driven by mouse and
// keyboard like the floating card. Its owner (the card controller) keeps the list of pinned
// cards and sets the callbacks. Main thread only.

#include "appsettings/AppSettings.h"
#include "card/PinnedCardSummary.h"
#include "card/ResultCardView.h"
#include "core/LogFile.h"
#include "platform/Clock.h"
#include "platform/Queues.h"
#include "platform/Screens.h"
#include "recognition/StockModel.h"
#include "remote/RemoteProtocol.h"
#include "ui/base/PaperPalette.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;
class QMenu;

namespace nerevo {

class LogFile;
class PinnedCardPanel;

class PinnedResultCardWindowController final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // The desktop has a compositing manager.
        bool compositing = false;
        // Where the card's events go; none: the shared log.
        LogFile* log = nullptr;
        // The time of the ask's countdown; none: the machine's.
        const platform::Clock* clock = nullptr;
        // The screens now, in global points; empty: CardScreens::layout().
        std::function<platform::ScreenLayout()> screens{};
        // Whether a key that reached the panel (its display key code) is one this program
        // posted.
        std::function<bool(std::uint32_t nativeKeycode)> isOwnKey{};
    };

    // frame: the floating card's frame in global points. The panel is not shown yet: the owner
    // shows it with bringToFront().
    PinnedResultCardWindowController(std::vector<StockHit> hits, QString targetName,
                                     ResultCardOverflowMode mode, int firstRow, double scale,
                                     const platform::Rect& frame, const Options& options);
    ~PinnedResultCardWindowController() override;

    const std::string& cardID() const { return cardID_; }
    ResultCardView* cardView() const { return cardView_; }
    PinnedCardPanel* panel() const { return panel_.get(); }
    double scale() const { return scale_; }
    bool isTopmost() const { return isTopmost_; }
    const std::vector<StockHit>& hits() const { return hits_; }
    const QString& targetName() const { return targetName_; }
    const std::string& cardTitle() const { return cardTitle_; }
    const std::string& cardDetail() const { return cardDetail_; }

    std::function<void(PinnedResultCardWindowController&)> onClose;
    // Esc closes the card; before that a running jump is stopped.
    std::function<void()> onEscape;
    std::function<void(PinnedResultCardWindowController&)> onCloseOthers;
    std::function<void()> onCloseAll;
    std::function<void(const StockHit&)> onPick;
    std::function<void(const StockHit&, RemoteAction)> onRemoteOpen;
    // The number of other pinned cards.
    std::function<int()> siblingCount = [] { return 0; };
    // The topmost state or the card's look changed.
    std::function<void()> onStateChanged;

    // In front of every window, with the keyboard, the card active.
    void bringToFront();
    void toggleTopmost();
    // What the console shows; a thumbnail of width × height points when both are above 0.
    PinnedCardSummary summary(double width, double height);
    // Builds the card anew for another overflow mode and scale, keeping its left and top
    // edges and the first row in view.
    void applyModeAndScale(ResultCardOverflowMode mode, double newScale);
    // A compositing manager started or stopped: the panel follows, the card keeps its frame.
    void setCompositing(bool compositing);
    // Hides the panel; the owner drops the controller.
    void closeWindow();

    // A text in the footer (a jump's outcome), then the card is refitted.
    void showStatus(const QString& text, const DynamicColor& color);
    void setRemoteActionsAvailable(bool available);
    // The footer of an entry that is not listed yet, then a refit.
    void showPrelisting(const StockHit& hit);
    // The two-button choice under the footer, then a refit.
    void showActionChoices(const QString& leftTitle, std::function<void()> left,
                           const QString& rightTitle, std::function<void()> right);
    // The remote row's two actions; no refit.
    void setRemoteActions(std::function<void()> send, std::function<void()> hint);
    // The ask-the-peer prompt on this card, with a countdown of its own (paused while the
    // pointer is over the card) that ends in the timeout action. Send, stay, clearAsk and
    // closing the card end it without that action; a new ask replaces the old one.
    void showAsk(PeerAskKind kind, const std::optional<std::string>& peerName,
                 std::function<void()> send, std::function<void()> stay,
                 std::function<void()> timeout);
    void clearAsk();
    bool isAsking() const;
    std::optional<StockHit> selectedHit() const;
    std::optional<StockHit> firstShownHit() const;

    // The context menu, rebuilt each time it opens; made on first use.
    QMenu* contextMenu();
    void menuNeedsUpdate();
    void openContextMenu(QPoint global);
    void menuCloseThis();
    void menuCloseOthers();
    void menuCloseAll();
    void menuToggleTopmost();

    // The panel's key handler: true when the key was taken.
    bool handleKey(const QKeyEvent& event);

    // Lays the card out again after a footer or action-row change.
    void refit();
    // The panel follows a new content height (page mode only).
    void resizeToContentHeight(double height);
    // The user resized the panel.
    void windowDidResize();

private:
    std::unique_ptr<ResultCardView> makeCard(ResultCardOverflowMode mode, double width,
                                             double scale);
    void wireCard();
    // The card takes the panel's card frame.
    void applyPanelSize();
    void dropThumbnailCache();
    // The ask's countdown: stop it, pause and resume it with the pointer, its timer.
    void endAskCountdown();
    void pauseAskCountdown();
    void resumeAskCountdown();
    void startAskTimer();
    void askTimerFired();
    void run(const std::function<void()>& callback);
    platform::ScreenLayout screens() const;
    // The selected hit, else the first row selected; none without hits.
    std::optional<StockHit> currentHit();
    void pickHit(const StockHit& hit);
    void logEvent(const char* event, const LogFields& fields);

    std::string cardID_;
    ResultCardView* cardView_ = nullptr;
    double scale_;
    bool isTopmost_ = false;
    std::vector<StockHit> hits_;
    QString targetName_;
    std::string cardTitle_;
    std::string cardDetail_;
    std::optional<QImage> cachedThumbnail_;
    QSizeF cachedThumbnailSize_;
    std::optional<Appearance> cachedThumbnailAppearance_;
    LogFile* log_;
    const platform::Clock& clock_;
    std::function<platform::ScreenLayout()> screens_;
    std::function<bool(std::uint32_t)> isOwnKey_;
    std::function<void()> askTimeoutAction_;
    double askRemaining_ = 0;
    std::optional<std::chrono::steady_clock::time_point> askDeadline_;
    platform::CancelToken askTimer_;
    std::unique_ptr<PinnedCardPanel> panel_;
    std::unique_ptr<QMenu> contextMenu_;
};

} // namespace nerevo
