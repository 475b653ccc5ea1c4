/*
 * Drives a controller through pinning its open card and checks that each pinned card then lives
 * apart from the open one: own footer, own ask, own window frame. A typical test shows hits, taps
 * the pin, shows a new open card, and then sends key events to the pinned panel or passes that
 * card to a controller call. Results are read from footers, from callbacks set on the controller
 * and from the log file. The order of calls matters, because a picked jump reports its outcome in
 * finishJumps() and countdowns advance through tick().
 */
#include "ControllerFixture.h"
#include "card/EscapablePanel.h"
#include "card/PinnedCardPanel.h"
#include "card/PinnedCards.h"
#include "card/PinnedResultCardWindowController.h"

#include <QPointer>
#include <fstream>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::test;

namespace {

class PinnedControllerTest : public ControllerTest {
protected:
    // The open card with these hits, pinned; a new open card is shown beside it.
    PinnedResultCardWindowController& pinned(std::vector<StockHit> hits) {
        show(std::move(hits));
        card().pinTapped();
        // A new pin goes to the end of the list, so back() is the card just made. That holds only
        // while the pin is accepted: with five cards already pinned the list does not grow, and
        // back() would be an older card.
        PinnedResultCardWindowController* made = controller->pinnedCards().cards().back();
        // Pinning hides the open card, so it has to be shown again before a test can check that it
        // is left alone.
        show(cardHits(2));
        return *made;
    }
    // The event is delivered synchronously, so its effects can be checked on return. A QKeyEvent
    // starts out accepted; false therefore means that a handler ignored it. No modifier can be
    // passed, and the scan code is the same for every key.
    static bool pinnedKey(PinnedResultCardWindowController& card, Qt::Key k, QString text) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier, 40, 0, 0, text);
        QCoreApplication::sendEvent(card.panel(), &event);
        return event.isAccepted();
    }
    static QString pinnedFooter(PinnedResultCardWindowController& card) {
        return card.cardView()->footerLabel()->text();
    }
    // An error is recognised by the footer's colour, not by its text.
    static bool pinnedFooterIsError(PinnedResultCardWindowController& card) {
        return sameToken(card.cardView()->footerLabel()->color(), SettingsTheme::danger());
    }
    // The first logged line of the event; empty when there is none.
    std::string logLine(const std::string& event) {
        std::ifstream in(folder.path() / "log.txt");
        for (std::string line; std::getline(in, line);) {
            // The two spaces on each side make the name match as a whole field, so a longer event
            // name that merely contains it is not taken. An event that ends its line without
            // trailing spaces is not found either.
            if (line.find("  " + event + "  ") != std::string::npos) {
                return line;
            }
        }
        return {};
    }
};

} // namespace

// A compositing manager coming and going reaches the open card's panel and every pinned card,
// which keep their frames and their card's size; a card pinned afterwards starts as the desktop
// is.
TEST_F(PinnedControllerTest, CompositingReachesEveryPanelWhereItIs) {
    PinnedResultCardWindowController& first = pinned(cardHits(3));
    // Widening the card by 30 first gives it a size of its own, so a switch that reset the frame
    // to a default would be noticed.
    first.panel()->setFrame(first.panel()->frame().adjusted(0, 0, 30, 0));
    const QRect open = controller->panel()->contentFrame();
    const QRect pinnedFrame = first.panel()->frame();
    const QSize least = first.panel()->frameMinimumSize();
    // Switching on, off and on again is compared with values taken before the loop, so a margin
    // that was added twice or not taken back would show up.
    for (bool compositing : {true, false, true}) {
        controller->setCompositing(compositing);
        EXPECT_EQ(controller->panel()->compositing(), compositing);
        EXPECT_EQ(controller->panel()->contentFrame(), open) << compositing;
        PinnedCardPanel& panel = *first.panel();
        EXPECT_EQ(panel.compositing(), compositing);
        EXPECT_EQ(panel.frame(), pinnedFrame) << compositing;
        EXPECT_EQ(panel.frameMinimumSize(), least);
        // With a least frame of 300x200 and a margin of 10 on each side, the window minimum would
        // be 320x220. Without compositing the margins are null and both sizes are equal.
        EXPECT_EQ(panel.minimumSize(), least.grownBy(panel.shadowMargins()))
            << "the window's limits take the margin on top";
        EXPECT_EQ(first.cardView()->geometry(), panel.rect().marginsRemoved(panel.shadowMargins()));
        EXPECT_EQ(panel.shadowMargins().isNull(), !compositing);
    }
    // The loop ends with compositing on, and no further setCompositing() call follows, so the new
    // panel has to get the state when it is made.
    show(cardHits(2));
    card().pinTapped();
    EXPECT_TRUE(controller->pinnedCards().cards().back()->panel()->compositing());
}

