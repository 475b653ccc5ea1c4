#include "card/ResultCardController.h"

#include "card/CardScreens.h"
#include "card/EscapablePanel.h"
#include "card/PinnedCards.h"
#include "card/ResultCardControllerInternal.h"
#include "card/ResultCardView.h"
#include "card/base/ResultCardLayout.h"
#include "core/NerevoLog.h"
#include "jump/JumpTargetLabels.h"
#include "ui/SettingsTheme.h"

#include <QPointer>
#include <QString>
#include <algorithm>

namespace nerevo {

namespace T = SettingsTheme;
namespace Placement = ResultCardPlacement;

using namespace card_controller;

ResultCardController::ResultCardController(ResultCardEnvironment environment)
    : env_(std::move(environment))
    , self_(std::make_shared<ResultCardController*>(this)) {
    PinnedResultCardWindowController::Options options{
        .compositing = env_.compositing, .log = env_.log, .clock = &env_.clock};
    options.screens = env_.screens;
    if (env_.isOwnKey) {
        options.isOwnKey = [own = env_.isOwnKey](std::uint32_t keycode) {
            return own(keycode, true);
        };
    }
    pinned_ = std::make_unique<PinnedCards>(std::move(options));
    pinned_->maxPinnedCards = maxPinnedCards;
    pinned_->onPinnedCardsChanged = weak([](ResultCardController& c) {
        if (c.onPinnedCardsChanged) {
            c.onPinnedCardsChanged();
        }
    });
    pinned_->onCardCreated =
        weak([](ResultCardController& c, PinnedResultCardWindowController& card) {
            c.wirePinnedCard(card);
        });
    pinned_->onCloseAllRequested = weak([](ResultCardController& c) { c.closeAllPinnedCards(); });
    // Esc on a pinned card stops the running jump, as on the open card.
    pinned_->onEscape = weak([](ResultCardController& c) {
        if (c.env_.jumps.supersede) {
            c.env_.jumps.supersede();
        }
    });
    onPin = weak([](ResultCardController& c, const std::vector<StockHit>& hits, int firstRow,
                    const platform::Rect& frame) {
        c.pinned_->maxPinnedCards = c.maxPinnedCards;
        c.pinned_->pin(hits, qt(c.targetLabel()), c.settings_.resultCardOverflowMode, firstRow,
                       c.settings_.uiScaleFactor(), frame);
    });
    pinnedCardCount = [self = std::weak_ptr<ResultCardController*>(self_)] {
        const auto alive = self.lock();
        return alive ? (*alive)->pinned_->count() : 0;
    };
    closePinnedCards = weak([](ResultCardController& c) { c.pinned_->closeAll(); });
    applyToPinnedCards = weak([](ResultCardController& c, ResultCardOverflowMode mode,
                                 double scale) { c.pinned_->applyModeAndScale(mode, scale); });
}

ResultCardController::~ResultCardController() {
    self_.reset();
    pinned_.reset();
    dismiss();
    if (panel_) {
        panel_->onKeyDown = nullptr;
    }
}

// --- Small helpers ---------------------------------------------------------------------------

platform::ScreenLayout ResultCardController::screens() const {
    return env_.screens ? env_.screens() : CardScreens::layout();
}

platform::Point ResultCardController::pointer() const {
    if (env_.pointerLocation) {
        if (const auto at = env_.pointerLocation()) {
            return *at;
        }
    }
    const auto layout = screens();
    const platform::Rect frame =
        layout.primary() ? layout.primary()->frame : Placement::fallbackVisibleFrame;
    return {frame.x + frame.width / 2, frame.y + frame.height / 2};
}

std::string ResultCardController::targetLabel() const {
    return ResultCardLayout::targetLabel(settings_, [this]() -> std::optional<std::string> {
        return env_.jumps.runningLocalTarget ? env_.jumps.runningLocalTarget(settings_)
                                             : std::nullopt;
    });
}

double ResultCardController::secondsSince(std::chrono::steady_clock::time_point at) const {
    return std::chrono::duration<double>(env_.clock.monotonicNow() - at).count();
}

void ResultCardController::logEvent(const char* event,
                                    const std::vector<std::pair<std::string, std::string>>& fields,
                                    const char* message) {
    LogFields list;
    for (const auto& [key, value] : fields) {
        list.push_back({key, value});
    }
    if (env_.log) {
        NerevoLog::event(LogLevel::info, event, list, message, *env_.log);
    } else {
        NerevoLog::event(LogLevel::info, event, list, message);
    }
}

bool ResultCardController::isVisible() const {
    return panel_ && panel_->isVisible();
}

bool ResultCardController::isShown(std::optional<Generation> generation) const {
    return cardView_ && (!generation || *generation == generation_);
}

void ResultCardController::setFooter(const QString& text, const DynamicColor& color) {
    if (cardView_) {
        cardView_->setFooter(text, color);
    }
}

void ResultCardController::stopDismissTimer() {
    dismissTimer_.cancel();
    dismissTimer_ = {};
}

// --- Picks and jumps -------------------------------------------------------------------------

void ResultCardController::pick(const StockHit& hit) {
    cancelAsk();
    if (!cardView_) {
        return;
    }
    if (hit.entry->prelisting) {
        cardView_->showPrelisting(hit);
        return;
    }
    switch (settings_.jumpPreference) {
    case JumpPreference::auto_:
        if (onAutoJump) {
            onAutoJump(hit);
        } else {
            runLocalJump(hit);
        }
        break;
    case JumpPreference::peer:
        sendToPeer(hit, RemoteAction::open);
        break;
    default:
        runLocalJump(hit);
        break;
    }
}

void ResultCardController::openLocally(const StockHit& hit) {
    cancelAsk();
    runLocalJump(hit);
}

void ResultCardController::runLocalJump(const StockHit& hit) {
    if (!cardView_) {
        return;
    }
    if (hit.entry->prelisting) {
        cardView_->showPrelisting(hit);
        return;
    }
    if (onWillJump) {
        onWillJump();
    }
    setFooter(qt(openingText(hit)), T::textSecondary());
    const auto perform = env_.jumps.perform;
    runInBackground(
        hit,
        [perform, code = hit.entry->code](const AppSettings& settings) {
            return perform ? perform(code, settings) : JumpProbe::Outcome{};
        },
        "跳转失败", true);
}

void ResultCardController::runInBackground(
    const StockHit& hit, std::function<JumpProbe::Outcome(const AppSettings&)> jump,
    const char* defaultProblem, bool offerFallbacks) {
    const Generation generation = generation_;
    platform::MainQueue& main = env_.main;
    std::weak_ptr<ResultCardController*> self(self_);
    env_.jumpQueue.async([&main, self, settings = settings_, jump = std::move(jump), hit,
                          generation, defaultProblem, offerFallbacks] {
        JumpProbe::Outcome outcome = jump(settings);
        main.async([self, hit, generation, defaultProblem, offerFallbacks,
                    outcome = std::move(outcome)] {
            if (const auto alive = self.lock()) {
                (*alive)->handleOutcome(hit, generation, outcome, defaultProblem, offerFallbacks);
            }
        });
    });
}

void ResultCardController::handleOutcome(const StockHit& hit, Generation generation,
                                         const JumpProbe::Outcome& outcome,
                                         const char* defaultProblem, bool offerFallbacks) {
    // A newer card or notice is not this jump's: it keeps its footer, timer and choices.
    const bool ours = isShown(generation);
    if (outcome.success) {
        if (ours) {
            setFooter(qt("已送到 " + outcome.target), T::textSecondary());
        }
        if (onJumped) {
            onJumped(hit, outcome.target, outcome);
        }
        if (ours) {
            restartDismissTimer(kJumpedSeconds, false, true);
        }
        return;
    }
    if (onJumpFailed) {
        onJumpFailed(hit, outcome.target, outcome);
    }
    if (!isShown(generation)) {
        return;
    }
    setFooter(qt(outcome.problem.value_or(defaultProblem)), T::danger());
    stopDismissTimer();
    if (offerFallbacks) {
        const std::string failedID = outcome.targetID;
        cardView_->showFallbackChoices(
            weak([hit, failedID](ResultCardController& c) { c.jumpWithOtherApp(hit, failedID); }),
            weak([hit](ResultCardController& c) { c.jumpInBrowser(hit); }));
    }
}

void ResultCardController::jumpWithOtherApp(const StockHit& hit,
                                            const std::string& failedTargetID) {
    if (!cardView_) {
        return;
    }
    const auto target = env_.jumps.fallbackTarget
                            ? env_.jumps.fallbackTarget(settings_, failedTargetID)
                            : std::nullopt;
    if (!target) {
        setFooter(QStringLiteral("没有别的行情软件在运行，可以改用浏览器"), T::danger());
        return;
    }
    cardView_->clearActionChoices();
    setFooter(qt(openingText(hit)), T::textSecondary());
    stopDismissTimer();
    const auto runJump = env_.jumps.runJump;
    runInBackground(
        hit,
        [runJump, code = hit.entry->code, target = *target](const AppSettings&) {
            return runJump ? runJump(code, target) : JumpProbe::Outcome{};
        },
        "跳转失败", true);
}

void ResultCardController::jumpInBrowser(const StockHit& hit) {
    if (!cardView_) {
        return;
    }
    cardView_->clearActionChoices();
    setFooter(qt(openingText(hit)), T::textSecondary());
    stopDismissTimer();
    const auto open = env_.jumps.openInBrowser;
    runInBackground(
        hit,
        [open, code = hit.entry->code](const AppSettings& settings) {
            return open ? open(code, settings.quoteSite()) : JumpProbe::Outcome{};
        },
        "浏览器也没打开", false);
}

void ResultCardController::sendToPeer(const StockHit& hit, RemoteAction action) {
    if (!cardView_) {
        return;
    }
    setFooter(qt(std::string(action == RemoteAction::open ? JumpTargetLabels::sendingOpenStatus
                                                          : JumpTargetLabels::sendingHintStatus)),
              T::textSecondary());
    stopDismissTimer();
    if (onRemoteOpen) {
        onRemoteOpen(hit, action);
    }
}

// --- Not this one ----------------------------------------------------------------------------

void ResultCardController::scheduleFooterReset() {
    footerReset_.cancel();
    ResultCardView* card = cardView_;
    footerReset_ =
        env_.main.after(seconds(kFooterResetSeconds), weak([card](ResultCardController& c) {
                            if (c.cardView_ && c.cardView_ == card) {
                                c.cardView_->showFooterHint();
                            }
                        }));
}

void ResultCardController::markNotThis(const StockHit& hit) {
    if (onNotThis) {
        onNotThis(hit);
    }
    if (!cardView_) {
        return;
    }
    if (cardView_->removeHit(hit) == 0) {
        dismiss();
        return;
    }
    setFooter(QStringLiteral("已记为识别错误，可在设置里撤销"), T::textSecondary());
    scheduleFooterReset();
    restartDismissTimer(0, true, false);
}

// --- Status footers --------------------------------------------------------------------------

void ResultCardController::setStatus(const std::string& text, bool isError,
                                     std::optional<Generation> generation) {
    if (generation && *generation != generation_) {
        return;
    }
    setFooter(qt(text), isError ? T::danger() : T::textSecondary());
    if (isError) {
        stopDismissTimer();
    } else {
        restartDismissTimer(kStatusSeconds, false, true);
    }
}

void ResultCardController::showPendingStatus(const std::string& text,
                                             std::optional<Generation> generation) {
    if (generation && *generation != generation_) {
        return;
    }
    setFooter(qt(text), T::textSecondary());
    stopDismissTimer();
}

void ResultCardController::showSendingStatus(RemoteAction action,
                                             std::optional<Generation> generation) {
    showPendingStatus(action == RemoteAction::open ? "正在发到另一台…" : "正在让对方提示…",
                      generation);
}

void ResultCardController::showAskTimeoutStatus() {
    setFooter(qt(std::string(JumpTargetLabels::askTimedOutStatus)), T::textSecondary());
}

void ResultCardController::showActionChoices(const std::string& leftTitle,
                                             std::function<void()> leftAction,
                                             const std::string& rightTitle,
                                             std::function<void()> rightAction,
                                             std::optional<Generation> generation) {
    if (generation && *generation != generation_) {
        return;
    }
    cancelAsk();
    stopDismissTimer();
    if (cardView_) {
        cardView_->showActionChoices(qt(leftTitle), std::move(leftAction), qt(rightTitle),
                                     std::move(rightAction));
    }
}

// --- The paired computer ---------------------------------------------------------------------

void ResultCardController::setRemoteActionsAvailable(bool available) {
    remoteActionsAvailable_ = available;
    if (cardView_) {
        cardView_->setRemoteActionsAvailable(available);
    }
    pinned_->setRemoteActionsAvailable(available);
}

void ResultCardController::askPeer(PeerAskKind kind, const std::optional<std::string>& peerName,
                                   std::function<void()> send, std::function<void()> stay,
                                   std::function<void()> timeout,
                                   PinnedResultCardWindowController& pinnedCard) {
    // One ask at a time; this one is the card's, so the open card's countdown and its dismiss
    // timer are not touched.
    cancelAsk();
    pinnedCard.showAsk(kind, peerName, std::move(send), std::move(stay), std::move(timeout));
}

std::vector<PinnedCardSummary> ResultCardController::pinnedCardSummaries(double width,
                                                                         double height) {
    return pinned_->summaries(width, height);
}

void ResultCardController::bringPinnedCardToFront(const std::string& id) {
    pinned_->bringToFront(id);
}

void ResultCardController::togglePinnedCardTopmost(const std::string& id) {
    pinned_->toggleTopmost(id);
}

void ResultCardController::closePinnedCard(const std::string& id) {
    pinned_->close(id);
}

void ResultCardController::closePinnedCard(PinnedResultCardWindowController& card) {
    pinned_->close(card);
}

// --- Picks and jumps on pinned cards ---------------------------------------------------------

void ResultCardController::wirePinnedCard(PinnedResultCardWindowController& card) {
    const std::weak_ptr<ResultCardController*> self(self_);
    const QPointer<PinnedResultCardWindowController> which(&card);
    card.onPick = [self, which](const StockHit& hit) {
        const auto alive = self.lock();
        if (alive && which) {
            (*alive)->pickOnPinnedCard(hit, *which);
        }
    };
    const auto send = [self, which](const StockHit& hit, RemoteAction action) {
        const auto alive = self.lock();
        if (alive && which && (*alive)->onRemoteOpenFromPinned) {
            (*alive)->onRemoteOpenFromPinned(hit, action, *which);
        }
    };
    card.onRemoteOpen = send;
    // The remote row sends the selected row, else the first one in view.
    const auto sendShown = [which, send](RemoteAction action) {
        return [which, send, action] {
            if (!which) {
                return;
            }
            if (const auto hit =
                    which->selectedHit() ? which->selectedHit() : which->firstShownHit()) {
                send(*hit, action);
            }
        };
    };
    card.setRemoteActions(sendShown(RemoteAction::open), sendShown(RemoteAction::hint));
}

void ResultCardController::pickOnPinnedCard(const StockHit& hit,
                                            PinnedResultCardWindowController& card) {
    // A pick answers an ask on this card too: its timeout must not open the hit again.
    cancelAsk();
    if (hit.entry->prelisting) {
        card.showPrelisting(hit);
        return;
    }
    switch (settings_.jumpPreference) {
    case JumpPreference::auto_:
        if (onAutoJumpFromPinned) {
            onAutoJumpFromPinned(hit, card);
        } else {
            openFromPinnedCard(hit, card);
        }
        break;
    case JumpPreference::peer:
        if (onRemoteOpenFromPinned) {
            onRemoteOpenFromPinned(hit, RemoteAction::open, card);
        }
        break;
    default:
        openFromPinnedCard(hit, card);
        break;
    }
}

void ResultCardController::openFromPinnedCard(const StockHit& hit,
                                              PinnedResultCardWindowController& card) {
    if (onWillJump) {
        onWillJump();
    }
    card.showStatus(qt(openingText(hit)), T::textSecondary());
    logEvent("nv.pin.jump.ok", {{"stock", hit.entry->code}});
    platform::MainQueue& main = env_.main;
    std::weak_ptr<ResultCardController*> self(self_);
    QPointer<PinnedResultCardWindowController> which(&card);
    env_.jumpQueue.async(
        [&main, self, which, hit, settings = settings_, perform = env_.jumps.perform] {
            JumpProbe::Outcome outcome =
                perform ? perform(hit.entry->code, settings) : JumpProbe::Outcome{};
            main.async([self, which, hit, outcome = std::move(outcome)] {
                if (const auto alive = self.lock()) {
                    (*alive)->handlePinnedOutcome(hit, which.data(), outcome);
                }
            });
        });
}

void ResultCardController::handlePinnedOutcome(const StockHit& hit,
                                               PinnedResultCardWindowController* card,
                                               const JumpProbe::Outcome& outcome) {
    // A card closed while its jump ran is gone from the list, whether or not it is deleted yet.
    if (card && !pinned_->contains(*card)) {
        card = nullptr;
    }
    if (outcome.success) {
        if (card) {
            card->showStatus(qt("已送到 " + outcome.target), T::textSecondary());
        }
        if (onJumped) {
            onJumped(hit, outcome.target, outcome);
        }
        return;
    }
    if (card) {
        card->showStatus(qt(outcome.problem.value_or("跳转失败")), T::danger());
    }
    if (onJumpFailed) {
        onJumpFailed(hit, outcome.target, outcome);
    }
}

void ResultCardController::showActionChoices(const std::string& leftTitle,
                                             std::function<void()> leftAction,
                                             const std::string& rightTitle,
                                             std::function<void()> rightAction,
                                             PinnedResultCardWindowController& pinnedCard) {
    cancelAsk();
    pinnedCard.showActionChoices(qt(leftTitle), std::move(leftAction), qt(rightTitle),
                                 std::move(rightAction));
}

void ResultCardController::askPeer(PeerAskKind kind, const std::optional<std::string>& peerName,
                                   std::function<void()> send, std::function<void()> stay,
                                   std::function<void()> timeout) {
    cancelAsk();
    stopDismissTimer();
    isAsking_ = true;
    if (cardView_) {
        cardView_->showAsk(
            kind,
            qt(JumpTargetLabels::askPrompt(
                kind, peerName ? std::optional<std::string_view>(*peerName) : std::nullopt)),
            std::move(send), std::move(stay));
    }
    askTimeoutAction_ = std::move(timeout);
    askRemaining_ = kAskSeconds;
    askDeadline_ =
        env_.clock.monotonicNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(askRemaining_));
    startAskTimer();
}

