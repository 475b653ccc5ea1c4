// The clickable text controls: toggles, links, choice and option buttons, flow views and choice
// groups, driven by scripted pointer, key and focus events.

#include "ControlsFixture.h"
#include "ui/PaperChoiceButton.h"
#include "ui/PaperNumberSlider.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperTextControl.h"

#include <QPainter>
#include <QSignalSpy>
#include <string>
#include <vector>

using namespace nerevo;
using nerevo::test::ControlsTest;
namespace T = nerevo::SettingsTheme;

namespace {

using TextControlTest = ControlsTest;

// Compares the two values of the pair, so it also holds for a copy of a token. Where the tests
// take addresses with & instead, the control has to hand out the very token object.
bool isToken(const DynamicColor& color, const DynamicColor& token) {
    return color.pair().light == token.pair().light && color.pair().dark == token.pair().dark;
}

// The hit height is 24 times the current font size over the first size, with 24 as its floor. The
// height of the size hint is that value rounded up.
TEST_F(TextControlTest, NaturalSizeFollowsTheFontAndKeepsTheFirstSize) {
    PaperToggleButton toggle; // "关" at 11.5 pt
    EXPECT_EQ(toggle.hitHeight(), 24);
    EXPECT_EQ(toggle.sizeHint(), QSize(24, 24)); // its hit height, not the glyph plus 2
    EXPECT_EQ(toggle.baseFontPointSize(), 11.5);

    struct Case {
        double size, hit;
    };
    // With 11.5 as the base, 13 gives about 27.13 and a hint of 28, and 20 gives about 41.74 and a
    // hint of 42. Size 9 would give 18.8, so the floor of 24 holds.
    for (const Case c : {Case{13, 24 * 13 / 11.5}, Case{9, 24}, Case{20, 24 * 20 / 11.5}}) {
        toggle.setFont(T::font(c.size));
        EXPECT_NEAR(toggle.hitHeight(), c.hit, 1e-9) << c.size;
        EXPECT_EQ(toggle.sizeHint().height(), int(std::ceil(c.hit))) << c.size;
    }
    // 17.25 is 1.5 times 11.5. The base has to stay at the first size: one that followed each new
    // font would make the ratio 1 and pin the height to 24.
    toggle.setFont(T::font(17.25));
    EXPECT_EQ(toggle.baseFontPointSize(), 11.5);

    // A link is as wide as its text plus 2, and the room for its focus ring on both sides.
    PaperLinkButton link(QStringLiteral("导出诊断信息"));
    // Measured with the same font the link uses, so the expected width is the rounded-up text plus
    // 10: 2 of slack and 4 on each side for the ring.
    const double text = QFontMetricsF(T::font(11.5)).horizontalAdvance(link.text());
    EXPECT_EQ(link.sizeHint().width(), int(std::ceil(text)) + 2 + 2 * 4);

    // Without a font of its own a control measures with the 11.5 pt interface font.
    PaperTextControl plain;
    plain.setText(QStringLiteral("说明"));
    EXPECT_FALSE(plain.hasOwnFont());
    // The base size is empty until a font is set, so callers must handle nullopt. textFont() still
    // returns a usable font, which is the one to measure with.
    EXPECT_EQ(plain.baseFontPointSize(), std::nullopt);
    EXPECT_EQ(T::fontSize(plain.textFont()), 11.5);
}

// Fixes the order of one click: the state flips, then onTap runs, then triggered is emitted. Each
// handler records the state it sees, so a flip that came later would show up as "tap:off" on the
// first click.
TEST_F(TextControlTest, AClickFlipsTheToggleBeforeItsHandlersRun) {
    PaperToggleButton toggle;
    std::vector<std::string> calls;
    toggle.onTap = [&] { calls.push_back(toggle.isOn() ? "tap:on" : "tap:off"); };
    QObject::connect(&toggle, &PaperTextControl::triggered,
                     [&] { calls.push_back(toggle.isOn() ? "action:on" : "action:off"); });
    toggle.resize(toggle.sizeHint());

    QTest::mousePress(&toggle, Qt::LeftButton, {}, QPoint(5, 5));
    // The action ran on mouse-down, once.
    EXPECT_EQ(calls, (std::vector<std::string>{"tap:on", "action:on"}));
    EXPECT_TRUE(toggle.isPressed());
    EXPECT_EQ(toggle.text(), QStringLiteral("开"));
    EXPECT_TRUE(isToken(toggle.textColor(), T::paperAccent()));
    // Compared by address: the underline of a toggle that is on points at the accent token itself,
    // not at a colour worked out from it.
    EXPECT_EQ(toggle.underlineColor(), &T::paperAccent());
    QTest::mouseRelease(&toggle, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(toggle.isPressed());
    // Still the two calls from the press: the release ends the pressed look and runs no handler.
    EXPECT_EQ(calls.size(), 2u);

    clickAt(&toggle, QPoint(5, 5));
    EXPECT_EQ(calls.back(), "action:off");
    EXPECT_EQ(toggle.text(), QStringLiteral("关"));
    EXPECT_TRUE(isToken(toggle.textColor(), T::textMuted()));

    // From code: shown, but no handler runs.
    toggle.setIsOn(true);
    EXPECT_EQ(toggle.text(), QStringLiteral("开"));
    // Two clicks with two handlers each make four. setIsOn() added none, so an owner can load a
    // stored value without its own handler answering.
    EXPECT_EQ(calls.size(), 4u);
}

// A link acts on the press, so dragging off it before the release can't take the action back. The
// pressed look still lasts until the button comes up, wherever that happens.
TEST_F(TextControlTest, ALinkActsOnMouseDownEvenWhenReleasedOutside) {
    PaperLinkButton link(QStringLiteral("打开"));
    link.resize(link.sizeHint());
    int taps = 0;
    link.onTap = [&] { ++taps; };
    QSignalSpy actions(&link, &PaperTextControl::triggered);

    QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(actions.count(), 1);
    // (200, 80) lies outside the link. The move must neither clear the pressed state nor run the
    // action again.
    QTest::mouseMove(&link, QPoint(200, 80));
    EXPECT_TRUE(link.isPressed());
    EXPECT_EQ(&link.inkColor(), &T::primaryPressed()); // until released
    QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(200, 80));
    EXPECT_FALSE(link.isPressed());
    EXPECT_EQ(taps, 1);
    // A link shares the press path with the toggle but has no state to flip, so its text stays as
    // it was.
    EXPECT_EQ(link.text(), QStringLiteral("打开"));

    // Other buttons do nothing.
    QTest::mousePress(&link, Qt::RightButton, {}, QPoint(3, 3));
    EXPECT_EQ(taps, 1);
}

// Follows the ink through its states in order of rank: pressed wins over hovered, and disabled
// wins over both. The cursor changes along with the enabled state.
TEST_F(TextControlTest, InkFollowsHoverPressAndDisabling) {
    PaperToggleButton toggle;
    toggle.resize(toggle.sizeHint());
    EXPECT_EQ(toggle.cursor().shape(), Qt::PointingHandCursor);
    hover(&toggle);
    EXPECT_TRUE(toggle.isHovering());
    EXPECT_EQ(&toggle.inkColor(), &T::primaryHover());
    QTest::mousePress(&toggle, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(&toggle.inkColor(), &T::primaryPressed());

    // Disabling a hovered and pressed control clears both at once.
    toggle.setEnabled(false);
    // No leave or release event has arrived here, so the control must drop both flags itself when
    // it is disabled. Otherwise it would come back hovered or pressed once enabled.
    EXPECT_FALSE(toggle.isHovering());
    EXPECT_FALSE(toggle.isPressed());
    EXPECT_EQ(&toggle.inkColor(), &T::textMuted());
    EXPECT_EQ(toggle.cursor().shape(), Qt::ArrowCursor);
    hover(&toggle);
    EXPECT_FALSE(toggle.isHovering());
    unhover(&toggle);

    // It ignores clicks, keys and accessibility, but code still sets its state.
    const bool before = toggle.isOn();
    clickAt(&toggle, QPoint(3, 3));
    press(&toggle, Qt::Key_Return);
    EXPECT_FALSE(toggle.accessibilityPerformPress());
    // The accessibility action is a separate way in from accessibilityPerformPress(), so both have
    // to check that the control is enabled.
    accessible(&toggle)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(toggle.isOn(), before);
    toggle.setIsOn(!before);
    // The mouse press further up had already turned the toggle on, so before is true, the new
    // state is off and the text reads "关".
    EXPECT_EQ(toggle.text(), before ? QStringLiteral("关") : QStringLiteral("开"));

    toggle.setEnabled(true);
    EXPECT_EQ(toggle.cursor().shape(), Qt::PointingHandCursor);
}

// A key has no release step here: the press acts at once and queues the end of the pressed look.
// The link therefore looks pressed until the queue has run once.
TEST_F(TextControlTest, KeysPressForOneMainQueueTurnAndRepeat) {
    PaperLinkButton link(QStringLiteral("立即检查"));
    int taps = 0;
    link.onTap = [&] { ++taps; };
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Space, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        const int before = taps;
        // press() returning true means the control took the key. The keypad's Enter arrives with a
        // modifier set, which must not stop it from counting as a press.
        EXPECT_TRUE(press(&link, key, modifiers));
        EXPECT_EQ(taps, before + 1);
        EXPECT_TRUE(link.isPressed());
        // Exactly one job is waiting, the one that clears the pressed look. Running it must not
        // act again, which the next round would notice in its count.
        EXPECT_EQ(queue->runPending(), 1);
        EXPECT_FALSE(link.isPressed());
    }
    // Holding the key acts with every repeat.
    press(&link, Qt::Key_Space);
    press(&link, Qt::Key_Space, {}, true);
    press(&link, Qt::Key_Space, {}, true);
    // Three keys in the loop and three presses of Space here, two of them auto-repeats, make six.
    EXPECT_EQ(taps, 6);
    queue->runPending();
    EXPECT_FALSE(link.isPressed());

    // Other keys go on to the parent; the release of a gone control does nothing.
    EXPECT_FALSE(press(&link, Qt::Key_Escape));
    EXPECT_FALSE(press(&link, Qt::Key_A));
    auto* doomed = new PaperLinkButton(QStringLiteral("删除"));
    press(doomed, Qt::Key_Space);
    delete doomed;
    // The queued job outlives the button and still runs, so it must find out that its control is
    // gone before it touches it.
    EXPECT_EQ(queue->runPending(), 1);
}

// The ring depends on how focus arrived, not just on having it: a click gives focus without a
// ring, while Tab gives both.
TEST_F(TextControlTest, OnlyKeyboardFocusShowsTheRing) {
    QWidget window;
    auto* first = new PaperLinkButton(QStringLiteral("第一"), 11.5, &window);
    auto* second = new PaperToggleButton(11.5, &window);
    first->setGeometry(10, 10, 60, 24);
    second->setGeometry(90, 10, 24, 24);
    // Qt gives keyboard focus to widgets of the active window, so the window has to be active
    // before any of the focus checks can hold.
    activate(&window);

    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(second->hasFocus());
    EXPECT_FALSE(second->showsKeyboardFocus()); // no ring after a click

    first->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(first->showsKeyboardFocus());
    // Sent to the window, so that Qt's own focus chain moves on from first to second, the order in
    // which they were created.
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_FALSE(first->showsKeyboardFocus()); // gone when focus moves on
    EXPECT_TRUE(second->showsKeyboardFocus());

    // The ring: 2 pt of primary around the bounds inset by 1.
    const QImage image = render(second);
    // Inset by 1, a stroke 2 wide covers the outermost two pixels of each side. (12, 1) is on the
    // top side and (1, 12) on the left one, while the rounding leaves the corner at (0, 0) clear.
    EXPECT_EQ(image.pixel(12, 1), opaque(T::primary()));
    EXPECT_EQ(image.pixel(1, 12), opaque(T::primary()));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);