TEST_F(PinnedControllerTest, PinningTheOpenCardOpensItWhereTheCardWas) {
    int changes = 0;
    controller->onPinnedCardsChanged = [&] { ++changes; };
    show(cardHits(3));
    // Read before the tap, because the tap hides the open card. Only the top left corner is
    // compared later, not the size.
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
    EXPECT_NE(logLine("nv.pin.show.ok").find("  hits=3  total=1"), std::string::npos)
        << logLine("nv.pin.show.ok");

    // One card is pinned already: the first four rounds bring the count to 5, and the fifth round
    // is the sixth pin.
    for (int i = 0; i < 5; ++i) {
        show(cardHits(2));
        card().pinTapped();
    }
    EXPECT_EQ(pinned.count(), 5) << "the sixth pin is refused";
    EXPECT_EQ(controller->cardView()->footerLabel()->text(), "最多钉 5 张，先关掉一张");
    EXPECT_TRUE(footerIsError());
    EXPECT_TRUE(controller->isVisible()) << "the refused card stays";
    // The refusal is a passing message; 2.5 seconds are enough for it to give way to the normal
    // hint.
    tick(2.5);
    EXPECT_EQ(footer(), "单击或按数字键跳转 同花顺") << "the hint is back";
    const std::vector<PinnedCardSummary> summaries = controller->pinnedCardSummaries(0, 0);
    ASSERT_EQ(summaries.size(), 5u);
    // Summaries run the opposite way to cards(): the first pinned card is cards()[0] but the last
    // summary.
    EXPECT_EQ(summaries.back().id, first->cardID()) << "newest first";

    controller->togglePinnedCardTopmost(first->cardID());
    EXPECT_TRUE(first->isTopmost());
    controller->closePinnedCard(first->cardID());
    EXPECT_EQ(pinned.count(), 4);
    // An unknown id changes nothing.
    controller->closePinnedCard("no-such-card");
    EXPECT_EQ(pinned.count(), 4);

    // Esc on a pinned card stops the running jump; Ctrl+Alt+W closes them all through the
    // controller.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9, 0, 0);
    // The first card was closed above, so index 0 is now the second one pinned. Esc also takes a
    // card away, from 4 to 3.
    QCoreApplication::sendEvent(pinned.cards()[0]->panel(), &esc);
    EXPECT_EQ(superseded, 1);
    EXPECT_EQ(pinned.count(), 3);
    QKeyEvent all(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, 25, 0, 0,
                  "w");
    QCoreApplication::sendEvent(pinned.cards()[0]->panel(), &all);
    EXPECT_EQ(pinned.count(), 0);
    // Five cards have closed by now, yet there is one line, so the event is not logged per card.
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
    // The last argument chooses the card that asks, and the callback before it runs when the ask
    // times out.
    controller->askPeer(
        PeerAskKind::idle, std::string("书房的电脑"), {}, {}, [&] { ++timedOut; }, pinnedCard);
    EXPECT_TRUE(pinnedCard.isAsking());
    EXPECT_FALSE(controller->isAsking());
    EXPECT_FALSE(card().isAsking());
    EXPECT_TRUE(controller->hasDismissTimer()) << "the open card's countdown runs on";

    // The open card's hover is its own: it does not hold the pinned card's countdown.
    hoverCard(true);
    EXPECT_TRUE(controller->isHovering());
    // The ask runs out within 10.1 seconds although the pointer is still over the open card.
    tick(10.1);
    EXPECT_EQ(timedOut, 1);
    EXPECT_FALSE(pinnedCard.isAsking());

    // One ask at a time: the open card's ask ends the pinned card's without its timeout.
    controller->askPeer(
        PeerAskKind::idle, std::string("书房的电脑"), {}, {}, [&] { timedOut += 10; }, pinnedCard);
    // Without a card argument the ask belongs to the open card.
    controller->askPeer(PeerAskKind::idle, std::string("书房的电脑"), {}, {}, {});
    EXPECT_FALSE(pinnedCard.isAsking());
    // Long enough for the replaced ask to have run out. Its callback adds 10, so a stray timeout
    // would give 11, while a repeat of the first one would give 2.
    tick(20);
    EXPECT_EQ(timedOut, 1);
}

