#include "CardFixture.h"
#include "card/NotThisBubble.h"
#include "card/ResultCardFonts.h"

#include <QScrollBar>

using namespace nerevo;
using namespace nerevo::test;
namespace T = nerevo::SettingsTheme;
namespace Spec = nerevo::UISpec::ResultRow;

namespace {

std::unique_ptr<ResultRowView> makeRow(std::optional<int> number, bool reserves = false,
                                       bool notThis = false, double scale = 1,
                                       std::optional<double> height = std::nullopt) {
    auto row = std::make_unique<ResultRowView>(cardHit("600519", "贵州茅台"), notThis, number,
                                               reserves, height, scale, 6);
    row->resize(int(280 * scale), int(row->rowHeight()));
    row->show();
    return row;
}

} // namespace

TEST_F(CardTest, RowNumbersAndTheNameColumn) {
    struct Case {
        std::optional<int> number;
        bool reserves;
        const char* badge; // empty: no badge
        double nameLeading;
    };
    for (const Case& c : std::vector<Case>{
             {1, true, "1", 30},
             {10, true, "0", 30},
             {11, true, "", 30},
             {0, true, "", 30},
             {std::nullopt, true, "", 30}, // the names of all rows line up
             {std::nullopt, false, "", 8},
             {3, false, "3", 30},
         }) {
        auto row = makeRow(c.number, c.reserves);
        const bool shown = !row->numberBadge()->isHidden();
        EXPECT_EQ(shown, *c.badge != 0) << c.number.value_or(-1);
        if (shown) {
            EXPECT_EQ(row->numberBadge()->text().toStdString(), c.badge);
        }
        EXPECT_EQ(row->nameLeading(), c.nameLeading) << c.number.value_or(-1);
        EXPECT_EQ(row->nameLabel()->x(), int(c.nameLeading));
    }
    // The badge goes with the number and the name moves back, unless the column is kept.
    auto row = makeRow(4);
    row->setKeyNumber(std::nullopt);
    EXPECT_TRUE(row->numberBadge()->isHidden());
    EXPECT_EQ(row->nameLabel()->x(), 8);
    auto kept = makeRow(4, true);
    kept->setKeyNumber(std::nullopt);
    EXPECT_EQ(kept->nameLabel()->x(), 30);
    EXPECT_EQ(kept->numberBadge()->geometry(), QRect(6, 4, 18, 16));
}

TEST_F(CardTest, RowGeometryAtScaleTwoAndWhenTooShort) {
    auto row = makeRow(2, true, true, 2);
    EXPECT_EQ(row->numberBadge()->geometry(), QRect(12, 8, 36, 32));
    EXPECT_EQ(row->nameLabel()->x(), 60);
    EXPECT_EQ(row->badge()->height(), 28);
    EXPECT_EQ(row->notThisButton()->size(), QSize(40, 40));
    const QRect badge = row->badge()->geometry();
    const QRect code = row->detailLabel()->geometry();
    EXPECT_EQ(badge.x(), code.x() + code.width() + 12);
    EXPECT_NEAR(badge.center().y(), code.center().y(), 1);
    EXPECT_LE(row->notThisButton()->geometry().right() + 1, row->width() - 6);
    EXPECT_DOUBLE_EQ(row->contentHitMaxX(), double(row->notThisButton()->geometry().right() + 1));

    auto squeezed = makeRow(std::nullopt, false, false, 1, 20);
    EXPECT_EQ(squeezed->height(), 20);
    EXPECT_EQ(squeezed->nameLabel()->y(), 0) << "a top inset of 0, not a negative one";
}

