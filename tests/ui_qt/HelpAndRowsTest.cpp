// The help button and its tip on a stepped main queue, the dashed leader, and the rows that
// settings and pairing windows are built from.

#include "ControlsFixture.h"
#include "ui/PaperChoiceButton.h"
#include "ui/PaperHelpButton.h"
#include "ui/PaperNumberSlider.h"
#include "ui/PaperRowView.h"
#include "ui/SettingsFontScaler.h"

#include <QFontMetricsF>
#include <chrono>

using namespace nerevo;
using namespace std::chrono_literals;
using nerevo::test::ControlsTest;
namespace T = nerevo::SettingsTheme;

namespace {

using HelpButtonTest = ControlsTest;
using RowTest = ControlsTest;

// A window with a help button at a place, shown so that tips have a window to go to.
struct HelpWindow {
    explicit HelpWindow(QPoint at, QSize size = QSize(400, 300),
                        const QString& tip = QStringLiteral("识别后直接跳转，不再弹出卡片"))
        : button(new PaperHelpButton(tip, &window)) {
        window.resize(size);
        button->setGeometry(QRect(at, button->sizeHint()));
        window.show();
    }
    QWidget window;
    PaperHelpButton* button;
};

TEST_F(HelpButtonTest, TheTipWaitsFortyHundredthsAndLeavesAfterEightSeconds) {
    HelpWindow w(QPoint(100, 100));
    EXPECT_EQ(w.button->sizeHint(), QSize(16, 16));

    // Passing over faster than 0.35 s shows nothing.
    hover(w.button);
    EXPECT_EQ(queue->activeTimers(), 1u);
    queue->advance(340ms);
    unhover(w.button);
    EXPECT_EQ(queue->activeTimers(), 0u);
    queue->advance(1s);
    EXPECT_EQ(w.button->tooltipView(), nullptr);

    // Resting shows it after 0.35 s; a second entry replaces the pending delay.
    hover(w.button);
    queue->advance(200ms);
    hover(w.button);
    EXPECT_EQ(queue->activeTimers(), 1u);
    queue->advance(349ms);
    EXPECT_EQ(w.button->tooltipView(), nullptr);
    queue->advance(1ms);
    ASSERT_NE(w.button->tooltipView(), nullptr);
    EXPECT_EQ(w.button->tooltipView()->parentWidget(), &w.window);
    EXPECT_EQ(queue->activeTimers(), 1u); // the 8 s auto-hide, and only it

    // Gone 8 s later although the pointer stays.
    queue->advance(7999ms);
    EXPECT_NE(w.button->tooltipView(), nullptr);
    queue->advance(1ms);
    EXPECT_EQ(w.button->tooltipView(), nullptr);
    EXPECT_EQ(queue->activeTimers(), 0u);

    // Leaving hides a shown tip at once.
    unhover(w.button);
    hover(w.button);
    queue->advance(350ms);
    ASSERT_NE(w.button->tooltipView(), nullptr);
    unhover(w.button);
    EXPECT_EQ(w.button->tooltipView(), nullptr);
    EXPECT_EQ(queue->activeTimers(), 0u);
}

TEST_F(HelpButtonTest, AnotherSchedulerGetsExactlyTheTwoDelays) {
    HelpWindow w(QPoint(100, 100));
    auto own = std::make_shared<platform::fake::ManualMainQueue>();
    w.button->setTimerScheduler(own);
    hover(w.button);
    EXPECT_EQ(own->activeTimers(), 1u);
    EXPECT_EQ(queue->activeTimers(), 0u);
    own->advance(350ms);
    EXPECT_NE(w.button->tooltipView(), nullptr);
    EXPECT_EQ(own->activeTimers(), 1u);
    EXPECT_EQ(own->elapsed(), 350ms);
}

TEST_F(HelpButtonTest, TheTipSitsAboveTheButtonInsideTheWindow) {
    {
        HelpWindow w(QPoint(100, 100));
        w.button->showTooltip();
        const QRect tip = w.button->tooltipView()->bubbleGeometry();
        EXPECT_EQ(tip.bottom() + 1, 100 - 6);
        EXPECT_NEAR(tip.center().x(), 108, 1);
        // A few words: one line as wide as the text plus 16 and 1.
        const QFontMetricsF metrics(T::font(13));
        EXPECT_EQ(tip.width(), int(std::ceil(metrics.horizontalAdvance(w.button->tipText()))) + 17);
        EXPECT_LT(tip.height(), 2 * metrics.height() + 16);
    }
    {
        HelpWindow top(QPoint(100, 2));
        top.button->showTooltip();
        EXPECT_EQ(top.button->tooltipView()->bubbleGeometry().top(), 2 + 16 + 6); // below
    }
    {
        HelpWindow right(QPoint(390, 100));
        right.button->showTooltip();
        EXPECT_EQ(right.button->tooltipView()->bubbleGeometry().right() + 1, 400 - 8);
    }
    {
        HelpWindow small(QPoint(4, 4), QSize(60, 30));
        small.button->showTooltip();
        const QRect tip = small.button->tooltipView()->bubbleGeometry();
        EXPECT_EQ(tip.left(), 8);
        EXPECT_EQ(tip.bottom() + 1, 30 - 8); // 8 from the left and the bottom
    }
    {
        // A long text wraps at 320 x scale.
        T::setUiScale(1.25);
        HelpWindow wide(QPoint(300, 300), QSize(800, 600), QString(60, QChar(0x8BC6)));
        wide.button->showTooltip();
        const PaperTooltipView* tip = wide.button->tooltipView();
        EXPECT_LE(tip->bubbleSize().width(), 320 * 1.25 + 1 + 20);
        EXPECT_GT(tip->bubbleSize().height(), 3 * QFontMetricsF(tip->textFont()).height());
        EXPECT_EQ(T::fontSize(tip->textFont()), 16.5); // 13 x 1.25 to the half point
    }
}

TEST_F(HelpButtonTest, ClicksGoThroughTheTipAndItGoesWithItsWindowOrRow) {
    HelpWindow w(QPoint(100, 100));
    auto* below = new PaperToggleButton(11.5, &w.window);
    below->setGeometry(90, 60, 60, 30);
    below->show();
    w.button->showTooltip();
    PaperTooltipView* tip = w.button->tooltipView();
    ASSERT_TRUE(tip->bubbleGeometry().intersects(below->geometry()));
    const QPoint overlap = tip->bubbleGeometry().intersected(below->geometry()).center();
    EXPECT_EQ(w.window.childAt(overlap), below);

    QPointer<PaperTooltipView> shown = tip;
    w.window.close();
    EXPECT_EQ(w.button->tooltipView(), nullptr);
    EXPECT_TRUE(shown->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());

    w.window.show();
    w.button->showTooltip();
    shown = w.button->tooltipView();
    delete w.button; // the row goes away
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());