    second->setEnabled(false);
    EXPECT_FALSE(second->showsKeyboardFocus());
}

// Trailing text starts at the width less the text and the ring's room, but not below 0. A link
// narrower than its text thus shows the beginning of the text and cuts off the end.
TEST_F(TextControlTest, TrailingTextNeverStartsLeftOfZero) {
    PaperLinkButton link(QStringLiteral("很长很长的链接文字"));
    // Without the underline, the ink bounds measure the glyphs alone.
    link.setUnderlined(false);
    link.setAlignsTextToTrailing(true);
    link.resize(40, 24);
    EXPECT_LE(inkBounds(render(&link)).left(), 1); // wider than the bounds: starts at 0

    PaperLinkButton narrow(QStringLiteral("开"));
    narrow.setUnderlined(false);
    narrow.setAlignsTextToTrailing(true);
    narrow.resize(60, 24);
    const QRect ink = inkBounds(render(&narrow));
    // One glyph of about 11.5 ends near 56, which is 60 less the 4 kept for the ring. It therefore
    // starts near 44, well to the right of where leading text would.
    EXPECT_GT(ink.left(), 36);
    EXPECT_GE(ink.right(), 52);
    EXPECT_LT(ink.right(), 56) << "the focus ring's room stays free";
}

// The focus ring goes around the text: neither of its sides touches a glyph.
TEST_F(TextControlTest, TheFocusRingGoesAroundTheText) {
    // Both alignments are tried, since each one puts the text close to a different side of the
    // ring.
    for (const bool trailing : {false, true}) {
        PaperLinkButton link(QStringLiteral("关闭"));
        link.setUnderlined(false);
        link.setAlignsTextToTrailing(trailing);
        link.resize(link.sizeHint());
        // Drawn before the ring is switched on, so these bounds hold the text alone and can be
        // held against the focused picture.
        const QRect text = inkBounds(render(&link));
        // Turns the ring on directly, which needs neither an active window nor real focus.
        link.setShowsKeyboardFocus(true);
        const QImage focused = render(&link);
        // The ring's columns: where the focused picture has ink in the middle row of the
        // control that the plain one has not.
        const int rows[] = {2, focused.height() - 3};
        // Row 2 and its mirror at the bottom lie just inside the ring's horizontal strokes, which
        // are 2 wide. What these rows cross of the ring is its left and right sides.
        for (const int y : rows) {
            for (int x = 0; x < focused.width(); ++x) {
                // An exact match with the opaque colour passes over the blended pixels at the edge
                // of a stroke. The margin of 1 in the check below makes up for them.
                if (focused.pixel(x, y) == opaque(T::primary())) {
                    EXPECT_TRUE(x < text.left() - 1 || x > text.right() + 1)
                        << "ring at " << x << " over the text " << text.left() << ".."
                        << text.right();
                }
            }
        }
        EXPECT_GE(text.left(), 3) << trailing;
        EXPECT_LE(text.right(), link.width() - 4) << trailing;
    }
}

