#include "card/PinnedCards.h"

#include "card/PinnedCardPanel.h"
#include "core/NerevoLog.h"

#include <algorithm>

namespace nerevo {

PinnedCards::PinnedCards(PinnedResultCardWindowController::Options options)
    : options_(options) {}

PinnedCards::~PinnedCards() {
    for (const auto& card : cards_) {
        delete card.data();
    }
}

PinnedResultCardWindowController* PinnedCards::pin(std::vector<StockHit> hits, QString targetName,
                                                   ResultCardOverflowMode mode, int firstRow,
                                                   double scale, const platform::Rect& frame) {
    if (count() >= maxPinnedCards) {
        return nullptr;
    }
    auto* card = new PinnedResultCardWindowController(std::move(hits), std::move(targetName), mode,
                                                      firstRow, scale, frame, options_);
    card->onClose = [this](PinnedResultCardWindowController& which) { close(which); };
    card->onCloseOthers = [this](PinnedResultCardWindowController& which) { closeOthers(which); };
    card->onCloseAll = [this] {
        if (onCloseAllRequested) {
            const auto request = onCloseAllRequested;
            request();
            return;
        }
        closeAll();
        changed();
    };
    card->onEscape = [this] {
        if (onEscape) {
            const auto escape = onEscape;
            escape();
        }
    };
    card->siblingCount = [this] { return std::max(0, count() - 1); };
    card->onStateChanged = [this] { changed(); };
    card->setRemoteActionsAvailable(remoteActionsAvailable_);
    if (onCardCreated) {
        onCardCreated(*card);
    }
    cards_.emplace_back(card);
    card->bringToFront();
    changed();
    const LogFields fields{{"hits", std::to_string(card->hits().size())},
                           {"total", std::to_string(count())}};
    if (options_.log) {
        NerevoLog::event(LogLevel::info, "nv.pin.show.ok", fields, {}, *options_.log);
    } else {
        NerevoLog::event(LogLevel::info, "nv.pin.show.ok", fields);
    }
    return card;
}

std::vector<PinnedResultCardWindowController*> PinnedCards::cards() const {
    std::vector<PinnedResultCardWindowController*> all;
    for (const auto& card : cards_) {
        all.push_back(card.data());
    }
    return all;
}

std::vector<PinnedCardSummary> PinnedCards::summaries(double width, double height) {
    std::vector<PinnedCardSummary> all;
    for (auto it = cards_.rbegin(); it != cards_.rend(); ++it) {
        all.push_back((*it)->summary(width, height));
    }
    return all;
}

bool PinnedCards::contains(const PinnedResultCardWindowController& card) const {
    return std::find(cards_.begin(), cards_.end(), &card) != cards_.end();
}

PinnedResultCardWindowController* PinnedCards::find(const std::string& id) const {
    for (const auto& card : cards_) {
        if (card->cardID() == id) {
            return card.data();
        }
    }
    return nullptr;
}

void PinnedCards::bringToFront(const std::string& id) {
    if (auto* card = find(id)) {
        card->bringToFront();
    }
}

void PinnedCards::toggleTopmost(const std::string& id) {
    if (auto* card = find(id)) {
        card->toggleTopmost();
    }
}

void PinnedCards::close(const std::string& id) {
    if (auto* card = find(id)) {
        close(*card);
    }
}

void PinnedCards::release(PinnedResultCardWindowController* card) {
    card->closeWindow();
    card->deleteLater();
}

void PinnedCards::close(PinnedResultCardWindowController& card) {
    const auto at = std::remove(cards_.begin(), cards_.end(), &card);
    if (at == cards_.end()) {
        return;
    }
    cards_.erase(at, cards_.end());
    release(&card);
    changed();
}

void PinnedCards::closeOthers(PinnedResultCardWindowController& card) {
    std::vector<QPointer<PinnedResultCardWindowController>> others;
    for (const auto& each : cards_) {
        if (each != &card) {
            others.push_back(each);
        }
    }
    cards_.erase(std::remove_if(cards_.begin(), cards_.end(),
                                [&](const auto& each) { return each != &card; }),
                 cards_.end());
    for (const auto& other : others) {
        release(other.data());
    }
    changed();
}

void PinnedCards::closeAll() {
    std::vector<QPointer<PinnedResultCardWindowController>> all;
    all.swap(cards_);
    for (const auto& card : all) {
        release(card.data());
    }
}

void PinnedCards::applyModeAndScale(ResultCardOverflowMode mode, double scale) {
    for (PinnedResultCardWindowController* card : cards()) {
        card->applyModeAndScale(mode, scale);
    }
}

void PinnedCards::setRemoteActionsAvailable(bool available) {
    remoteActionsAvailable_ = available;
    for (PinnedResultCardWindowController* card : cards()) {
        card->setRemoteActionsAvailable(available);
    }
}

void PinnedCards::setCompositing(bool compositing) {
    options_.compositing = compositing;
    for (PinnedResultCardWindowController* card : cards()) {
        card->setCompositing(compositing);
    }
}

void PinnedCards::changed() {
    if (onPinnedCardsChanged) {
        const auto notify = onPinnedCardsChanged;
        notify();
    }
}

} // namespace nerevo