    // A delay that fires after its button went does nothing.
    auto* late = new PaperHelpButton(QStringLiteral("说明"), &w.window);
    hover(late);
    delete late;
    queue->advance(1s);
    EXPECT_TRUE(w.window.findChildren<PaperTooltipView*>().isEmpty());
}

TEST_F(HelpButtonTest, TheLeaderIsOneDevicePixelOfDots) {
    PaperDashedLeader leader;
    leader.resize(20, 4);
    for (double ratio : {1.0, 2.0}) {
        const QImage image = render(&leader, ratio);
        const QRect ink = inkBounds(image);
        EXPECT_EQ(ink.height(), 1) << ratio;
        EXPECT_EQ(ink.top(), int(2 * ratio)) << ratio; // the pixel row through the middle
        // 1 pt on, 1 pt off from the left edge.
        const int row = ink.top();
        const int pt = int(ratio);
        EXPECT_GT(qAlpha(image.pixel(0, row)), 200) << ratio;
        EXPECT_EQ(qAlpha(image.pixel(pt, row)), 0) << ratio;
        EXPECT_GT(qAlpha(image.pixel(2 * pt, row)), 200) << ratio;
        EXPECT_EQ(QColor::fromRgba(image.pixel(0, row)).rgb(), T::paperLineSoft().resolved().rgb());
    }
}

TEST_F(RowTest, TogglesGoLastInAColumnAtTheEdge) {
    auto* toggle = new PaperToggleButton();
    auto* choice = new PaperChoiceGroup({QStringLiteral("卡片"), QStringLiteral("跳转")});
    PaperRowView row(QStringLiteral("识别后"), QStringLiteral("选中文字后做什么"),
                     {toggle, choice});
    row.resize(420, int(row.rowHeight()));
    row.show();
    EXPECT_EQ(row.otherControls(), (std::vector<QWidget*>{choice}));
    EXPECT_EQ(row.toggles(), (std::vector<QWidget*>{toggle}));
    EXPECT_TRUE(toggle->alignsTextToTrailing());
    // Its focus ring's room (4) lies beyond the edge, so that its text ends there.
    EXPECT_EQ(toggle->geometry(), QRect(420 - 34 + 4, (row.height() - 24) / 2, 34, 24));
    EXPECT_EQ(choice->geometry().right() + 1, 420 - 34); // a group has no text inset
    EXPECT_EQ(row.leader()->geometry().right() + 1, choice->x() - 4);
    EXPECT_EQ(row.helpButton()->x(), row.titleLabel()->geometry().right() + 1 + 4);
    EXPECT_EQ(row.leader()->x(), row.helpButton()->geometry().right() + 1 + 8);
    // The toggle's text ends at the row's edge.
    const QImage image = render(&row);
    const QRect ink = inkBounds(image.copy(toggle->geometry().translated(-4, 0)));
    EXPECT_GE(ink.right(), 34 - 3);

    // Spoken name: title, "，", help; every text control of the row speaks it.
    EXPECT_EQ(row.spokenName(), QStringLiteral("识别后，选中文字后做什么"));
    EXPECT_EQ(row.accessibleName(), row.spokenName());
    EXPECT_EQ(accessible(toggle)->text(QAccessible::Name), row.spokenName());
}

