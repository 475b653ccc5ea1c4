#pragma once

// The pinned cards, oldest first, at most maxPinnedCards of them: pinning hands a card over
// from the floating card, and the console lists, raises, closes and toggles them by id. A card
// closed from its own event (Esc, Ctrl+W, its menu, its close button) leaves the list at once
// and is deleted after that event. Main thread only.

#include "card/PinnedResultCardWindowController.h"

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

namespace nerevo {

class LogFile;

class PinnedCards {
public:
    explicit PinnedCards(PinnedResultCardWindowController::Options options = {});
    ~PinnedCards();
    PinnedCards(const PinnedCards&) = delete;
    PinnedCards& operator=(const PinnedCards&) = delete;

    int maxPinnedCards = 5;
    // The list or a card's look changed (the console refreshes).
    std::function<void()> onPinnedCardsChanged;
    // A new card before it is shown: the card controller wires its picks and sends.
    std::function<void(PinnedResultCardWindowController&)> onCardCreated;
    // Esc on a card, before it closes.
    std::function<void()> onEscape;
    // Close-all from a card's menu or keys; none: closeAll() and onPinnedCardsChanged.
    std::function<void()> onCloseAllRequested;

    // Pins the hits where the floating card's frame (global points) was and shows the card
    // with the keyboard; none when the limit is reached.
    PinnedResultCardWindowController* pin(std::vector<StockHit> hits, QString targetName,
                                          ResultCardOverflowMode mode, int firstRow, double scale,
                                          const platform::Rect& frame);

    int count() const { return int(cards_.size()); }
    // Whether the card is still pinned (a closed one may not be deleted yet).
    bool contains(const PinnedResultCardWindowController& card) const;
    // Oldest first.
    std::vector<PinnedResultCardWindowController*> cards() const;
    // Newest first, each with a thumbnail of the given size.
    std::vector<PinnedCardSummary> summaries(double width, double height);

    // Ids that match no card do nothing.
    void bringToFront(const std::string& id);
    void toggleTopmost(const std::string& id);
    void close(const std::string& id);

    void close(PinnedResultCardWindowController& card);
    // Keeps only this card.
    void closeOthers(PinnedResultCardWindowController& card);
    // Closes every card; tells nobody (the caller does).
    void closeAll();
    void applyModeAndScale(ResultCardOverflowMode mode, double scale);
    void setRemoteActionsAvailable(bool available);
    // Every card, and the cards pinned from now on.
    void setCompositing(bool compositing);
    // The card of this id, if it is still pinned.
    PinnedResultCardWindowController* find(const std::string& id) const;

private:
    void changed();
    // Out of the list at once; the window closes now and the card goes after the current event.
    static void release(PinnedResultCardWindowController* card);

    PinnedResultCardWindowController::Options options_;
    std::vector<QPointer<PinnedResultCardWindowController>> cards_;
    bool remoteActionsAvailable_ = false;
};

} // namespace nerevo