// A toggle is announced as a check box whose value is "0" or "1". The override replaces the spoken
// name but leaves value and checked state to follow the toggle.
TEST_F(TextControlTest, AccessibilitySpeaksTheOverrideAndTheToggleValue) {
    PaperToggleButton toggle;
    QAccessibleInterface* toggleAccess = accessible(&toggle);
    // An ASSERT, because the pointer is dereferenced from here on.
    ASSERT_NE(toggleAccess, nullptr);
    EXPECT_EQ(toggleAccess->role(), QAccessible::CheckBox);
    EXPECT_EQ(toggleAccess->text(QAccessible::Name), QStringLiteral("关"));
    EXPECT_EQ(toggleAccess->text(QAccessible::Value), QStringLiteral("0"));
    EXPECT_FALSE(toggleAccess->state().checked);
    toggle.setAccessibilityNameOverride(QStringLiteral("拼音首字母，输入 gzmt 也能找到"));
    toggleAccess->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(toggle.isOn());
    // Turning the toggle on changes its own text to "开". The spoken name must stay with the
    // override even so.
    EXPECT_EQ(toggleAccess->text(QAccessible::Name),
              QStringLiteral("拼音首字母，输入 gzmt 也能找到"));
    EXPECT_EQ(toggleAccess->text(QAccessible::Value), QStringLiteral("1"));
    EXPECT_TRUE(toggleAccess->state().checkable && toggleAccess->state().checked);

    PaperLinkButton link(QStringLiteral("查看"));
    EXPECT_EQ(accessible(&link)->role(), QAccessible::Button);
    // A link has nothing to switch, so it reports an empty value rather than "0", which would read
    // as off.
    EXPECT_TRUE(accessible(&link)->text(QAccessible::Value).isEmpty());
    link.setEnabled(false);
    EXPECT_TRUE(accessible(&link)->state().disabled);
}