void ResultCardController::startAskTimer() {
    askTimer_.cancel();
    askTimer_ = {};
    if (!askDeadline_) {
        return;
    }
    const double left = std::max(
        std::chrono::duration<double>(*askDeadline_ - env_.clock.monotonicNow()).count(), 0.0);
    askTimer_ =
        env_.main.after(seconds(left), weak([](ResultCardController& c) { c.askTimerFired(); }));
}

void ResultCardController::askTimerFired() {
    if (!isAsking_ || !askDeadline_) {
        return;
    }
    if (std::chrono::duration<double>(*askDeadline_ - env_.clock.monotonicNow()).count() >
        kAskSlack) {
        startAskTimer();
        return;
    }
    const auto action = std::move(askTimeoutAction_);
    isAsking_ = false;
    askTimer_.cancel();
    askTimer_ = {};
    askDeadline_.reset();
    askTimeoutAction_ = nullptr;
    if (cardView_) {
        cardView_->clearAsk();
    }
    if (action) {
        action();
    }
}

void ResultCardController::pauseAskCountdown() {
    if (!isAsking_ || !askDeadline_) {
        return;
    }
    askRemaining_ = std::max(
        std::chrono::duration<double>(*askDeadline_ - env_.clock.monotonicNow()).count(), 0.0);
    askTimer_.cancel();
    askTimer_ = {};
}

