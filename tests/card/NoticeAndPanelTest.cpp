/*
 * Checks the notice card, the panel that hosts cards and the small header controls, partly through
 * their properties and partly by rendering them and reading pixels. The notice helper builds a
 * shown, laid-out view, which the first three tests inspect for buttons, truncation and colours.
 * The panel tests switch one EscapablePanel between its keyboard and compositing states and look
 * at the window after each switch. Pixel checks are paired with a second image, a token or a mask,
 * so that they do not depend on exact glyph shapes.
 */
#include "CardFixture.h"
#include "card/CardHeaderControls.h"
#include "card/NoticeCardView.h"
#include "ui/PaperPrimaryButton.h"

using namespace nerevo;
using namespace nerevo::test;
namespace T = nerevo::SettingsTheme;

namespace {

// The width is fixed at 302 points times the scale and the height follows from the wrapped text,
// so the view is resized to fittingHeight after construction. Posted layout requests are then
// delivered, or the buttons and labels would still have their old geometry.
std::unique_ptr<NoticeCardView> notice(const QString& message, std::optional<QString> alt,
                                       bool error = false, double scale = 1) {
    auto view = std::make_unique<NoticeCardView>(QStringLiteral("无法读取选区"), message,
                                                 QStringLiteral("打开系统设置"),
                                                 std::round(302 * scale), scale, alt, error);
    view->resize(view->width(), int(std::ceil(view->fittingHeight())));
    view->show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return view;
}

} // namespace

TEST_F(CardTest, NoticeButtons) {
    auto single = notice(QStringLiteral("辅助功能权限还没打开。"), std::nullopt);
    EXPECT_EQ(single->altButton(), nullptr);
    // Counting the child buttons catches a second one that exists but is hidden, which altButton
    // alone would not show.
    EXPECT_EQ(single->findChildren<FirstMouseButton*>().size(), 1);
    EXPECT_EQ(single->width(), 302);

    auto pair = notice(QStringLiteral("跳转失败"), QStringLiteral("好"), false, 1.25);
    ASSERT_NE(pair->altButton(), nullptr);
    EXPECT_EQ(pair->actionButton()->height(), 40);
    // Fonts grow with the scale too: 11.5 × 1.25 is 14.375, compared as a fraction and not rounded
    // to a whole size.
    EXPECT_DOUBLE_EQ(T::fontSize(pair->actionButton()->font()), 11.5 * 1.25);
    EXPECT_LT(pair->actionButton()->x(), pair->altButton()->x()) << "the action button first";
    std::vector<std::string> fired;
    pair->onAction = [&] { fired.push_back("action"); };
    pair->onAltAction = [&] { fired.push_back("alt"); };
    QTest::mouseClick(pair->actionButton(), Qt::LeftButton);
    QTest::mouseClick(pair->altButton(), Qt::LeftButton);
    // The order matters as well as the count: swapped callbacks would give "alt" before "action".
    EXPECT_EQ(fired, (std::vector<std::string>{"action", "alt"}));
}

TEST_F(CardTest, NoticeMessageStopsAtFourLinesWithAnEllipsis) {
    QString longText;
    // Forty copies of six characters make 240, far more than four lines of a 302-point card can
    // hold.
    for (int i = 0; i < 40; ++i) {
        longText += QStringLiteral("权限还没打开");
    }
    auto view = notice(longText, std::nullopt);
    auto* message = view->messageLabel();
    const double line = T::lineHeight(message->font());
    EXPECT_TRUE(message->isTruncated(message->width()));
    // Half a line of slack on either side absorbs rounding and still rules out three or five
    // lines.
    EXPECT_GT(message->height(), 3.5 * line);
    EXPECT_LT(message->height(), 4.5 * line) << "four lines, not more";
    auto shorter = notice(QStringLiteral("权限还没打开"), std::nullopt);
    EXPECT_LT(shorter->fittingHeight(), view->fittingHeight());
    EXPECT_FALSE(shorter->messageLabel()->isTruncated(shorter->messageLabel()->width()));

    // Only the last line shown changes when the cut text ends in "…".
    const QImage cut = render(message);
    // The same label is rendered with and without its ellipsis, so any difference between the two
    // images comes from that setting alone.
    message->setTruncatesTail(false);
    const QImage plain = render(message);
    // Truncated to whole pixels, so the upper strip ends within the third line and never reaches
    // into the fourth.
    const int lastTop = int(3 * line);
    EXPECT_EQ(cut.copy(0, 0, cut.width(), lastTop), plain.copy(0, 0, plain.width(), lastTop));
    EXPECT_NE(cut.copy(0, lastTop, cut.width(), cut.height() - lastTop),
              plain.copy(0, lastTop, plain.width(), plain.height() - lastTop));
}