TEST_F(TextControlTest, TheChoiceHairlineIsOneDevicePixelUnderTheText) {
    PaperChoiceButton choice(QStringLiteral("\u3000\u3000")); // spaces: only the hairline inks
    choice.setIsSelected(true);
    EXPECT_EQ(choice.horizontalTextInset(), 0);
    const double text = QFontMetricsF(choice.textFont()).horizontalAdvance(choice.text());
    // The text plus 4 on each side for the ring. Unlike a link, a choice button adds no further 2.
    EXPECT_EQ(choice.sizeHint(), QSize(int(std::ceil(text + 2 * 4)), 24));
    choice.resize(choice.sizeHint());
    for (double ratio : {1.0, 2.0}) {
        // At ratio 2 the picture has twice as many pixels each way, yet the hairline must stay 1
        // pixel high, half a point, rather than grow with the scale.
        const QImage image = render(&choice, ratio);
        const QRect ink = inkBounds(image);
        EXPECT_EQ(ink.height(), 1) << ratio;
        EXPECT_GE(ink.width(), int(text * ratio) - 1) << ratio;
        EXPECT_EQ(image.pixel(ink.center()), opaque(T::paperAccent())) << ratio;
        // Just under the line of text, which is centred in the control.
        const QFontMetricsF metrics(choice.textFont());
        // A line of height h centred in 24 starts at (24 - h) / 2 and so ends at (24 + h) / 2.
        // With h = 17 that is 20.5. Dividing the pixel row by the ratio brings it back to points.
        const double lineBottom = (24 + metrics.ascent() + metrics.descent()) / 2;
        EXPECT_NEAR(ink.top() / ratio, lineBottom, 1.0) << ratio;
    }
    choice.setIsSelected(false);
    // The hairline is there without a selection too and just changes colour. Both renders draw the
    // same picture, so the centre found in one is valid in the other.
    EXPECT_EQ(render(&choice).pixel(inkBounds(render(&choice)).center()), opaque(T::textMuted()));
}

