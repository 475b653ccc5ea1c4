// The number slider and the scale dots, driven by scripted pointer, key and focus events.

#include "ControlsFixture.h"
#include "ui/PaperNumberSlider.h"
#include "ui/PaperScaleDotsView.h"

#include <QFontMetricsF>
#include <vector>

using namespace nerevo;
using nerevo::test::ControlsTest;
namespace T = nerevo::SettingsTheme;

namespace {

using SliderTest = ControlsTest;
using ScaleDotsTest = ControlsTest;

struct Calls {
    std::vector<double> previews;
    std::vector<double> commits;
};

void record(PaperNumberSlider& slider, Calls& calls) {
    slider.onPreview = [&calls](double v) { calls.previews.push_back(v); };
    slider.onValueChanged = [&calls](double v) { calls.commits.push_back(v); };
}

// The point of a 120-wide slider's track at a fraction of it.
QPoint along(double fraction) {
    return QPoint(int(std::round(5.5 + fraction * 109)), 12);
}

TEST_F(SliderTest, ADragPreviewsEveryMoveAndCommitsOnceWhenItMoved) {
    PaperNumberSlider slider(0, 1, 0.05, 2);
    slider.resize(120, 24);
    Calls calls;
    record(slider, calls);

    QTest::mousePress(&slider, Qt::LeftButton, {}, along(0.333));
    EXPECT_TRUE(slider.isPressed());
    EXPECT_DOUBLE_EQ(slider.value(), 0.35); // the knob jumps to the pointer, on the step grid
    EXPECT_EQ(slider.valueText(), QStringLiteral("0.35"));
    QTest::mouseMove(&slider, along(0.6));
    QTest::mouseMove(&slider, along(0.61)); // the same step: no call
    QTest::mouseMove(&slider, along(0.9));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, along(0.9));
    EXPECT_EQ(calls.previews, (std::vector<double>{0.35, 0.6, 0.9}));
    EXPECT_EQ(calls.commits, (std::vector<double>{0.9}));
    EXPECT_FALSE(slider.isPressed());

    // A drag that ends where it started commits nothing.
    QTest::mousePress(&slider, Qt::LeftButton, {}, along(0.2));
    QTest::mouseMove(&slider, along(0.9));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, along(0.9));
    EXPECT_EQ(calls.commits.size(), 1u);

    // Disabled in mid-drag: the release commits nothing.
    QTest::mousePress(&slider, Qt::LeftButton, {}, along(0.1));
    slider.setEnabled(false);
    EXPECT_FALSE(slider.isPressed());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, along(0.1));
    EXPECT_EQ(calls.commits.size(), 1u);
}

TEST_F(SliderTest, ASliderNarrowerThanItsKnobPressesButNeverMoves) {
    PaperNumberSlider slider(0, 10, 1, 0, 4, 1);
    slider.resize(8, 24);
    Calls calls;
    record(slider, calls);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(7, 12));
    EXPECT_TRUE(slider.isPressed());
    QTest::mouseMove(&slider, QPoint(0, 12));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(0, 12));
    EXPECT_EQ(slider.value(), 4);
    EXPECT_TRUE(calls.previews.empty() && calls.commits.empty());
}

TEST_F(SliderTest, KeysCommitAtOnceAndTheValueAlreadyThereCallsNothing) {
    PaperNumberSlider slider(0, 5, 0.5, 1, 1);
    Calls calls;
    std::vector<char> order;
    slider.onPreview = [&](double v) {
        calls.previews.push_back(v);
        order.push_back('p');
    };
    slider.onValueChanged = [&](double v) {
        calls.commits.push_back(v);
        order.push_back('c');
    };
    EXPECT_TRUE(press(&slider, Qt::Key_PageUp));
    EXPECT_EQ(slider.value(), 3.5);
    EXPECT_EQ(order, (std::vector<char>{'p', 'c'}));
    press(&slider, Qt::Key_PageUp); // clamped to the maximum
    press(&slider, Qt::Key_Home);
    press(&slider, Qt::Key_Right);
    press(&slider, Qt::Key_Up);
    press(&slider, Qt::Key_Down);
    press(&slider, Qt::Key_End);
    EXPECT_EQ(calls.commits, (std::vector<double>{3.5, 5, 0, 0.5, 1, 0.5, 5}));
    EXPECT_EQ(calls.previews, calls.commits);
    press(&slider, Qt::Key_End); // already there
    slider.setValue(5, true);
    EXPECT_EQ(calls.commits.size(), 7u);
    EXPECT_FALSE(press(&slider, Qt::Key_A)); // passed on

    // From code without commit only the preview runs.
    slider.setValue(2, false);
    EXPECT_EQ(calls.previews.back(), 2);
    EXPECT_EQ(calls.commits.size(), 7u);
}

