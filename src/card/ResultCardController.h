#pragma once

// The floating result card: one panel, shown beside the user's selection, listing the
// recognised securities. It takes the keyboard only when the capture and the settings allow
// it, closes itself after a while, on a click elsewhere, on Esc and when another program comes
// to the front, and carries out what the user does on it: picks and jumps with their outcome
// in the footer, not-this marks, the hand-over to the paired computer and its ask. The same
// panel shows notices. Main thread only; every callback it installs holds it weakly.

#include "appsettings/AppSettings.h"
#include "card/PinnedCardSummary.h"
#include "card/base/ResultCardPlacement.h"
#include "jump/JumpProbe.h"
#include "jump/JumpTargetModel.h"
#include "platform/KeyForwarder.h"
#include "platform/KeyInput.h"
#include "platform/PointerMonitor.h"
#include "platform/Queues.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "recognition/StockModel.h"
#include "remote/RemoteProtocol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QKeyEvent;
class QString;
class QWidget;

namespace nerevo {

class DynamicColor;
class EscapablePanel;
class LogFile;
class NoticeCardView;
class PinnedCards;
class PinnedResultCardWindowController;
class ResultCardView;

// The jumps a card starts, each called on the jump queue with a copy of the settings.
struct CardJumps {
    // The settings' own jump (JumpDispatch::perform).
    std::function<JumpProbe::Outcome(const std::string& code, const AppSettings& settings)> perform;
    // Another running market application after the one with this id failed (main thread).
    std::function<std::optional<JumpProbe::Target>(const AppSettings& settings,
                                                   const std::string& failedTargetID)>
        fallbackTarget;
    // Into that application (JumpProbe::runJump with the standard launch and timeout).
    std::function<JumpProbe::Outcome(const std::string& code, const JumpProbe::Target& target)>
        runJump;
    // The quote page (JumpProbe::openInBrowser with the standard browser dependencies).
    std::function<JumpProbe::Outcome(const std::string& code, QuoteSite site)> openInBrowser;
    // The title of the market application a jump would use now, for the footer (main thread).
    std::function<std::optional<std::string>(const AppSettings& settings)> runningLocalTarget;
    // Stops the running jump (the user pressed Esc on the card).
    std::function<void()> supersede;
};

struct ResultCardEnvironment {
    platform::MainQueue& main;
    const platform::Clock& clock;
    platform::Workspace& workspace;
    // Where jumps run: the user-initiated work of the program.
    platform::TaskQueue& jumpQueue;
    CardJumps jumps{};
    // Left and right presses in other programs close the card.
    platform::PointerMonitor* clicks = nullptr;
    // Esc anywhere closes a notice that takes keys.
    platform::KeyMonitor* keys = nullptr;
    // Shortcuts for the program that was in front.
    platform::KeyForwarder* forwarder = nullptr;
    // The screens now, in global points; empty: CardScreens::layout().
    std::function<platform::ScreenLayout()> screens{};
    // Where the pointer is now (global points); none: the centre of the main screen.
    std::function<std::optional<platform::Point>()> pointerLocation{};
    // Whether a key that reached the panel (its display key code) is one this program posted.
    std::function<bool(std::uint32_t nativeKeycode, bool keyDown)> isOwnKey{};
    // Gives the panel the keyboard; empty: takeKeyboardFocus (the kit's).
    std::function<void(QWidget& panel)> takeFocus{};
    // A compositing manager runs: the panels are translucent with a shadow. Its changes come
    // through ResultCardController::setCompositing.
    bool compositing = false;
    // Where the card's events go; none: the shared log.
    LogFile* log = nullptr;
};

class ResultCardController {
public:
    using Generation = std::uint64_t;
    using JumpCallback =
        std::function<void(const StockHit&, const std::string& target, const JumpProbe::Outcome&)>;

    explicit ResultCardController(ResultCardEnvironment environment);
    ~ResultCardController();
    ResultCardController(const ResultCardController&) = delete;
    ResultCardController& operator=(const ResultCardController&) = delete;

