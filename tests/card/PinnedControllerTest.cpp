#include "ControllerFixture.h"
#include "card/EscapablePanel.h"
#include "card/PinnedCardPanel.h"
#include "card/PinnedCards.h"
#include "card/PinnedResultCardWindowController.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::test;

TEST_F(ControllerTest, PinningTheOpenCardOpensItWhereTheCardWas) {
    int changes = 0;
    controller->onPinnedCardsChanged = [&] { ++changes; };
    show(cardHits(3));
    const QRect frame = controller->panel()->contentFrame();
    card().pinTapped();
    EXPECT_FALSE(controller->isVisible()) << "the open card goes";
    PinnedCards& pinned = controller->pinnedCards();
    ASSERT_EQ(pinned.count(), 1);
    PinnedResultCardWindowController* first = pinned.cards()[0];
    EXPECT_EQ(first->panel()->geometry().topLeft(), frame.topLeft());
    EXPECT_EQ(first->targetName(), "同花顺");
    EXPECT_TRUE(first->panel()->isVisible());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(logCount("nv.pin.show.ok"), 1);

    for (int i = 0; i < 5; ++i) {
        show(cardHits(2));
        card().pinTapped();
    }
    EXPECT_EQ(pinned.count(), 5) << "the sixth pin is refused";
    EXPECT_EQ(controller->cardView()->footerLabel()->text(), "最多钉 5 张，先关掉一张");
    const std::vector<PinnedCardSummary> summaries = controller->pinnedCardSummaries(0, 0);
    ASSERT_EQ(summaries.size(), 5u);
    EXPECT_EQ(summaries.back().id, first->cardID()) << "newest first";

    controller->togglePinnedCardTopmost(first->cardID());
    EXPECT_TRUE(first->isTopmost());
    controller->closePinnedCard(first->cardID());
    EXPECT_EQ(pinned.count(), 4);
    controller->closePinnedCard("no-such-card");
    EXPECT_EQ(pinned.count(), 4);

    // Esc on a pinned card stops the running jump; Ctrl+Alt+W closes them all through the
    // controller.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9, 0, 0);
    QCoreApplication::sendEvent(pinned.cards()[0]->panel(), &esc);
    EXPECT_EQ(superseded, 1);
    EXPECT_EQ(pinned.count(), 3);
    QKeyEvent all(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, 25, 0, 0,
                  "w");
    QCoreApplication::sendEvent(pinned.cards()[0]->panel(), &all);
    EXPECT_EQ(pinned.count(), 0);
    EXPECT_EQ(logCount("nv.pin.close.ok"), 1);
    controller->closeAllPinnedCards();
    EXPECT_EQ(logCount("nv.pin.close.ok"), 1) << "nothing to close, nothing logged";
}

TEST_F(ControllerTest, PinnedAskLeavesTheOpenCardAlone) {
    show(cardHits(3));
    card().pinTapped();
    PinnedResultCardWindowController& pinnedCard = *controller->pinnedCards().cards()[0];
    show(cardHits(2));
    ASSERT_TRUE(controller->hasDismissTimer());
    int timedOut = 0;
    controller->askPeer(
        PeerAskKind::idle, std::string("书房的电脑"), {}, {}, [&] { ++timedOut; }, pinnedCard);
    EXPECT_TRUE(pinnedCard.isAsking());
    EXPECT_FALSE(controller->isAsking());
    EXPECT_FALSE(card().isAsking());
    EXPECT_TRUE(controller->hasDismissTimer()) << "the open card's countdown runs on";

    // The open card's hover is its own: it does not hold the pinned card's countdown.
    hoverCard(true);
    EXPECT_TRUE(controller->isHovering());
    tick(10.1);
    EXPECT_EQ(timedOut, 1);
    EXPECT_FALSE(pinnedCard.isAsking());

    // One ask at a time: the open card's ask ends the pinned card's without its timeout.
    controller->askPeer(
        PeerAskKind::idle, std::string("书房的电脑"), {}, {}, [&] { timedOut += 10; }, pinnedCard);
    controller->askPeer(PeerAskKind::idle, std::string("书房的电脑"), {}, {}, {});
    EXPECT_FALSE(pinnedCard.isAsking());
    tick(20);
    EXPECT_EQ(timedOut, 1);
}