TEST_F(ControllerTest, PinnedAskKeepsTheOpenCardsHoverRules) {
    show(cardHits(3));
    card().pinTapped();
    PinnedResultCardWindowController& pinnedCard = *controller->pinnedCards().cards()[0];
    show(cardHits(2));
    controller->askPeer(PeerAskKind::idle, std::string("书房的电脑"), {}, {}, {}, pinnedCard);
    hoverCard(true);
    EXPECT_FALSE(controller->hasDismissTimer()) << "the pointer holds the open card";
    hoverCard(false);
    EXPECT_TRUE(controller->hasDismissTimer()) << "leaving starts its countdown again";
    // The whole setting plus a little covers a countdown restarted from the beginning. The last
    // check also needs the setting to be shorter than the ask's own countdown.
    tick(settings.autoDismissSeconds + 0.1);
    EXPECT_FALSE(controller->isVisible()) << "the open card times out as usual";
    EXPECT_TRUE(pinnedCard.isAsking()) << "the pinned ask runs on";
}

// --- Picks and jumps on a pinned card ------------------------------------------------------

TEST_F(PinnedControllerTest, DigitJumpsWithTheOutcomeOnThatCard) {
    std::vector<std::string> reported;
    controller->onJumped = [&](const StockHit& hit, const std::string& target,
                               const JumpProbe::Outcome&) {
        reported.push_back(hit.entry->code + ">" + target);
    };
    int willJump = 0;
    controller->onWillJump = [&] { ++willJump; };
    PinnedResultCardWindowController& pin = pinned(cardHits(3));
    const QString openFooter = footer();
    int timedOut = 0;
    controller->askPeer(
        PeerAskKind::idle, std::string("书房的电脑"), {}, {}, [&] { ++timedOut; }, pin);

    // Digits count from one, so 2 picks the second hit, 600002. The footer names it as being
    // opened until finishJumps() brings the outcome.
    EXPECT_TRUE(pinnedKey(pin, Qt::Key_2, "2"));
    EXPECT_FALSE(pin.isAsking()) << "the pick answers the ask";
    EXPECT_EQ(willJump, 1);
    EXPECT_EQ(pinnedFooter(pin), "正在打开 股票02…");
    EXPECT_NE(logLine("nv.pin.jump.ok").find("  stock=600002"), std::string::npos)
        << logLine("nv.pin.jump.ok");
    finishJumps();
    EXPECT_EQ(performed, std::vector<std::string>{"600002"});
    EXPECT_EQ(pinnedFooter(pin), "已送到 同花顺");
    EXPECT_FALSE(pinnedFooterIsError(pin));
    EXPECT_EQ(reported, std::vector<std::string>{"600002>同花顺"});
    EXPECT_EQ(footer(), openFooter) << "the open card is not this jump's";
    EXPECT_TRUE(controller->hasDismissTimer());
    // This also outlasts the ask's countdown, so timedOut staying 0 shows that the pick really
    // ended the ask rather than just hiding it.
    tick(15);
    EXPECT_EQ(controller->pinnedCards().count(), 1) << "a pinned card has no timer";
    EXPECT_EQ(timedOut, 0);
}

