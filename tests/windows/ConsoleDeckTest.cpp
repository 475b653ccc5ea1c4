#include "WindowsFixture.h"
#include "windows/ConsolePinnedDeck.h"

#include <QAbstractAnimation>
#include <QToolButton>

using namespace nerevo;
using namespace nerevo::test;

namespace {

std::vector<PinnedCardSummary> cards(int count) {
    std::vector<PinnedCardSummary> result;
    for (int i = 0; i < count; ++i) {
        result.push_back(pinnedCard("card-" + std::to_string(i)));
    }
    return result;
}

} // namespace

// The fan is centred; its step shrinks so the outer cards stay inside, down to one place for
// all in a deck narrower than one thumbnail.
TEST(ConsolePinnedDeckLayoutTest, FanFitsTheDeck) {
    const QSizeF thumb(132, 100);
    const auto one = ConsolePinnedDeck::frames({356, 106}, thumb, 1, 1, std::nullopt);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], QRectF(112, 6, 132, 100));

    const auto wide = ConsolePinnedDeck::frames({600, 106}, thumb, 8, 1, std::nullopt);
    EXPECT_DOUBLE_EQ(wide[6].x() - wide[7].x(), 40) << "the widest step";
    EXPECT_DOUBLE_EQ(wide[7].x(), (600 - (7 * 40 + 132)) / 2.0);

    const auto narrow = ConsolePinnedDeck::frames({356, 106}, thumb, 8, 1, 2);
    EXPECT_DOUBLE_EQ(narrow[7].x(), 0) << "oldest at the left edge";
    EXPECT_DOUBLE_EQ(narrow[0].right(), 356) << "newest at the right edge";
    EXPECT_DOUBLE_EQ(narrow[2].y(), 2) << "lifted 4 pt";
    EXPECT_DOUBLE_EQ(narrow[1].y(), 6);

    const auto tiny = ConsolePinnedDeck::frames({100, 106}, thumb, 8, 1, std::nullopt);
    for (const QRectF& frame : tiny) {
        EXPECT_DOUBLE_EQ(frame.x(), -16);
    }
    const auto twice = ConsolePinnedDeck::frames({712, 212}, {264, 200}, 3, 2, std::nullopt);
    EXPECT_DOUBLE_EQ(twice[1].x() - twice[2].x(), 80);
    EXPECT_DOUBLE_EQ(twice[0].y(), 12);
}

class ConsolePinnedDeckTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        deckView = std::make_unique<ConsolePinnedDeck>();
        ConsolePinnedDeck& deck = *deckView;
        deck.resize(356, 106);
        deck.update(
            cards(3), 1, [this](const std::string& id) { opened.push_back(id); },
            [this](const std::string& id) { closed.push_back(id); },
            [this](const std::string& id) { toggled.push_back(id); });
        deck.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    ConsolePinnedThumbnail* frontmost() {
        const QObjectList& children = deckView->children();
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (auto* thumb = qobject_cast<ConsolePinnedThumbnail*>(*child)) {
                return thumb;
            }
        }
        return nullptr;
    }

    std::unique_ptr<ConsolePinnedDeck> deckView;
    std::vector<std::string> opened, closed, toggled;
};

// Pointing where a newer card covers an older one lifts the newer; leaving lowers it and the
// newest is on top again.
TEST_F(ConsolePinnedDeckTest, FrontmostUnderThePointerWins) {
    ConsolePinnedDeck& deck = *deckView;
    const auto& thumbs = deck.thumbnails();
    ASSERT_EQ(thumbs.size(), 3u);
    EXPECT_EQ(frontmost(), thumbs[0]);
    // Where the middle card lies under the newest one.
    const QPoint overlap = thumbs[0]->geometry().topLeft() + QPoint(5, 50);
    ASSERT_TRUE(thumbs[1]->geometry().contains(overlap));
    deck.coordinateHover(thumbs[1], true, overlap);
    EXPECT_TRUE(thumbs[0]->isHovered());
    EXPECT_FALSE(thumbs[1]->isHovered());

    // The oldest card's own strip.
    const QPoint oldest = thumbs[2]->geometry().topLeft() + QPoint(5, 50);
    deck.coordinateHover(thumbs[2], true, oldest);
    EXPECT_TRUE(thumbs[2]->isHovered());
    EXPECT_FALSE(thumbs[0]->isHovered());
    EXPECT_EQ(frontmost(), thumbs[2]) << "a lifted card comes to the front";
    EXPECT_EQ(thumbs[2]->geometry().y(), 2);

    deck.coordinateHover(thumbs[2], false, QPoint(-50, -50));
    for (ConsolePinnedThumbnail* thumb : thumbs) {
        EXPECT_FALSE(thumb->isHovered());
        EXPECT_EQ(thumb->geometry().y(), 6);
    }
    EXPECT_EQ(frontmost(), thumbs[0]);
}