void ResultCardController::resumeAskCountdown() {
    if (!isAsking_) {
        return;
    }
    if (askRemaining_ <= 0) {
        // Nothing left of the countdown: it ends now rather than waiting for no timer.
        askDeadline_ = env_.clock.monotonicNow();
        askTimerFired();
        return;
    }
    askDeadline_ =
        env_.clock.monotonicNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(askRemaining_));
    startAskTimer();
}

void ResultCardController::cancelAsk() {
    askTimer_.cancel();
    askTimer_ = {};
    askDeadline_.reset();
    askRemaining_ = 0;
    askTimeoutAction_ = nullptr;
    if (isAsking_) {
        isAsking_ = false;
        if (cardView_) {
            cardView_->clearAsk();
        }
    }
    // One ask at a time: a pinned card's ends too.
    for (PinnedResultCardWindowController* card : pinned_->cards()) {
        card->clearAsk();
    }
}

void ResultCardController::showPinLimitReached() {
    if (!cardView_) {
        return;
    }
    setFooter(qt("最多钉 " + std::to_string(maxPinnedCards) + " 张，先关掉一张"), T::danger());
    scheduleFooterReset();
    restartDismissTimer(0, true, false);
}

void ResultCardController::closeAllPinnedCards() {
    if (!pinnedCardCount || pinnedCardCount() == 0) {
        return;
    }
    if (closePinnedCards) {
        closePinnedCards();
    }
    if (onPinnedCardsChanged) {
        onPinnedCardsChanged();
    }
    logEvent("nv.pin.close.ok", {});
}

void ResultCardController::pinCard() {
    if (!cardView_) {
        return;
    }
    if (pinnedCardCount && pinnedCardCount() >= maxPinnedCards) {
        showPinLimitReached();
        return;
    }
    if (cardView_->hits.empty()) {
        return;
    }
    const auto layout = screens();
    const platform::Rect frame = CardScreens::fromQt(panel_->contentFrame(), layout);
    const std::vector<StockHit> hits = cardView_->hits;
    const int firstRow = cardView_->firstVisibleIndex();
    dismiss();
    if (onPin) {
        onPin(hits, firstRow, frame);
    }
}

} // namespace nerevo