TEST_F(SliderTest, ADisabledSliderIsRecolouredNotFadedAndKeepsItsCursor) {
    PaperNumberSlider slider(0, 10, 1, 0, 5);
    slider.resize(120, 24);
    slider.setEnabled(false);
    EXPECT_EQ(slider.cursor().shape(), Qt::SizeHorCursor);
    EXPECT_FALSE(slider.accessibilityPerformIncrement());
    EXPECT_EQ(slider.value(), 5);
    const QImage image = render(&slider);
    EXPECT_EQ(image.pixel(60, 12), opaque(T::textMuted()));    // the knob, at full opacity
    EXPECT_EQ(image.pixel(30, 12), opaque(T::textMuted()));    // the filled part
    EXPECT_EQ(image.pixel(100, 12), opaque(T::fieldBorder())); // the track
    // The halo in the paper colour cuts the track 2 pt around the knob.
    EXPECT_EQ(image.pixel(60 + 6, 12), opaque(T::paper()));

    slider.setEnabled(true);
    hover(&slider);
    EXPECT_EQ(render(&slider).pixel(60, 12), opaque(T::primaryHover()));
    unhover(&slider);
    EXPECT_EQ(render(&slider).pixel(60, 12), opaque(T::paperAccent()));
}

TEST_F(SliderTest, ScaleAndReadoutWidths) {
    PaperNumberSlider slider(0, 20, 1, 0, 7, 2);
    EXPECT_EQ(slider.sizeHint(), QSize(240, 48));
    slider.setScale(0.3);
    EXPECT_EQ(slider.scale(), 0.5);
    EXPECT_EQ(slider.sizeHint(), QSize(60, 12));
    EXPECT_EQ(PaperNumberSlider(0, 1, 0, 0, 0, 0.1).scale(), 0.5);

    slider.textForValue = [](double v) {
        return v == 0 ? QStringLiteral("关闭不自动消失")
                      : QString::number(v) + QStringLiteral(" 秒");
    };
    const QFont font = T::font(11);
    const QFontMetricsF metrics(font);
    const double value = metrics.horizontalAdvance(QStringLiteral("7 秒"));
    const double maximum = metrics.horizontalAdvance(QStringLiteral("20 秒"));
    EXPECT_EQ(slider.maxValueTextWidth(font),
              metrics.horizontalAdvance(QStringLiteral("关闭不自动消失")));
    const double minimum[] = {0};
    EXPECT_EQ(slider.maxValueTextWidth(font, minimum), std::max(value, maximum));
    const double all[] = {0, 7, 20};
    EXPECT_EQ(slider.maxValueTextWidth(font, all),
              metrics.horizontalAdvance(QStringLiteral("10 秒")));
}

TEST_F(SliderTest, AClickFocusesWithoutARingAndTabWithOne) {
    QWidget window;
    auto* slider = new PaperNumberSlider(0, 10, 1, 0, 5, 1, &window);
    auto* other = new PaperNumberSlider(0, 10, 1, 0, 5, 1, &window);
    slider->setGeometry(0, 0, 120, 24);
    other->setGeometry(0, 40, 120, 24);
    activate(&window);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(60, 12));
    ASSERT_TRUE(slider->hasFocus());
    EXPECT_FALSE(slider->showsKeyboardFocus());
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(other->hasFocus());
    EXPECT_TRUE(other->showsKeyboardFocus());
    EXPECT_EQ(render(other).pixel(60, 1), opaque(T::primary()));
}

TEST_F(SliderTest, AccessibilitySeesTheRangeAndSteps) {
    PaperNumberSlider slider(5, 20, 1, 0, 10);
    slider.setAccessibleName(QStringLiteral("历史条数"));
    Calls calls;
    record(slider, calls);
    QAccessibleInterface* access = accessible(&slider);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Slider);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("历史条数"));
    EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("10"));
    QAccessibleValueInterface* value = access->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toDouble(), 5);
    EXPECT_EQ(value->maximumValue().toDouble(), 20);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 1);
    access->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(value->currentValue().toDouble(), 11);
    access->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    value->setCurrentValue(30);
    EXPECT_EQ(calls.commits, (std::vector<double>{11, 10, 20}));
}

TEST_F(ScaleDotsTest, KeysPickStepsAndActivationKeysAreSwallowed) {
    PaperScaleDotsView dots;
    std::vector<int> picked;
    dots.onSelect = [&](int index) { picked.push_back(index); };
    EXPECT_TRUE(press(&dots, Qt::Key_Left)); // already the first
    EXPECT_TRUE(press(&dots, Qt::Key_Home));
    EXPECT_TRUE(picked.empty());
    press(&dots, Qt::Key_End);
    EXPECT_EQ(picked, (std::vector<int>{5}));
    EXPECT_EQ(dots.selectedIndex(), 5);
    press(&dots, Qt::Key_Right); // already the last
    press(&dots, Qt::Key_Left);
    EXPECT_EQ(picked, (std::vector<int>{5, 4}));
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Space, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        EXPECT_TRUE(press(&dots, key, modifiers));
    }
    EXPECT_EQ(picked.size(), 2u);
    EXPECT_FALSE(press(&dots, Qt::Key_Up)); // passed on
}