    // Installed by the shell.
    JumpCallback onJumped;
    JumpCallback onJumpFailed;
    std::function<void()> onWillJump;
    std::function<void(const StockHit&, RemoteAction)> onRemoteOpen;
    std::function<void(const StockHit&)> onAutoJump;
    // A pick on a pinned card while the choice is "auto", and a pinned card's hit for the
    // paired computer.
    std::function<void(const StockHit&, PinnedResultCardWindowController&)> onAutoJumpFromPinned;
    std::function<void(const StockHit&, RemoteAction, PinnedResultCardWindowController&)>
        onRemoteOpenFromPinned;
    std::function<void(const StockHit&)> onNotThis;
    // The user pinned the open card (the pinned cards' owner takes it from here); the floating
    // card is already closed. Arguments: the hits, the first row in view, the frame in global
    // points.
    std::function<void(const std::vector<StockHit>&, int firstRow, const platform::Rect& frame)>
        onPin;
    std::function<void()> onPinnedCardsChanged;
    // How many cards are pinned now, and closing them all; the pinned cards' owner sets them.
    std::function<int()> pinnedCardCount;
    std::function<void()> closePinnedCards;
    // A new overflow mode or scale for the pinned cards.
    std::function<void(ResultCardOverflowMode, double scale)> applyToPinnedCards;
    int maxPinnedCards = 5;

    // Soon after this call, on the main queue: a card is laid out and drawn once out of sight,
    // so that the first card finds the fonts and styles loaded and shows nearly as fast as
    // those after it.
    void prepare();
    // Shows the hits beside the selection (or the anchor, the pointer of the capture). No hits:
    // dismiss().
    void show(const std::vector<StockHit>& hits, const std::optional<platform::Rect>& selection,
              bool keyboardNavAllowed, platform::Point anchor);
    void dismiss();
    // After a capture without hits: closes the card unless the pointer is on it, then as soon
    // as it leaves.
    void dismissAfterUse();
    void restartDismissTimer(double seconds, bool useSettings, bool evenWhenHovering);
    void applySettings(const AppSettings& settings);
    const AppSettings& settings() const { return settings_; }

    // Each show and notice starts a generation; an outcome that names another one is dropped.
    Generation currentGeneration() const { return generation_; }

    void pick(const StockHit& hit);
    void openLocally(const StockHit& hit);
    void runLocalJump(const StockHit& hit);
    void jumpWithOtherApp(const StockHit& hit, const std::string& failedTargetID);
    void jumpInBrowser(const StockHit& hit);
    void markNotThis(const StockHit& hit);
    void sendToPeer(const StockHit& hit, RemoteAction action);
    // A pick on a pinned card ends any ask, then: the prelisting footer on that card, else by
    // the jump preference.
    void pickOnPinnedCard(const StockHit& hit, PinnedResultCardWindowController& card);
    // The settings' jump for a hit of a pinned card, with its progress and outcome in that
    // card's footer (no timers, no fallback choices). A card closed meanwhile is not touched;
    // the outcome callbacks still run.
    void openFromPinnedCard(const StockHit& hit, PinnedResultCardWindowController& card);

    void setStatus(const std::string& text, bool isError,
                   std::optional<Generation> generation = std::nullopt);
    void showPendingStatus(const std::string& text,
                           std::optional<Generation> generation = std::nullopt);
    // "正在发到另一台…" for an open, "正在让对方提示…" for a hint.
    void showSendingStatus(RemoteAction action,
                           std::optional<Generation> generation = std::nullopt);
    void showAskTimeoutStatus();
    void showActionChoices(const std::string& leftTitle, std::function<void()> leftAction,
                           const std::string& rightTitle, std::function<void()> rightAction,
                           std::optional<Generation> generation = std::nullopt);
    // The choices on a pinned card; the open card and its dismiss timer are left alone.
    void showActionChoices(const std::string& leftTitle, std::function<void()> leftAction,
                           const std::string& rightTitle, std::function<void()> rightAction,
                           PinnedResultCardWindowController& pinnedCard);

    void setRemoteActionsAvailable(bool available);
    bool remoteActionsAvailable() const { return remoteActionsAvailable_; }
    // A compositing manager started or stopped: the open card's panel and every pinned card's
    // are drawn anew for it, where they are.
    void setCompositing(bool compositing);
    void askPeer(PeerAskKind kind, const std::optional<std::string>& peerName,
                 std::function<void()> send, std::function<void()> stay,
                 std::function<void()> timeout);
    // The ask on a pinned card runs on that card with its own countdown; the open card's ask,
    // its ask timer and its dismiss timer are left alone.
    void askPeer(PeerAskKind kind, const std::optional<std::string>& peerName,
                 std::function<void()> send, std::function<void()> stay,
                 std::function<void()> timeout, PinnedResultCardWindowController& pinnedCard);
    // Ends the open card's ask and every pinned card's, without their timeouts.
    void cancelAsk();
    bool isAsking() const { return isAsking_; }

