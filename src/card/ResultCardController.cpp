#include "card/ResultCardController.h"

#include "card/CardScreens.h"
#include "card/EscapablePanel.h"
#include "card/PinnedCards.h"
#include "card/ResultCardControllerInternal.h"
#include "card/ResultCardView.h"
#include "card/base/ResultCardLayout.h"
#include "core/NerevoLog.h"
#include "ui/SettingsTheme.h"

#include <QPointer>
#include <QString>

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