TEST_F(CardTest, NoticeColoursAndAppearance) {
    auto error = notice(QStringLiteral("截图权限还没打开"), QStringLiteral("好"), true);
    EXPECT_TRUE(sameToken(error->titleLabel()->color(), T::danger()));
    EXPECT_TRUE(sameToken(error->messageLabel()->color(), T::danger()));
    auto plain = notice(QStringLiteral("截图权限还没打开"), std::nullopt, false);
    EXPECT_TRUE(sameToken(plain->titleLabel()->color(), T::textStrong()));
    EXPECT_TRUE(sameToken(plain->messageLabel()->color(), T::textSecondary()));
    EXPECT_TRUE(sameToken(plain->paper()->fill(), T::paper()));
    EXPECT_EQ(plain->paper()->corner(), 16);

    // Halfway across, at x 151, and 8 points down: well away from the rounded corners.
    const QPoint inside(plain->width() / 2, 8);
    EXPECT_EQ(render(plain.get()).pixel(inside), opaque(T::paper()));
    AppAppearance::shared().setApplicationAppearance(Appearance::dark);
    EXPECT_EQ(render(plain.get()).pixel(inside), opaque(T::paper())) << "the dark paper, at once";
    // Guards the two pixel checks above: if the light and dark paper were one colour, a view that
    // ignored the switch would pass as well.
    EXPECT_NE(T::paper().resolved(Appearance::dark), T::paper().resolved(Appearance::light));
}