TEST_F(TextControlTest, AnOptionFlipsItselfBeforeItsTap) {
    PaperOptionButton option(QStringLiteral("港股"));
    option.resize(option.sizeHint());
    std::vector<bool> seen;
    // Records the selection as the handler sees it, which shows that the flip comes first: true
    // after the first click, false after the second.
    option.onTap = [&] { seen.push_back(option.isSelected()); };
    clickAt(&option, QPoint(2, 2));
    clickAt(&option, QPoint(2, 2));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(accessible(&option)->role(), QAccessible::CheckBox);
    option.setEnabled(false);
    clickAt(&option, QPoint(2, 2));
    EXPECT_FALSE(option.isSelected());
    EXPECT_EQ(seen.size(), 2u);

    // A plain choice button leaves its selection to its owner.
    PaperChoiceButton choice(QStringLiteral("A 股"));
    choice.resize(choice.sizeHint());
    clickAt(&choice, QPoint(2, 2));
    // No owner is connected here, so the click changes nothing. This is what lets a group decide
    // which of its buttons is selected.
    EXPECT_FALSE(choice.isSelected());
    EXPECT_EQ(accessible(&choice)->role(), QAccessible::RadioButton);
}

// The group starts with its first title selected, and onSelect reports a user's move to another
// one. Changes made from code, by select() or setTitles(), stay silent.
TEST_F(TextControlTest, AGroupKeepsOneSelectionAndReportsOnlyChanges) {
    PaperChoiceGroup group(
        {QStringLiteral("弹出卡片"), QStringLiteral("直接跳转"), QStringLiteral("问我")});
    std::vector<int> picked;
    group.onSelect = [&](int index) { picked.push_back(index); };
    group.resize(group.sizeHint());
    const auto selected = [&] {
        std::vector<bool> flags;
        // Reads group.buttons() anew on each call, because setTitles() can replace the buttons and
        // leave older pointers behind.
        for (const PaperChoiceButton* b : group.buttons()) {
            flags.push_back(b->isSelected());
        }
        return flags;
    };
    EXPECT_EQ(selected(), (std::vector<bool>{true, false, false}));

    PaperChoiceButton* second = group.buttons()[1];
    clickAt(group.buttons()[0], QPoint(2, 2)); // the selected one: nothing
    EXPECT_TRUE(picked.empty());
    clickAt(second, QPoint(2, 2));
    EXPECT_EQ(picked, (std::vector<int>{1}));
    EXPECT_EQ(selected(), (std::vector<bool>{false, true, false}));
    press(group.buttons()[2], Qt::Key_Space);
    EXPECT_EQ(picked, (std::vector<int>{1, 2}));

    group.select(7);
    EXPECT_EQ(group.selectedIndex(), 2);
    // An index out of range is clamped to the nearest title: with three titles -1 becomes 0, and 7
    // ends at 2.
    group.select(-1);
    EXPECT_EQ(group.selectedIndex(), 0);
    EXPECT_EQ(picked.size(), 2u); // selecting from code calls nothing
    PaperChoiceGroup empty({});
    empty.select(3);
    // An empty group also reports 0, so the index alone doesn't prove that there is a button to
    // read.
    EXPECT_EQ(empty.selectedIndex(), 0);

    // The same titles keep a disabled item and its tip; other titles rebuild the buttons.
    group.select(1);
    group.setItemEnabled(false, 2, QStringLiteral("需要先配对"));
    group.setItemEnabled(false, 5); // out of range: ignored
    // Equal titles must not rebuild anything: new buttons would come up enabled and without their
    // tip, as they do after the next change of titles.
    group.setTitles(group.titles());
    EXPECT_FALSE(group.buttons()[2]->isEnabled());
    EXPECT_EQ(group.buttons()[2]->toolTip(), QStringLiteral("需要先配对"));
    EXPECT_EQ(accessible(group.buttons()[2])->text(QAccessible::Help),
              QStringLiteral("需要先配对"));
    group.setTitles({QStringLiteral("雪球"), QStringLiteral("腾讯"), QStringLiteral("同花顺")});
    EXPECT_TRUE(group.buttons()[2]->isEnabled());
    // The selection is kept by index, not by title: index 1 stays selected although its title is
    // now a different one.
    EXPECT_EQ(group.selectedIndex(), 1);
    EXPECT_EQ(selected(), (std::vector<bool>{false, true, false}));
    group.select(2);
    group.setTitles({QStringLiteral("雪球")});
    // Index 2 no longer exists with a single title, so the selection is clamped to 0, again
    // without a call to onSelect.
    EXPECT_EQ(group.selectedIndex(), 0);
    EXPECT_EQ(picked.size(), 2u);
    // Replaced buttons are deleted later and stay children of the group until the deferred deletes
    // are delivered. Without this the search below would count them too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(group.findChildren<PaperChoiceButton*>().size(), 1);
}