    // The pinned cards: the pin action hands the open card to them; the console lists, raises,
    // toggles and closes them by id (ids that match no card do nothing).
    PinnedCards& pinnedCards() { return *pinned_; }
    // Newest first, each with a thumbnail of the given size.
    std::vector<PinnedCardSummary> pinnedCardSummaries(double width, double height);
    void bringPinnedCardToFront(const std::string& id);
    void togglePinnedCardTopmost(const std::string& id);
    void closePinnedCard(const std::string& id);
    void closePinnedCard(PinnedResultCardWindowController& card);

    struct Notice {
        std::string title;
        std::string message;
        std::string actionTitle;
        std::optional<std::string> altTitle;
        std::function<void()> altAction;
        bool acceptsKeys = false;
        bool isError = false;
        std::function<void()> action;
    };
    void showNotice(const Notice& notice);
    void showPinLimitReached();
    void closeAllPinnedCards();
    // The card's pin: hands the card to onPin, or says the limit is reached.
    void pinCard();

    // The key handler of the panel: true when the key was taken.
    bool handleKey(const QKeyEvent& event);

    // For the shell's tests and the review sheets.
    EscapablePanel* panel() const { return panel_.get(); }
    ResultCardView* cardView() const { return cardView_; }
    NoticeCardView* noticeView() const { return noticeView_; }
    bool isVisible() const;
    bool isHovering() const { return isHovering_; }
    bool hasDismissTimer() const { return !dismissTimer_.isEmpty(); }
    std::optional<int> sourceAppPID() const { return sourceAppPID_; }

private:
    template <typename F>
    auto weak(F f);
    void wirePinnedCard(PinnedResultCardWindowController& card);
    void handlePinnedOutcome(const StockHit& hit, PinnedResultCardWindowController* card,
                             const JumpProbe::Outcome& outcome);
    void handleHover(bool entered);
    void handleContentSize(double width, double height);
    void handleActivation(const platform::RunningApplication& app);
    void installLocalKeyMonitor();
    void installGlobalMonitors();
    void installEscMonitor();
    void removeMonitors();
    bool passShortcutToSourceApp(const QKeyEvent& event);
    EscapablePanel& ensurePanel();
    ResultCardView* makeCardView(const std::vector<StockHit>& hits, const std::string& target,
                                 double width, double scale);
    void placePanel(double width, double height, platform::Point origin);
    void focusPanel(bool takesKeyboard);
    void scheduleFooterReset();
    void stopDismissTimer();
    // Whether an outcome of this generation may touch the open card.
    bool isShown(std::optional<Generation> generation) const;
    void setFooter(const QString& text, const DynamicColor& color);
    void handleOutcome(const StockHit& hit, Generation generation,
                       const JumpProbe::Outcome& outcome, const char* defaultProblem,
                       bool offerFallbacks);
    void runInBackground(const StockHit& hit,
                         std::function<JumpProbe::Outcome(const AppSettings&)> jump,
                         const char* defaultProblem, bool offerFallbacks);
    void startAskTimer();
    void askTimerFired();
    void pauseAskCountdown();
    void resumeAskCountdown();
    double secondsSince(std::chrono::steady_clock::time_point at) const;
    void logEvent(const char* event, const std::vector<std::pair<std::string, std::string>>& fields,
                  const char* message = "");
    platform::ScreenLayout screens() const;
    platform::Point pointer() const;
    std::string targetLabel() const;

    ResultCardEnvironment env_;
    std::shared_ptr<ResultCardController*> self_;
    AppSettings settings_;
    std::unique_ptr<EscapablePanel> panel_;
    ResultCardView* cardView_ = nullptr;
    NoticeCardView* noticeView_ = nullptr;
    Generation generation_ = 0;
    double showScale_ = 1;
    bool keyboardNav_ = false;
    double heightLimit_ = 0;
    std::optional<platform::Rect> visibleFrame_;

    platform::CancelToken dismissTimer_;
    platform::CancelToken footerReset_;
    platform::CancelToken settleCheck_;
    bool isHovering_ = false;
    bool pendingDismissAfterUse_ = false;
    bool keyMonitorInstalled_ = false;
    bool escMonitorInstalled_ = false;
    bool clickMonitorInstalled_ = false;
    platform::CancelToken activationObserver_;
    std::optional<int> sourceAppPID_;
    std::optional<std::string> sourceAppName_;
    std::chrono::steady_clock::time_point activationGraceUntil_{};

    bool remoteActionsAvailable_ = false;
    double askRemaining_ = 0;
    std::optional<std::chrono::steady_clock::time_point> askDeadline_;
    platform::CancelToken askTimer_;
    std::function<void()> askTimeoutAction_;
    bool isAsking_ = false;
    std::unique_ptr<PinnedCards> pinned_;
};

} // namespace nerevo
