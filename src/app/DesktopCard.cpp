#include "app/DesktopCard.h"

#include "card/PinnedCards.h"
#include "jump/JumpCoordinator.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "ui/SettingsTheme.h"

namespace nerevo {

namespace {

CardJumps cardJumps(const JumpDispatch::Dependencies& jumps) {
    CardJumps card;
    card.perform = [&jumps](const std::string& code, const AppSettings& settings) {
        return JumpDispatch::perform(code, settings, jumps);
    };
    card.fallbackTarget = [&jumps](const AppSettings& settings, const std::string& failed) {
        return JumpDispatch::fallbackTarget(settings, failed, jumps.status);
    };
    card.runJump = [&jumps](const std::string& code, const JumpProbe::Target& target) {
        return jumps.runJump(code, target, jumps.launch, jumps.timeout);
    };
    card.openInBrowser = [&jumps](const std::string& code, QuoteSite site) {
        return jumps.openInBrowser(code, site, jumps.browser);
    };
    card.runningLocalTarget = [&jumps](const AppSettings& settings) -> std::optional<std::string> {
        if (const auto target = JumpDispatch::runningLocalTarget(settings, jumps.isRunning)) {
            return target->title;
        }
        return std::nullopt;
    };
    card.supersede = [] { JumpCoordinator::shared().supersede(); };
    return card;
}

} // namespace

DesktopCard::DesktopCard(Desktop desktop)
    : clicks_(platform::x11::createPointerMonitor(desktop.main, desktop.screens, true))
    , keys_(platform::x11::createKeyMonitor(desktop.main))
    , forwarder_(platform::x11::createKeyForwarder())
    , compositing_(desktop.compositing) {
    ResultCardEnvironment environment{.main = desktop.main,
                                      .clock = platform::systemClock(),
                                      .workspace = desktop.workspace,
                                      .jumpQueue = desktop.jumpQueue,
                                      .jumps = cardJumps(desktop.jumps)};
    environment.clicks = clicks_.get();
    environment.keys = keys_.get();
    environment.forwarder = forwarder_.get();
    // The keys a jump types and the copy presses come back to the card when it has the
    // keyboard; the key poster noted each of them.
    environment.isOwnKey =
        [journal = platform::x11::PostedKeyJournal::shared()](std::uint32_t keycode, bool keyDown) {
            return keycode <= 0xff && journal->wasPosted(std::uint8_t(keycode), keyDown);
        };
    environment.pointerLocation = [&screens = desktop.screens] {
        return screens.pointerLocation();
    };
    environment.compositing = compositing_.composited();
    controller_ = std::make_unique<ResultCardController>(std::move(environment));
    compositingObserver_ =
        compositing_.observe([this](bool composited) { controller_->setCompositing(composited); });
    controller_->prepare();
    // The shell sets its handlers on this card later; they are read when the card calls.
    controller_->onWillJump = [this] {
        if (onWillJump) {
            onWillJump();
        }
    };
    controller_->onJumped = [this](const StockHit& hit, const std::string& target,
                                   const JumpProbe::Outcome& outcome) {
        if (onJumped) {
            onJumped(hit, target, outcome);
        }
    };
    controller_->onJumpFailed = [this](const StockHit& hit, const std::string& target,
                                       const JumpProbe::Outcome& outcome) {
        if (onJumpFailed) {
            onJumpFailed(hit, target, outcome);
        }
    };
    controller_->onNotThis = [this](const StockHit& hit) {
        if (onNotThis) {
            onNotThis(hit);
        }
    };
    controller_->onPinnedCardsChanged = [this] {
        if (onPinnedCardsChanged) {
            onPinnedCardsChanged();
        }
    };
    controller_->onRemoteOpen = [this](const StockHit& hit, RemoteAction action) {
        if (onRemoteOpen) {
            onRemoteOpen(hit, action);
        }
    };
    controller_->onAutoJump = [this](const StockHit& hit) {
        if (onAutoJump) {
            onAutoJump(hit);
        }
    };
    // Picks on a pinned card that leave this computer, or go by the automatic choice.
    controller_->onAutoJumpFromPinned = [this](const StockHit& hit,
                                               PinnedResultCardWindowController& card) {
        if (onAutoJumpFromPinned) {
            onAutoJumpFromPinned(hit, card.cardID());
        }
    };
    controller_->onRemoteOpenFromPinned = [this](const StockHit& hit, RemoteAction action,
                                                 PinnedResultCardWindowController& card) {
        if (onRemoteOpenFromPinned) {
            onRemoteOpenFromPinned(hit, action, card.cardID());
        }
    };
}

DesktopCard::~DesktopCard() {
    compositing_.unobserve(compositingObserver_);
}

void DesktopCard::applySettings(const AppSettings& settings) {
    controller_->applySettings(settings);
}

void DesktopCard::show(const std::vector<StockHit>& hits,
                       const std::optional<platform::Rect>& selection, bool allowsKeyboard,
                       platform::Point pointer) {
    controller_->show(hits, selection, allowsKeyboard, pointer);
}

void DesktopCard::dismiss() {
    controller_->dismiss();
}

void DesktopCard::dismissAfterUse() {
    controller_->dismissAfterUse();
}

void DesktopCard::showNotice(const CardNotice& notice) {
    ResultCardController::Notice shown;
    shown.title = notice.title;
    shown.message = notice.message;
    shown.actionTitle = notice.buttonTitle;
    shown.altTitle = notice.secondButtonTitle;
    shown.altAction = notice.secondAction;
    shown.acceptsKeys = notice.acceptsKeys;
    shown.isError = notice.isError;
    shown.action = notice.action;
    controller_->showNotice(shown);
}

std::vector<PinnedCardSummary> DesktopCard::pinnedCardSummaries(platform::Size thumbnail) const {
    return controller_->pinnedCardSummaries(thumbnail.width, thumbnail.height);
}

void DesktopCard::closeAllPinnedCards() {
    controller_->closeAllPinnedCards();
}

void DesktopCard::bringPinnedCardToFront(const std::string& id) {
    controller_->bringPinnedCardToFront(id);
}

void DesktopCard::closePinnedCard(const std::string& id) {
    controller_->closePinnedCard(id);
}

void DesktopCard::togglePinPinnedCard(const std::string& id) {
    controller_->togglePinnedCardTopmost(id);
}

void DesktopCard::setRemoteActionsAvailable(bool available) {
    controller_->setRemoteActionsAvailable(available);
}

std::optional<ShellCard::Generation> DesktopCard::shownGeneration() const {
    return controller_->isVisible() ? std::optional(controller_->currentGeneration())
                                    : std::nullopt;
}

void DesktopCard::setStatus(const std::string& text, bool isError, Generation generation) {
    controller_->setStatus(text, isError, generation);
}

void DesktopCard::showSendingStatus(RemoteAction action, Generation generation) {
    controller_->showSendingStatus(action, generation);
}

void DesktopCard::showActionChoices(const std::string& leftTitle, std::function<void()> leftAction,
                                    const std::string& rightTitle,
                                    std::function<void()> rightAction, Generation generation) {
    controller_->showActionChoices(leftTitle, std::move(leftAction), rightTitle,
                                   std::move(rightAction), generation);
}

void DesktopCard::openLocally(const StockHit& hit) {
    controller_->openLocally(hit);
}

void DesktopCard::askPeer(PeerAskKind kind, const std::optional<std::string>& peerName,
                          std::function<void()> send, std::function<void()> stay,
                          std::function<void()> timeout) {
    controller_->askPeer(kind, peerName, std::move(send), std::move(stay), std::move(timeout));
}

void DesktopCard::showAskTimeoutStatus() {
    controller_->showAskTimeoutStatus();
}

PinnedResultCardWindowController* DesktopCard::pinnedCard(const std::string& id) const {
    return controller_->pinnedCards().find(id);
}

bool DesktopCard::hasPinnedCard(const std::string& id) const {
    return pinnedCard(id) != nullptr;
}

void DesktopCard::setPinnedStatus(const std::string& id, const std::string& text, bool isError) {
    if (PinnedResultCardWindowController* card = pinnedCard(id)) {
        card->showStatus(QString::fromStdString(text),
                         isError ? SettingsTheme::danger() : SettingsTheme::textSecondary());
    }
}

void DesktopCard::showPinnedActionChoices(const std::string& id, const std::string& leftTitle,
                                          std::function<void()> leftAction,
                                          const std::string& rightTitle,
                                          std::function<void()> rightAction) {
    if (PinnedResultCardWindowController* card = pinnedCard(id)) {
        controller_->showActionChoices(leftTitle, std::move(leftAction), rightTitle,
                                       std::move(rightAction), *card);
    }
}

void DesktopCard::openFromPinnedCard(const StockHit& hit, const std::string& id) {
    if (PinnedResultCardWindowController* card = pinnedCard(id)) {
        controller_->openFromPinnedCard(hit, *card);
    }
}

void DesktopCard::askPeerOnPinned(const std::string& id, PeerAskKind kind,
                                  const std::optional<std::string>& peerName,
                                  std::function<void()> send, std::function<void()> stay,
                                  std::function<void()> timeout) {
    if (PinnedResultCardWindowController* card = pinnedCard(id)) {
        controller_->askPeer(kind, peerName, std::move(send), std::move(stay), std::move(timeout),
                             *card);
    }
}

} // namespace nerevo