TEST_F(CardTest, RowColoursAndNotThisAlpha) {
    auto row = makeRow(1, true, true);
    NotThisButton* button = row->notThisButton();
    EXPECT_DOUBLE_EQ(button->alpha(), Spec::notThisIdleAlphaLight);
    AppAppearance::shared().setApplicationAppearance(Appearance::dark);
    EXPECT_DOUBLE_EQ(button->alpha(), Spec::notThisIdleAlphaDark);
    AppAppearance::shared().setApplicationAppearance(Appearance::light);
    row->setKeyboardSelected(true);
    EXPECT_EQ(button->alpha(), 1) << "a keyboard-selected row's button is fully opaque";
    EXPECT_TRUE(row->accentBarVisible());
    row->setKeyboardSelected(false);
    row->setHovering(true);
    EXPECT_TRUE(row->isHighlighted());
    row->setHovering(false);
    EXPECT_FALSE(row->accentBarVisible());
    EXPECT_TRUE(sameToken(row->badge()->fill(), T::primarySoft()));

    row->setJumpable(false);
    row->setHovering(true);
    EXPECT_FALSE(row->isHovering());
    EXPECT_TRUE(sameToken(row->nameLabel()->color(), T::textMuted()));
    EXPECT_TRUE(sameToken(row->badge()->ink(), T::textMuted()));
    EXPECT_TRUE(sameToken(row->badge()->fill(), T::softFill()));

    row->setNumberBadgeActive(false);
    EXPECT_DOUBLE_EQ(row->numberBadge()->alpha(), Spec::badgeInactiveAlpha);
    row->setNumberBadgeActive(true);
    EXPECT_EQ(row->numberBadge()->alpha(), 1);

    // Rendered: the highlighted row takes the hover fill and the accent bar in its colours.
    auto lit = makeRow(1, true);
    lit->setKeyboardSelected(true);
    const QImage image = render(lit.get());
    EXPECT_EQ(image.pixel(0, lit->height() / 2), opaque(T::primary()));
    EXPECT_EQ(image.pixel(lit->width() - 4, lit->height() / 2), opaque(T::hoverFill()));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the accent bar keeps to the rounded corner";
    EXPECT_EQ(qAlpha(image.pixel(0, lit->height() - 1)), 0);
}

TEST_F(CardTest, RowPressesAndNotThis) {
    auto row = makeRow(1, true, true);
    int picks = 0, marks = 0;
    row->onPick = [&] { ++picks; };
    row->onNotThis = [&] { ++marks; };
    clickAt(row.get(), QPoint(40, 10));
    EXPECT_EQ(picks, 1);
    clickAt(row->notThisButton(), QPoint(5, 5));
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(picks, 1);
    row->setRowEnabled(false);
    clickAt(row->notThisButton(), QPoint(5, 5));
    EXPECT_EQ(marks, 1) << "not while the row is not enabled";

    // On a pinned card a press right of the content drags the window and picks nothing.
    auto pinned = makeRow(1, true, true);
    pinned->blankAreaDragsWindow = true;
    pinned->onPick = [&] { ++picks; };
    pinned->show();
    clickAt(pinned.get(), QPoint(pinned->width() - 2, 10));
    EXPECT_EQ(picks, 1);
    clickAt(pinned.get(), QPoint(40, 10));
    EXPECT_EQ(picks, 2) << "a press on the name picks";
    EXPECT_EQ(pinned->notThisButtonFrame(pinned.get()), pinned->notThisButton()->geometry());
    EXPECT_TRUE(makeRow(1)->notThisButtonFrame(pinned.get()).isEmpty()) << "no button";
}