TEST_F(RowTest, HeightsNamesAndALongTitle) {
    const double line = T::lineHeight(T::font(T::scaled(13)));
    PaperRowView standard(QStringLiteral("标题"), std::nullopt, {});
    EXPECT_EQ(standard.rowHeight(), SettingsLayoutMetrics::rowHeight(line, 1));
    EXPECT_EQ(standard.helpButton(), nullptr);
    EXPECT_EQ(standard.spokenName(), QStringLiteral("标题"));
    standard.resize(300, standard.sizeHint().height());
    standard.show();
    EXPECT_EQ(standard.leader()->geometry().right() + 1, 300 - 4);

    auto* slider = new PaperNumberSlider(0, 10, 1, 0);
    PaperRowView explicitHeight(QStringLiteral("自动消失"), std::nullopt, {slider}, 40, false);
    EXPECT_EQ(explicitHeight.sizeHint().height(), 40);
    EXPECT_EQ(slider->accessibleName(), QStringLiteral("自动消失"));

    // A title wider than the room is cut; the controls keep their width.
    auto* link = new PaperLinkButton(QStringLiteral("清除"));
    PaperRowView cramped(QString(40, QChar(0x957F)), std::nullopt, {link});
    cramped.resize(200, int(cramped.rowHeight()));
    cramped.show();
    EXPECT_EQ(link->width(), link->sizeHint().width());
    EXPECT_EQ(link->geometry().right() + 1,
              200 + 2 + 4); // the link's inset and focus gap let its text end at the edge
    EXPECT_LT(cramped.titleLabel()->width(), cramped.titleLabel()->sizeHint().width());
    EXPECT_LE(cramped.titleLabel()->geometry().right(), link->x());
    EXPECT_EQ(cramped.leader()->width(), 0);
}

TEST_F(RowTest, AControlThatGoesAwayLeavesTheRowsLayout) {
    auto* link = new PaperLinkButton(QStringLiteral("打开"));
    auto* moved = new PaperLinkButton(QStringLiteral("移走"));
    auto* toggle = new PaperToggleButton();
    PaperRowView row(QStringLiteral("标题"), std::nullopt, {link, moved, toggle});
    row.resize(300, int(row.rowHeight()));
    row.show();

    delete link;
    QWidget elsewhere;
    moved->setParent(&elsewhere);
    EXPECT_TRUE(row.otherControls().empty());
    EXPECT_EQ(row.toggles(), (std::vector<QWidget*>{toggle}));
    // Laid out as a row with only its toggle; the moved control is left where it now lives.
    const QRect placed = moved->geometry();
    row.resize(320, row.height());
    EXPECT_EQ(toggle->geometry().right() + 1, 320 + 4); // its focus ring's room beyond
    EXPECT_EQ(row.leader()->geometry().right() + 1, toggle->x() - 4 - 4);
    EXPECT_EQ(moved->geometry(), placed);

    auto* content = new PaperLinkButton(QStringLiteral("取消配对"));
    CenteredActionRow centred(content);
    centred.resize(200, 40);
    delete content;
    EXPECT_EQ(centred.content(), nullptr);
    EXPECT_EQ(centred.sizeHint(), QSize(0, 0));
    centred.resize(240, 40);
}

TEST_F(RowTest, NoteAndCentredRows) {
    PaperNoteRow note(QStringLiteral("已授权"));
    EXPECT_EQ(note.sizeHint().height(),
              int(SettingsLayoutMetrics::noteRowHeight(T::lineHeight(T::font(10)), 1)));
    note.setText(QStringLiteral("需要辅助功能权限"));
    EXPECT_EQ(note.text(), QStringLiteral("需要辅助功能权限"));
    EXPECT_EQ(T::fontSize(note.label()->font()), 10);

    // Scaled after it was made, the note's text keeps its whole width.
    note.resize(400, note.sizeHint().height());
    note.show();
    SettingsFontScaler scaler;
    scaler.apply(&note, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(note.label()->width(), note.label()->sizeHint().width());

    auto* content = new PaperLinkButton(QStringLiteral("重新配对并同步两台电脑"));
    const QSize fitting = content->sizeHint();
    ASSERT_GT(fitting.width(), 100);
    CenteredActionRow row(content);
    EXPECT_EQ(row.sizeHint(), QSize(0, 24));
    row.resize(100, 40);
    row.show();
    EXPECT_EQ(content->geometry(), QRect(0, 8, 100, 24)); // shrunk to the row, at x 0
    row.resize(300, 40);
    EXPECT_EQ(content->geometry(),
              QRect(int(roundHalfAway((300 - fitting.width()) / 2.0)), 8, fitting.width(), 24));
}

} // namespace