TEST_F(PinnedControllerTest, FailureSaysSoOnTheCardWithoutChoices) {
    std::vector<std::string> failures;
    controller->onJumpFailed = [&](const StockHit& hit, const std::string& target,
                                   const JumpProbe::Outcome&) {
        failures.push_back(hit.entry->code + ">" + target);
    };
    PinnedResultCardWindowController& pin = pinned(cardHits(3));
    // The outcomes are used up in order, one per jump: the first has no problem text and gets the
    // general message, the second shows its own.
    outcomes = {failed(""), failed("同花顺没有响应")};
    // Return with no row chosen picks the first hit, 600001.
    pinnedKey(pin, Qt::Key_Return, "\r");
    finishJumps();
    EXPECT_EQ(pinnedFooter(pin), "跳转失败") << "an empty problem";
    EXPECT_TRUE(pinnedFooterIsError(pin));
    EXPECT_TRUE(pin.cardView()->jumpActionRow()->isHidden()) << "no fallback choices";
    pin.cardView()->rows()[2]->onPick();
    finishJumps();
    EXPECT_EQ(pinnedFooter(pin), "同花顺没有响应");
    EXPECT_EQ(failures, (std::vector<std::string>{"600001>同花顺", "600003>同花顺"}));
    // A failed jump from a pinned card does not ask for a fallback, unlike the row of choices a
    // caller can put there with showActionChoices().
    EXPECT_TRUE(fallbackAskedFor.empty());
}

TEST_F(PinnedControllerTest, ACardClosedDuringItsJumpIsLeftAlone) {
    int jumpedCount = 0;
    controller->onJumped = [&](const StockHit&, const std::string&, const JumpProbe::Outcome&) {
        ++jumpedCount;
    };
    PinnedResultCardWindowController& pin = pinned(cardHits(3));
    // A QPointer turns null when its object is destroyed, so it can be tested after the reference
    // has become invalid.
    QPointer<PinnedResultCardWindowController> watched(&pin);
    pinnedKey(pin, Qt::Key_1, "1");
    controller->closePinnedCard(pin);
    finishJumps();
    EXPECT_EQ(jumpedCount, 1) << "the outcome is still reported";
    // Closing only schedules the deletion; this delivers all pending deferred deletes at once.
    // Here the jump finishes before that step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());

    // Deleted before the outcome came back.
    PinnedResultCardWindowController& other = pinned(cardHits(2));
    pinnedKey(other, Qt::Key_1, "1");
    controller->closePinnedCard(other);
    // The reverse order: the card is destroyed first and the outcome arrives afterwards. From here
    // on the reference must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    finishJumps();
    EXPECT_EQ(jumpedCount, 2);
}

TEST_F(PinnedControllerTest, PicksFollowTheJumpPreference) {
    struct Case {
        JumpPreference preference;
        bool withAuto;
        bool prelisting;
        const char* expected;
    };
    // The preference decides the route, with two exceptions: auto_ without a handler becomes a
    // plain jump, and a hit that is not yet listed goes nowhere, whatever the preference.
    const Case cases[] = {
        {JumpPreference::ths, false, false, "jump"},
        {JumpPreference::xueqiu, false, false, "jump"},
        {JumpPreference::auto_, true, false, "auto"},
        {JumpPreference::auto_, false, false, "jump"},
        {JumpPreference::peer, false, false, "peer:open"},
        {JumpPreference::peer, false, true, "none"},
        {JumpPreference::ths, false, true, "none"},
    };
    for (const Case& c : cases) {
        settings.jumpPreference = c.preference;
        controller->applySettings(settings);
        std::string got = "none";
        PinnedResultCardWindowController* from = nullptr;
        // The handlers capture this round's locals by reference, so one left from an earlier round
        // would write to dead variables. It would also make the auto_ case without a handler take
        // the wrong route.
        controller->onAutoJumpFromPinned = nullptr;
        if (c.withAuto) {
            controller->onAutoJumpFromPinned = [&](const StockHit&,
                                                   PinnedResultCardWindowController& card) {
                got = "auto";
                from = &card;
            };
        }
        controller->onRemoteOpenFromPinned = [&](const StockHit&, RemoteAction action,
                                                 PinnedResultCardWindowController& card) {
            got = action == RemoteAction::open ? "peer:open" : "peer:hint";
            from = &card;
        };
        performed.clear();
        PinnedResultCardWindowController& pin =
            pinned({cardHit("600519", "贵州茅台", c.prelisting)});
        pinnedKey(pin, Qt::Key_1, "1");
        finishJumps();
        // A plain jump calls neither handler; it is known by the code it leaves in performed,
        // which is why that list is cleared each round.
        if (!performed.empty()) {
            got = "jump";
        }
        EXPECT_EQ(got, c.expected) << int(c.preference) << c.withAuto << c.prelisting;
        if (got == "auto" || got.starts_with("peer")) {
            EXPECT_EQ(from, &pin);
        }
        if (c.prelisting) {
            EXPECT_EQ(pin.cardView()->headerLabel()->text(), "新股未上市");
            EXPECT_TRUE(pinnedFooter(pin).startsWith("暂不可跳转"))
                << pinnedFooter(pin).toStdString();
        }
        // There are seven cases and room for five pins. Without this the sixth pin would be
        // refused and pinned() would return the card of an earlier case.
        controller->closeAllPinnedCards();
    }
}