TEST_F(CardTest, BubbleShowsAfterThreeTenthsOfASecond) {
    auto* card = makeCard(cardHits(3), {.showNotThis = true, .keyboardNav = true}).release();
    auto panel = showInPanel(card);
    ResultRowView* row = card->rows()[1];
    NotThisButton* button = row->notThisButton();

    hover(button);
    advance(0.2);
    unhover(button);
    advance(0.5);
    EXPECT_FALSE(card->isNotThisBubbleShown()) << "left after 0.2 s: no bubble";

    hover(button);
    advance(0.3);
    ASSERT_TRUE(card->isNotThisBubbleShown());
    NotThisBubbleWindow* bubble = card->notThisTooltip();
    const QRect buttonGlobal(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_EQ(bubble->x(), int(std::round(buttonGlobal.x() + buttonGlobal.width() / 2.0 - 4)));
    EXPECT_EQ(bubble->y(), buttonGlobal.bottom() + 1 + 11);
    EXPECT_TRUE(bubble->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(bubble->parentWidget(), card) << "a window of the card";
    EXPECT_FALSE(bubble->isTranslucent());
    EXPECT_FALSE(bubble->mask().isEmpty()) << "cut to its box without a compositing manager";
    unhover(button);
    EXPECT_FALSE(card->isNotThisBubbleShown()) << "leaving hides it";

    // With one, the next show is translucent as the card's window is.
    panel->setCompositing(true);
    hover(button);
    advance(0.3);
    ASSERT_TRUE(card->isNotThisBubbleShown());
    EXPECT_TRUE(bubble->isTranslucent());
    EXPECT_TRUE(bubble->mask().isEmpty());
    unhover(button);

    // Again on another row's button; a rebuild, the pointer leaving and hiding take it away.
    hover(card->rows()[2]->notThisButton());
    advance(0.3);
    EXPECT_TRUE(card->isNotThisBubbleShown())
        << card->rows()[2]->notThisButtonFrame(card->window()).width() << " "
        << card->rows()[2]->isVisible();
    card->relayout();
    EXPECT_FALSE(card->isNotThisBubbleShown());
    hover(card->rows()[0]->notThisButton());
    advance(0.3);
    EXPECT_TRUE(card->isNotThisBubbleShown());
    card->handleMouseExit();
    EXPECT_FALSE(card->isNotThisBubbleShown());
    hover(card->rows()[0]->notThisButton());
    advance(0.3);
    panel->hide();
    EXPECT_FALSE(card->isNotThisBubbleShown()) << "it goes with the card";
}

TEST_F(CardTest, BubbleGoesOnScrollAndNeverForARowWithoutItsButton) {
    auto* card = makeCard(cardHits(20), {.showNotThis = true,
                                         .keyboardNav = true,
                                         .overflowMode = ResultCardOverflowMode::scroll})
                     .release();
    auto panel = showInPanel(card);
    hover(card->rows()[1]->notThisButton());
    advance(0.3);
    ASSERT_TRUE(card->isNotThisBubbleShown());
    card->listScrollView()->verticalScrollBar()->setValue(30);
    EXPECT_FALSE(card->isNotThisBubbleShown()) << "a scroll removes it at once";

    auto* plain = makeCard(cardHits(3), {.showNotThis = false}).release();
    auto other = showInPanel(plain);
    plain->setNotThisBubble(plain->rows()[0], true);
    advance(0.5);
    EXPECT_FALSE(plain->isNotThisBubbleShown());
}

TEST_F(CardTest, BubbleSizeAndPlacement) {
    NotThisBubbleView view;
    const QSizeF box = view.prepare(1.5);
    EXPECT_DOUBLE_EQ(T::fontSize(view.font()), 16.5);
    EXPECT_DOUBLE_EQ(box.width(), std::ceil(view.textSize().width()) + 21);
    EXPECT_DOUBLE_EQ(box.height(), std::ceil(view.textSize().height()) + 10.5);
    const QSizeF twice = view.prepare(2);
    EXPECT_DOUBLE_EQ(T::fontSize(view.font()), 22);
    EXPECT_DOUBLE_EQ(twice.width(), std::ceil(view.textSize().width()) + 28);
    EXPECT_EQ(view.text(), "不是这只（Backspace）");

    const QRect screen(0, 0, 1280, 800);
    const QSize size(100, 24);
    EXPECT_EQ(notThisBubbleOrigin(QRect(500, 300, 20, 20), size, screen), QPoint(506, 331));
    EXPECT_EQ(notThisBubbleOrigin(QRect(500, 770, 20, 20), size, screen), QPoint(506, 772))
        << "near the bottom: pulled up to end 4 points above it";
    EXPECT_EQ(notThisBubbleOrigin(QRect(1250, 300, 20, 20), size, screen), QPoint(1176, 331))
        << "at the right edge: shifted left to end 4 points inside";
}
