// Pinning: the open card handed to the pinned cards, their list for the console, and the picks,
// jumps and outcomes on a pinned card.

#include "card/CardScreens.h"
#include "card/EscapablePanel.h"
#include "card/PinnedCards.h"
#include "card/ResultCardControllerInternal.h"
#include "card/ResultCardView.h"
#include "ui/SettingsTheme.h"

#include <QPointer>
#include <QString>

namespace nerevo {

namespace T = SettingsTheme;

using namespace card_controller;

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
    // These callbacks are stored in the pinned card, so each end is held weakly: the controller
    // through self, the card through a QPointer that turns null when the widget is deleted. Both
    // are checked at the moment of the call.
    const std::weak_ptr<ResultCardController*> self(self_);
    const QPointer<PinnedResultCardWindowController> which(&card);
    card.onPick = [self, which](const StockHit& hit) {
        const auto alive = self.lock();
        if (alive && which) {
            (*alive)->pickOnPinnedCard(hit, *which);
        }
    };
    // Shared by a row's own remote action and by the remote row below, so both go through the same
    // checks.
    const auto send = [self, which](const StockHit& hit, RemoteAction action) {
        const auto alive = self.lock();
        if (alive && which && (*alive)->onRemoteOpenFromPinned) {
            (*alive)->onRemoteOpenFromPinned(hit, action, *which);
        }
    };
    card.onRemoteOpen = send;
    // The remote row sends the selected row, else the first one in view.
    const auto sendShown = [which, send](RemoteAction action) {
        // Returns a callback without arguments that looks up the hit when it is pressed. Looking
        // it up while wiring would fix the row selected at that time and ignore later changes.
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

// The pinned counterpart of pick(). It does not ask for cardView_, because a pinned card works
// with no card open, and its handlers also receive the card so that their results can go back to
// it.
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

// Does the round trip itself instead of using runInBackground, whose outcome goes to the open
// card's footer. No generation is kept: a new open card must not silence a pinned card's result,
// so handlePinnedOutcome asks whether this card is still pinned.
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
    // The QPointer only travels through the jump queue; it is read back on the main queue, where
    // the widget lives. The hit, the settings and the jump function are copies.
    env_.jumpQueue.async(
        [&main, self, which, hit, settings = settings_, perform = env_.jumps.perform] {
            JumpProbe::Outcome outcome =
                perform ? perform(hit.entry->code, settings) : JumpProbe::Outcome{};
            main.async([self, which, hit, outcome = std::move(outcome)] {
                // data() is null when the card was deleted during the jump, and
                // handlePinnedOutcome accepts that.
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
        // In both outcomes the status is written before the callback runs, so a callback that
        // closes the card cannot leave this method with a stale pointer.
        if (card) {
            card->showStatus(qt("已送到 " + outcome.target), T::textSecondary());
        }
        if (onJumped) {
            onJumped(hit, outcome.target, outcome);
        }
        return;
    }
    if (card) {
        card->showStatus(failureText(outcome.problem, "跳转失败"), T::danger());
    }
    if (onJumpFailed) {
        onJumpFailed(hit, outcome.target, outcome);
    }
}

// The open card stays up: the message gives way to the usual hint after 2.5 s, and the dismiss
// timer starts over with the settings' time.
void ResultCardController::showPinLimitReached() {
    if (!cardView_) {
        return;
    }
    setFooter(qt("最多钉 " + std::to_string(maxPinnedCards) + " 张，先关掉一张"), T::danger());
    scheduleFooterReset();
    restartDismissTimer(0, true, false);
}

void ResultCardController::closeAllPinnedCards() {
    // With no pinned cards, or no way to count them, nothing is announced or logged.
    if (!pinnedCardCount || pinnedCardCount() == 0) {
        return;
    }
    // Closing comes first, so the listener told next hears about it after the fact.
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
    // The test is >=, so with as many cards pinned as the limit allows, one more is refused.
    // Without a count callback no limit is applied here.
    if (pinnedCardCount && pinnedCardCount() >= maxPinnedCards) {
        showPinLimitReached();
        return;
    }
    if (cardView_->hits.empty()) {
        return;
    }
    const auto layout = screens();
    // The frame, hits and first visible row are all read before dismiss(), which hides the panel
    // and sets cardView_ to null. The frame is converted out of Qt's coordinates for the handler.
    const platform::Rect frame = CardScreens::fromQt(panel_->contentFrame(), layout);
    const std::vector<StockHit> hits = cardView_->hits;
    const int firstRow = cardView_->firstVisibleIndex();
    // The open card is gone before onPin runs, so the two do not stand in the same place and a
    // card shown by the handler is not closed again here.
    dismiss();
    if (onPin) {
        onPin(hits, firstRow, frame);
    }
}

} // namespace nerevo