// The same cards keep their thumbnails; a topmost change only touches that pin button; another
// order or scale builds them anew.
TEST_F(ConsolePinnedDeckTest, UpdateKeepsOrRebuilds) {
    ConsolePinnedDeck& deck = *deckView;
    const std::vector<ConsolePinnedThumbnail*> before = deck.thumbnails();
    std::vector<PinnedCardSummary> next = cards(3);
    next[1].isTopmost = true;
    deck.update(next, 1, {}, {}, {});
    EXPECT_EQ(deck.thumbnails(), before);
    EXPECT_EQ(before[1]->pinButton()->toolTip(), QStringLiteral("取消置顶"));
    EXPECT_EQ(before[0]->pinButton()->toolTip(), QStringLiteral("置顶"));
    EXPECT_EQ(before[2]->pinButton()->toolTip(), QStringLiteral("置顶"));

    std::reverse(next.begin(), next.end());
    deck.update(next, 1, {}, {}, {});
    EXPECT_NE(deck.thumbnails()[0], before[0]);
    const std::vector<ConsolePinnedThumbnail*> reordered = deck.thumbnails();
    deck.update(next, 2, {}, {}, {});
    EXPECT_NE(deck.thumbnails()[0], reordered[0]);
    EXPECT_EQ(deck.sizeHint().height(), 212);
    deck.clearSignature();
    const std::vector<ConsolePinnedThumbnail*> scaled = deck.thumbnails();
    deck.update(next, 2, {}, {}, {});
    EXPECT_NE(deck.thumbnails()[0], scaled[0]);
}

// A resting thumbnail's corner opens the card (its buttons are out of reach); lifted, the
// corner closes it and the pin button toggles it.
TEST_F(ConsolePinnedDeckTest, CornerOpensUnlessLifted) {
    ConsolePinnedDeck& deck = *deckView;
    ConsolePinnedThumbnail* newest = deck.thumbnails()[0];
    const QPoint corner = newest->closeButton()->geometry().center();
    EXPECT_EQ(newest->childAt(corner), nullptr);
    clickAt(newest, corner);
    EXPECT_EQ(opened, std::vector<std::string>{"card-0"});
    EXPECT_TRUE(closed.empty());

    deck.coordinateHover(newest, true, newest->geometry().center());
    ASSERT_TRUE(newest->isHovered());
    ASSERT_EQ(newest->childAt(corner), newest->closeButton());
    clickAt(newest->closeButton(), QPoint(4, 4));
    clickAt(newest->pinButton(), QPoint(4, 4));
    EXPECT_EQ(closed, std::vector<std::string>{"card-0"});
    EXPECT_EQ(toggled, std::vector<std::string>{"card-0"});
    EXPECT_EQ(opened.size(), 1u);
}

// Lifting fades the two buttons in over the quick duration, lowering fades them out; resting,
// they are transparent and out of the pointer's reach.
TEST_F(ConsolePinnedDeckTest, ButtonsFadeInAndOutInTheQuickDuration) {
    ConsolePinnedThumbnail* newest = deckView->thumbnails()[0];
    EXPECT_EQ(newest->buttonOpacity(), 0);
    for (const bool lift : {true, false}) {
        newest->setHovered(lift, false);
        const auto* fade = newest->findChild<QAbstractAnimation*>();
        ASSERT_NE(fade, nullptr) << lift;
        EXPECT_EQ(fade->duration(), 150) << lift;
        EXPECT_EQ(newest->buttonOpacity(), lift ? 0 : 1) << "the fade starts where it was";
        EXPECT_TRUE(waitUntil([&] { return newest->buttonOpacity() == (lift ? 1 : 0); })) << lift;
        EXPECT_EQ(newest->closeButton()->isEnabled(), lift);
        EXPECT_NE(newest->childAt(newest->closeButton()->geometry().center()) == nullptr, lift);
    }
}