TEST_F(ScaleDotsTest, AClickAsksTheOwnerAndHoverMarksTheDot) {
    PaperScaleDotsView dots;
    EXPECT_EQ(dots.sizeHint(), QSize(76, 24));
    dots.resize(76, 24);
    std::vector<int> picked;
    dots.onSelect = [&](int index) { picked.push_back(index); };
    clickAt(&dots, QPoint(26, 12)); // halfway between the second and third: the left one
    clickAt(&dots, QPoint(8, 12));  // the selected one, asked again
    clickAt(&dots, QPoint(75, 12)); // 7 beside the last centre: nothing
    EXPECT_EQ(picked, (std::vector<int>{1, 0}));
    EXPECT_EQ(dots.selectedIndex(), 0); // the owner selects
    EXPECT_EQ(dots.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(dots.cursor().shape(), Qt::PointingHandCursor);

    moveTo(&dots, QPoint(44, 12));
    EXPECT_EQ(dots.hoveredIndex(), 3u);
    const QImage hovered = render(&dots);
    EXPECT_EQ(hovered.pixel(44 + 6, 12), opaque(T::hoverFill())); // the halo around dot 3
    unhover(&dots);
    EXPECT_EQ(dots.hoveredIndex(), std::nullopt);
}

TEST_F(ScaleDotsTest, AnIndexOutOfRangeFillsNoDot) {
    PaperScaleDotsView dots;
    dots.resize(76, 24);
    EXPECT_GT(countPixels(render(&dots), opaque(T::paperAccent())), 0);
    dots.setSelectedIndex(9);
    EXPECT_EQ(countPixels(render(&dots), opaque(T::paperAccent())), 0);
    EXPECT_EQ(accessible(&dots)->text(QAccessible::Value),
              QStringLiteral("200%（第 6 档，共 6 档）"));
}

TEST_F(ScaleDotsTest, LeavingWithTheKeyboardCommitsUnlessTheFocusReturns) {
    QWidget window;
    auto* dots = new PaperScaleDotsView(&window);
    auto* next = new PaperNumberSlider(0, 1, 0, 0, 0, 1, &window);
    dots->setGeometry(0, 0, 76, 24);
    next->setGeometry(0, 40, 120, 24);
    int commits = 0;
    dots->onCommit = [&] { ++commits; };
    activate(&window);

    dots->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(render(dots).pixel(38, 1), opaque(T::primary())); // the ring
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(next->hasFocus());
    EXPECT_EQ(commits, 0); // on the next main-queue turn
    queue->runPending();
    EXPECT_EQ(commits, 1);
    EXPECT_NE(render(dots).pixel(38, 1), opaque(T::primary()));

    // Focus that comes back before the check suppresses the commit.
    dots->setFocus(Qt::TabFocusReason);
    next->setFocus(Qt::TabFocusReason);
    dots->setFocus(Qt::BacktabFocusReason);
    queue->runPending();
    EXPECT_EQ(commits, 1);

    // A row that goes away before the check commits nothing.
    next->setFocus(Qt::TabFocusReason);
    delete dots;
    queue->runPending();
    EXPECT_EQ(commits, 1);
}

TEST_F(ScaleDotsTest, AccessibilityIsARadioGroupOfSixDots) {
    PaperScaleDotsView dots;
    dots.resize(76, 24);
    dots.setSelectedIndex(2);
    std::vector<int> picked;
    dots.onSelect = [&](int index) { picked.push_back(index); };
    QAccessibleInterface* group = accessible(&dots);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("界面字号"));
    EXPECT_EQ(group->text(QAccessible::Help), QStringLiteral("左右方向键调整"));
    EXPECT_EQ(group->text(QAccessible::Value), QStringLiteral("125%（第 3 档，共 6 档）"));
    ASSERT_EQ(group->childCount(), 6);
    const QString labels[] = {"100%", "110%", "125%", "150%", "175%", "200%"};
    for (int i = 0; i < 6; ++i) {
        QAccessibleInterface* dot = group->child(i);
        EXPECT_EQ(dot->role(), QAccessible::RadioButton);
        EXPECT_EQ(dot->text(QAccessible::Name), labels[i]);
        EXPECT_EQ(dot->state().checked, i == 2);
        EXPECT_EQ(dot->rect(), QRect(0, 0, 76, 24)); // the row's frame, unshown
        EXPECT_EQ(dot->parent(), group);
        EXPECT_EQ(group->indexOfChild(dot), i);
    }
    dots.show();
    EXPECT_EQ(group->child(3)->rect(), group->rect()); // every dot has the row's frame
    group->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picked, (std::vector<int>{4}));
    EXPECT_TRUE(group->child(4)->state().checked);
    group->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picked.size(), 1u); // already the selected step
}

} // namespace
