/*
 * Joins the floating card to the pinned cards it owns and supplies the helpers its other methods
 * share. The constructor routes both ways: events from `pinned_` go to this controller's hooks,
 * and the public pin hooks go to `pinned_`. Callbacks reach the controller through `self_`, so its
 * lifetime decides whether they still act.
 */
#include "card/ResultCardController.h"

#include "card/CardScreens.h"
#include "card/EscapablePanel.h"
#include "card/PinnedCards.h"
#include "card/ResultCardControllerInternal.h"
#include "card/ResultCardView.h"
#include "card/base/ResultCardLayout.h"
#include "core/NerevoLog.h"

#include <QString>

namespace nerevo {

namespace Placement = ResultCardPlacement;

using namespace card_controller;

ResultCardController::ResultCardController(ResultCardEnvironment environment)
    : env_(std::move(environment))
    , self_(std::make_shared<ResultCardController*>(this)) {
    // The clock is passed by address, so the one in the environment must outlive the pinned cards
    // too.
    PinnedResultCardWindowController::Options options{
        .compositing = env_.compositing, .log = env_.log, .clock = &env_.clock};
    options.screens = env_.screens;
    // Wrapped only when set: a lambda around an empty function would itself count as set, and
    // calling it would throw.
    if (env_.isOwnKey) {
        options.isOwnKey = [own = env_.isOwnKey](std::uint32_t keycode) {
            return own(keycode, true);
        };
    }
    pinned_ = std::make_unique<PinnedCards>(std::move(options));
    pinned_->maxPinnedCards = maxPinnedCards;
    // The hook is looked up when the event fires, so it may be installed or replaced after
    // construction.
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
        // The limit is a public field that can change after construction, so it is copied again
        // before each pin; a 5 lowered to 3 counts from the next pin.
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

// `self_` goes first, so that callbacks fired during the teardown find it expired;
// `pinnedCardCount`, for one, then answers 0 instead of reaching through the emptied `pinned_`.
// The panel outlives this body, hence its key handler is cleared.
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

// An unset hook and one that returns nothing both lead to the centre: a primary frame at (0, 0) of
// 1920 × 1080 gives (960, 540).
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

// Uses the monotonic clock, so `at` must come from it as well; a time still ahead gives a negative
// result.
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

// Also true while the panel shows a notice, when there may be no card view; `isShown()` tests for
// the card.
bool ResultCardController::isVisible() const {
    return panel_ && panel_->isVisible();
}

// Without a generation any open card matches; with one, an outcome from generation 4 is refused
// once generation 5 is current.
bool ResultCardController::isShown(std::optional<Generation> generation) const {
    return cardView_ && (!generation || *generation == generation_);
}

void ResultCardController::setFooter(const QString& text, const DynamicColor& color) {
    if (cardView_) {
        cardView_->setFooter(text, color);
    }
}

// The token is replaced as well as cancelled because `hasDismissTimer()` judges by whether it is
// empty.
void ResultCardController::stopDismissTimer() {
    dismissTimer_.cancel();
    dismissTimer_ = {};
}

} // namespace nerevo
