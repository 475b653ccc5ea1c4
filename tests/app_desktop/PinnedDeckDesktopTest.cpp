// The console's pinned deck in the program put together: two cards pinned from the floating
// card, the console opened as the tray's right click opens it, and the deck's thumbnail, pin
// and close buttons pressed with the pointer; each lands on the real pinned windows, as the
// window manager and xprop see them. Review pictures of the console with its deck go to
// build/screenshots/.

#include "ProgramDesktop.h"
#include "app/shell/ShellCommands.h"
#include "card/PinnedCardPanel.h"
#include "card/PinnedCards.h"
#include "card/PinnedResultCardWindowController.h"
#include "windows/ConsolePinnedDeck.h"

#include <QDir>
#include <QScreen>
#include <QToolButton>

namespace nerevo::test {
namespace {

class PinnedDeckDesktopTest : public ProgramDesktopTest {
protected:
    // The floating card shown at the point and pinned with its pin.
    PinnedResultCardWindowController* pinAt(platform::Point at) {
        ResultCardController& controller = card().controller();
        const int before = controller.pinnedCards().count();
        card().show(ShellCommands::demoHits(), std::nullopt, false, at);
        EXPECT_TRUE(waitUntil([&] { return controller.isVisible(); }));
        controller.pinCard();
        EXPECT_TRUE(waitUntil([&] { return controller.pinnedCards().count() == before + 1; }));
        PinnedResultCardWindowController* pinned = controller.pinnedCards().cards().back();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pinned->panel()));
        return pinned;
    }
    ConsolePinnedDeck* openConsole() {
        delegate->panels().toggleConsole();
        ConsolePinnedDeck* deck = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (deck = shownPart<ConsolePinnedDeck>()) != nullptr; }));
        return deck;
    }
    static std::vector<std::string> listed(const ConsolePinnedDeck& deck) {
        std::vector<std::string> ids;
        for (const ConsolePinnedThumbnail* thumbnail : deck.thumbnails()) {
            ids.push_back(thumbnail->cardID());
        }
        return ids;
    }
    static ConsolePinnedThumbnail* thumbnailOf(const ConsolePinnedDeck& deck,
                                               const std::string& id) {
        for (ConsolePinnedThumbnail* thumbnail : deck.thumbnails()) {
            if (thumbnail->cardID() == id) {
                return thumbnail;
            }
        }
        return nullptr;
    }
    // Points at the thumbnail's left edge, which the one in front leaves free, so that it lifts
    // and shows its buttons, then clicks the button (none: the thumbnail itself).
    static void press(ConsolePinnedThumbnail& thumbnail, QToolButton* button) {
        ASSERT_EQ(pointAt(&thumbnail, QPoint(8, thumbnail.height() / 2)), 0);
        ASSERT_TRUE(waitUntil([&] { return thumbnail.isHovered(); }));
        if (button) {
            ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }));
            ASSERT_EQ(pointAt(button, button->rect().center()), 0);
        }
        ASSERT_EQ(xdotool({"click", "1"}), 0);
    }
    static bool above(const PinnedResultCardWindowController& card) {
        const std::string state =
            runTool({"xprop", "-id", id(card.panel()), "_NET_WM_STATE"}).output;
        return state.find("_NET_WM_STATE_ABOVE") != std::string::npos;
    }
};

TEST_F(PinnedDeckDesktopTest, TheDeckListsBringsKeepsOnTopAndClosesTheRealPinnedCards) {
    PinnedResultCardWindowController* older = pinAt({250, 420});
    PinnedResultCardWindowController* newer = pinAt({700, 420});
    ASSERT_TRUE(older && newer);
    const std::string olderID = older->cardID();
    const std::string newerID = newer->cardID();
    QPointer<PinnedCardPanel> newerPanel(newer->panel());

    ConsolePinnedDeck* deck = openConsole();
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(listed(*deck), (std::vector<std::string>{newerID, olderID})) << "newest first";

    QDir().mkpath(screenshotFolder());
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        AppAppearance::shared().setApplicationAppearance(appearance);
        QTest::qWait(200);
        const QString name = screenshotFolder() + "/program-console-2pinned-" +
                             (appearance == Appearance::dark ? "dark" : "light") + ".png";
        EXPECT_TRUE(deck->window()->grab().save(name)) << name.toStdString();
    }
    AppAppearance::shared().setApplicationAppearance(Appearance::light);

    // Keep on top: the newer card floats above other windows, and its thumbnail says so.
    ASSERT_FALSE(above(*newer));
    press(*thumbnailOf(*deck, newerID), thumbnailOf(*deck, newerID)->pinButton());
    EXPECT_TRUE(waitUntil([&] { return above(*newer); })) << "_NET_WM_STATE_ABOVE";
    EXPECT_TRUE(newer->isTopmost());
    EXPECT_FALSE(above(*older));
    EXPECT_TRUE(waitUntil([&] { return thumbnailOf(*deck, newerID)->isTopmost(); }));

    // Bring to front: the console goes, the older card takes the keyboard.
    press(*thumbnailOf(*deck, olderID), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !deck->window()->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return focusedWindow() == id(older->panel()); }))
        << "focus on " << focusedWindow();
    QTest::qWait(200);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
        screenshotFolder() + "/program-pinned-cards-after-bring-light.png"));

    // Close: the newer card's window goes and the deck, opened again (past the tray's guard
    // against reopening), lists the other one.
    QTest::qWait(int(PanelsFlow::kReopenGuard.count()) + 100);
    deck = openConsole();
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(listed(*deck), (std::vector<std::string>{newerID, olderID}));
    press(*thumbnailOf(*deck, newerID), thumbnailOf(*deck, newerID)->closeButton());
    ResultCardController& controller = card().controller();
    EXPECT_TRUE(waitUntil([&] { return controller.pinnedCards().count() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !newerPanel || !newerPanel->isVisible(); }));
    EXPECT_EQ(controller.pinnedCards().cards().front()->cardID(), olderID);
    EXPECT_TRUE(waitUntil([&] { return listed(*deck) == std::vector<std::string>{olderID}; }));
    EXPECT_TRUE(deck->window()->grab().save(screenshotFolder() +
                                            "/program-console-1pinned-after-close-light.png"));
}

} // namespace
} // namespace nerevo::test
