// The paired computer on the card: whether its actions are offered, and the ask with its
// countdown, on the open card or on a pinned one.

#include "card/PinnedCards.h"
#include "card/ResultCardControllerInternal.h"
#include "card/ResultCardView.h"
#include "jump/JumpTargetLabels.h"

#include <QString>
#include <algorithm>

namespace nerevo {

using namespace card_controller;

// --- The paired computer ---------------------------------------------------------------------

void ResultCardController::setRemoteActionsAvailable(bool available) {
    remoteActionsAvailable_ = available;
    if (cardView_) {
        cardView_->setRemoteActionsAvailable(available);
    }
    pinned_->setRemoteActionsAvailable(available);
}

// cancelAsk must run before showAsk: it clears the ask on every pinned card, this one included, so
// the other order would wipe out the new ask. isAsking_ and the controller's own countdown stay
// unset here; all three callbacks go to the pinned card.
void ResultCardController::askPeer(PeerAskKind kind, const std::optional<std::string>& peerName,
                                   std::function<void()> send, std::function<void()> stay,
                                   std::function<void()> timeout,
                                   PinnedResultCardWindowController& pinnedCard) {
    // One ask at a time; this one is the card's, so the open card's countdown and its dismiss
    // timer are not touched.
    cancelAsk();
    pinnedCard.showAsk(kind, peerName, std::move(send), std::move(stay), std::move(timeout));
}

// The old ask is cleared first, since cancelAsk would otherwise drop the timeout stored below.
// Once isAsking_ is true, restartDismissTimer refuses to start, so the countdown alone limits how
// long the card waits.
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
    // The view holds the two answers, while the timeout stays with the controller. That lets
    // cancelAsk drop it without running it.
    askTimeoutAction_ = std::move(timeout);
    askRemaining_ = kAskSeconds;
    askDeadline_ =
        env_.clock.monotonicNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(askRemaining_));
    startAskTimer();
}

// Arms the timer from the deadline and not from kAskSeconds, so it can be called again midway:
// with a 10 s ask and 4 s gone, it arms for 6 s. Without a deadline it leaves no timer running.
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
    // A timer may fire early. With 0.2 s left, more than the 0.05 s slack, it is armed again for
    // the rest; with 0.03 s left the ask counts as over.
    if (std::chrono::duration<double>(*askDeadline_ - env_.clock.monotonicNow()).count() >
        kAskSlack) {
        startAskTimer();
        return;
    }
    // The action is taken out and the ask's state cleared before it runs, so an action that starts
    // another ask does not have the new state wiped afterwards.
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
    // The deadline keeps moving closer while paused, so the time left is saved instead. Pausing 7
    // s into the ask stores 3, and resumeAskCountdown builds a new deadline 3 s ahead.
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
    // The timeout is discarded, not run: a cancelled ask has no outcome.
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

} // namespace nerevo