TEST_F(CardTest, PanelTakesTheKeyboardOnlyWhenAllowed) {
    EscapablePanel panel(false);
    EXPECT_FALSE(panel.acceptsKey());
    EXPECT_FALSE(panel.canBecomeKeyWindow());
    EXPECT_FALSE(panel.canBecomeMainWindow());
    // The native window must exist before the panel is ever shown, because the flag checks below
    // read it directly.
    ASSERT_NE(panel.windowHandle(), nullptr);
    EXPECT_TRUE(panel.windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    panel.setAcceptsKey(true);
    EXPECT_TRUE(panel.canBecomeKeyWindow());
    EXPECT_FALSE(panel.canBecomeMainWindow());
    EXPECT_FALSE(panel.windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    // The widget and its native window hold separate copies of the flags, so both are checked;
    // changing one alone would leave them out of step.
    EXPECT_FALSE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_FALSE(panel.testAttribute(Qt::WA_ShowWithoutActivating));

    int keys = 0;
    panel.onKeyDown = [&](const QKeyEvent& event) {
        ++keys;
        return event.key() == Qt::Key_Escape;
    };
    EXPECT_TRUE(press(&panel, Qt::Key_Escape));
    // The handler turns this key down, but it must still have been asked, which is why the count
    // reaches two.
    press(&panel, Qt::Key_A);
    EXPECT_EQ(keys, 2);
}

// One panel, made without a compositing manager, then told of one starting and stopping: the
// card keeps its frame each time; with one the corners are see-through and the shadow lies in a
// margin, without one the window is cut to the card and every corner pixel it keeps is paper.
TEST_F(CardTest, PanelShapeWithAndWithoutCompositing) {
    auto* card = makeCard(cardHits(2)).release();
    EscapablePanel panel(false);
    const QSize size = card->size();
    panel.setContentView(card);
    panel.setContentFrame(QRect(QPoint(100, 100), size));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground)) << "an alpha channel always";
    // The first round repeats the state the panel was made with, the second turns compositing on,
    // and the third proves that mask and margins come back after it is turned off.
    for (bool compositing : {false, true, false}) {
        panel.setCompositing(compositing);
        EXPECT_EQ(panel.contentFrame(), QRect(QPoint(100, 100), size)) << compositing;
        EXPECT_EQ(card->size(), size);
        // The card fills the window except for the shadow margins, so a wider margin makes the
        // window grow around the card and leaves the card where it was.
        EXPECT_EQ(card->geometry(), panel.rect().marginsRemoved(panel.shadowMargins()));
        EXPECT_EQ(windowIsComposited(panel), compositing);
        const QImage image = render(&panel);
        // One pixel in from the card's bounding box, which is still outside the rounded outline.
        const QPoint corner = card->geometry().topLeft() + QPoint(1, 1);
        if (compositing) {
            EXPECT_GT(panel.shadowMargins().bottom(), 0);
            EXPECT_TRUE(panel.mask().isEmpty()) << "not cut";
            EXPECT_LT(qAlpha(image.pixel(corner)), 255) << "a see-through corner";
            // QRect::bottom is the last row inside the card, so this samples the sixth row below
            // it, where just the shadow can paint.
            EXPECT_GT(
                qAlpha(image.pixel(card->geometry().center().x(), card->geometry().bottom() + 6)),
                0)
                << "the shadow below the card";
        } else {
            EXPECT_EQ(panel.shadowMargins(), QMargins());
            EXPECT_FALSE(panel.mask().contains(corner)) << "cut to the rounded card";
            EXPECT_TRUE(panel.mask().contains(card->geometry().center()));
            // Every pixel the window keeps in its rounded corners is opaque and light.
            const int w = image.width(), h = image.height();
            // Each corner is covered by a square of 16 by 16 pixels, and pixels outside the mask
            // are skipped since they are not part of the window.
            for (const QPoint origin :
                 {QPoint(0, 0), QPoint(w - 16, 0), QPoint(0, h - 16), QPoint(w - 16, h - 16)}) {
                for (int y = origin.y(); y < origin.y() + 16; ++y) {
                    for (int x = origin.x(); x < origin.x() + 16; ++x) {
                        if (panel.mask().contains(QPoint(x, y))) {
                            ASSERT_EQ(qAlpha(image.pixel(x, y)), 255) << x << "," << y;
                            // A dark value here would be a fringe left by blending the paper's
                            // edge with an empty background.
                            ASSERT_GT(qGray(image.pixel(x, y)), 150) << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(CardTest, HeaderIconButtons) {
    CardIconButton pin(UIIcons::pin, 22, 1, QStringLiteral("钉住"));
    EXPECT_EQ(pin.size(), QSize(22, 22));
    EXPECT_EQ(pin.accessibleName(), "钉住");
    EXPECT_DOUBLE_EQ(pin.image().side(), 16);
    EXPECT_TRUE(sameToken(pin.tintColor(), T::textSecondary()));
    EXPECT_EQ(pin.fillColor().resolved().alpha(), 0);
    hover(&pin);
    EXPECT_TRUE(sameToken(pin.fillColor(), T::primarySoft()));
    AppAppearance::shared().setApplicationAppearance(Appearance::dark);
    // The button is 22 wide and its icon 16, so a centred icon starts 3 pixels in; column 1 at
    // half height shows the fill alone.
    EXPECT_EQ(render(&pin).pixel(1, 11), opaque(T::primarySoft()))
        << "the hover fill in the new appearance";
    // Appearance and hover are both put back first, so the fill found below can come from setOn
    // alone.
    AppAppearance::shared().setApplicationAppearance(Appearance::light);
    unhover(&pin);
    pin.setOn(true);
    EXPECT_TRUE(sameToken(pin.fillColor(), T::primarySoft())) << "on: filled without hover";
    EXPECT_TRUE(sameToken(pin.tintColor(), T::primary()));

    // The header text lets clicks through to the row below it.
    PassthroughLabel label(QStringLiteral("识别到 3 个标的"), T::font(11), T::textSecondary());
    EXPECT_TRUE(label.testAttribute(Qt::WA_TransparentForMouseEvents));
}