// onSelect runs inside the press handler of the clicked button. Deleting that button at once would
// pull it away from under its own handler, and from the release that clickAt() still sends.
TEST_F(TextControlTest, AGroupSurvivesRetitlingFromItsOwnSelection) {
    PaperChoiceGroup group({QStringLiteral("一"), QStringLiteral("二")});
    group.onSelect = [&](int) {
        group.setTitles({QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("五")});
    };
    group.resize(group.sizeHint());
    clickAt(group.buttons()[1], QPoint(1, 1)); // the clicked button is replaced while it acts
    EXPECT_EQ(group.buttons().size(), 3u);
    // The new index was stored before onSelect ran, so it carries over to the three new buttons.
    EXPECT_EQ(group.selectedIndex(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Makes buttons without a parent, titled 选项1, 选项2 and so on. The caller must hand them to a flow
// view, which takes over deleting them.
std::vector<PaperChoiceButton*> optionButtons(int count) {
    std::vector<PaperChoiceButton*> buttons;
    for (int i = 0; i < count; ++i) {
        buttons.push_back(new PaperOptionButton(QStringLiteral("选项%1").arg(i + 1)));
    }
    return buttons;
}

TEST_F(TextControlTest, FlowRowsWrapTwiceThenEndWithAnEllipsis) {
    PaperChoiceFlowView flow;
    flow.show();
    flow.setButtons(optionButtons(3));
    const std::vector<double> widths = flow.buttonWidths();
    const double gap = 10;
    const double rowHeight = flow.rowHeight();
    EXPECT_EQ(rowHeight, 24);

    // Exactly wide enough for two buttons and the gap between them. The row must count as fitting
    // when it is equal to the limit, and the third button wraps.
    flow.setMaxWidth(widths[0] + gap + widths[1]);
    EXPECT_EQ(flow.fittingRowCount(), 2);
    EXPECT_EQ(flow.sizeHint().height(), 48);
    // fittingRowCount() answers from the maximum width alone, while rowCount() and the button
    // positions describe the layout at the actual size. The view is therefore resized first.
    flow.resize(flow.sizeHint());
    EXPECT_EQ(flow.rowCount(), 2);
    EXPECT_EQ(flow.buttons()[1]->x(), int(widths[0] + gap));
    EXPECT_EQ(flow.buttons()[2]->pos(), QPoint(0, 24)); // rows start at the left

    // One complete row: aligned to the trailing edge of the view.
    flow.setMaxWidth(1000);
    flow.resize(flow.sizeHint().width() + 50, 24);
    EXPECT_EQ(flow.rowCount(), 1);
    // The view is 50 wider than its row. With all buttons in a single row that spare width goes to
    // the left of them.
    EXPECT_EQ(flow.buttons()[0]->x(), 50);

    // Five that need three rows: the third row is hidden and "…" follows the last shown one.
    flow.setButtons(optionButtons(5));
    const std::vector<double> five = flow.buttonWidths();
    // The extra 30 is too little for a gap and a third button, so five buttons fall into rows of
    // 2, 2 and 1.
    flow.setMaxWidth(five[0] + gap + five[1] + 30);
    flow.resize(flow.sizeHint());
    EXPECT_TRUE(flow.overflow());
    EXPECT_EQ(flow.rowCount(), 2);
    EXPECT_TRUE(flow.buttons()[4]->isHidden());
    EXPECT_FALSE(flow.buttons()[3]->isHidden());
    const QRect last = flow.buttons()[3]->geometry();
    const double ellipsis =
        std::ceil(QFontMetricsF(T::font(11.5)).horizontalAdvance(QStringLiteral("…")));
    // Both visible rows hold two buttons of equal width, but the second also carries a gap and the
    // ellipsis. It is the wider one and sets the width, up to the maximum.
    EXPECT_EQ(flow.sizeHint().width(),
              int(std::min(five[2] + gap + five[3] + gap + ellipsis, flow.maxWidth())));
    const QImage image = render(&flow);
    // Cuts out what lies to the right of the last visible button, so the ink found there is the
    // ellipsis and its left edge is the gap. QRect::right() is the last column inside, hence the +
    // 1.
    QImage beyond = image.copy(last.right() + 1, 0, image.width() - last.right() - 1, 48);
    const QRect dots = inkBounds(beyond);
    ASSERT_FALSE(dots.isNull());
    EXPECT_NEAR(dots.left(), gap, 2); // 10 after the last visible button
    EXPECT_NEAR(dots.center().y(), last.center().y(), 3);

    // Without buttons: no width, the height of one settings row.
    PaperChoiceFlowView none;
    EXPECT_EQ(none.sizeHint(), QSize(0, 32));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The flow drops a button that is deleted or moved to another parent, and lays out the rest again
// by itself. Its list must not keep a pointer to a button it no longer holds.
TEST_F(TextControlTest, AButtonThatGoesAwayLeavesTheFlow) {
    PaperChoiceFlowView flow;
    flow.show();
    flow.setButtons(optionButtons(3)); // equally wide
    const std::vector<double> widths = flow.buttonWidths();
    flow.setMaxWidth(widths[0] + 10 + widths[1]);
    flow.resize(flow.sizeHint());
    ASSERT_EQ(flow.rowCount(), 2);
    PaperChoiceButton* last = flow.buttons()[2];
    // Two equally wide buttons remain, and the maximum width was set to exactly two and a gap.
    // They must now share the first row.
    delete flow.buttons()[0];
    ASSERT_EQ(flow.buttons().size(), 2u);
    EXPECT_EQ(flow.buttons()[1], last);
    // Laid out again without it: the two left share one row.
    EXPECT_EQ(flow.rowCount(), 1);
    EXPECT_EQ(last->y(), 0);
    QWidget elsewhere;
    last->setParent(&elsewhere);
    EXPECT_EQ(flow.buttons().size(), 1u);
    flow.setButtons(optionButtons(1));
    EXPECT_EQ(last->parent(), &elsewhere); // no longer the flow's to delete
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A child takes on its parent's disabled state while its QWidget base is being constructed, when
// no event can reach the derived class yet. Each control must therefore read the state itself as
// it is made.
TEST_F(TextControlTest, ControlsMadeInADisabledParentStartDisabled) {
    QWidget section;
    section.setEnabled(false);
    auto* toggle = new PaperToggleButton(11.5, &section);
    toggle->setIsOn(true);
    auto* slider = new PaperNumberSlider(0, 10, 1, 0, 5, 1, &section);
    auto* button = new PaperPrimaryButton(&section);
    // The toggle is on, which would give the accent colour, but being disabled outranks that.
    EXPECT_EQ(&toggle->inkColor(), &T::textMuted());
    EXPECT_EQ(toggle->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(&button->fillColor(), &T::softFill());
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    // The list type is spelled out because the three pointers have different types, from which no
    // common one can be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{toggle, slider, button}) {
        hover(control); // the pointer still enters a disabled widget
    }
    EXPECT_FALSE(toggle->isHovering());
    EXPECT_FALSE(slider->isHovering());
    EXPECT_FALSE(button->isHovering());

    section.setEnabled(true);
    // Enabling the parent reaches its children and the accent of the "on" state returns. It is not
    // the hover colour: the pointer that entered while the toggle was disabled left no trace.
    EXPECT_TRUE(isToken(toggle->inkColor(), T::paperAccent()));
    EXPECT_EQ(toggle->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(&button->fillColor(), &T::primary());
}

} // namespace