TEST_F(PinnedControllerTest, ChoicesOnAPinnedCardLeaveTheOpenCardAlone) {
    PinnedResultCardWindowController& pin = pinned(cardHits(3));
    int timedOut = 0;
    controller->askPeer(
        PeerAskKind::idle, std::string("书房的电脑"), {}, {}, [&] { ++timedOut; }, pin);
    int left = 0, right = 0;
    controller->showActionChoices(
        "在本机打开", [&] { ++left; }, "再试一次", [&] { ++right; }, pin);
    EXPECT_FALSE(pin.isAsking()) << "the choices end the ask";
    ResultCardView* view = pin.cardView();
    EXPECT_FALSE(view->jumpActionRow()->isHidden());
    EXPECT_EQ(view->actionLeftButton()->text(), "在本机打开");
    view->actionRightButton()->onTap();
    EXPECT_EQ(right, 1);
    EXPECT_TRUE(card().jumpActionRow()->isHidden()) << "not on the open card";
    EXPECT_TRUE(controller->hasDismissTimer()) << "nor on its countdown";
    // Outlasts the ask's countdown, so the choices must have ended its timer as well.
    tick(20);
    EXPECT_EQ(timedOut, 0);
}

// The remote row and Alt+Return on a pinned card hand its hit to the shell with that card.
TEST_F(PinnedControllerTest, ItsRemoteRowAndShortcutSendFromThatCard) {
    std::vector<std::string> sent;
    const PinnedResultCardWindowController* from = nullptr;
    controller->onRemoteOpenFromPinned = [&](const StockHit& hit, RemoteAction action,
                                             PinnedResultCardWindowController& card) {
        sent.push_back(hit.entry->code + (action == RemoteAction::open ? ":open" : ":hint"));
        from = &card;
    };
    PinnedResultCardWindowController& pin = pinned(cardHits(3));
    const std::string first = pin.hits()[0].entry->code;
    const std::string second = pin.hits()[1].entry->code;

    pin.cardView()->remoteSendAction();
    // No row is chosen at first, and sending then falls to the first hit. The first Down selects
    // row one and the second Down row two, so the hint and Alt+Return both use the second hit.
    pinnedKey(pin, Qt::Key_Down, "");
    pinnedKey(pin, Qt::Key_Down, "");
    pin.cardView()->remoteHintAction();
    // Built by hand because pinnedKey() sends no modifiers.
    QKeyEvent altReturn(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier, 36, 0, 0, "\r");
    QCoreApplication::sendEvent(pin.panel(), &altReturn);
    EXPECT_EQ(sent,
              (std::vector<std::string>{first + ":open", second + ":hint", second + ":open"}));
    EXPECT_EQ(from, &pin);

    // Once the card is closed its row sends nothing.
    const auto send = pin.cardView()->remoteSendAction;
    controller->closeAllPinnedCards();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    send();
    EXPECT_EQ(sent.size(), 3u);
}
