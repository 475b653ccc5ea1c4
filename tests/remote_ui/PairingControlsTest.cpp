// The pairing window's own controls, offscreen: the peer row's style and its refusals, the
// underlined field through editing and an appearance switch, the grouped code.

#include "platform/fake/FakeSystemAppearance.h"
#include "remote/ui/PairingWindowControls.h"
#include "support/QtTestApp.h"
#include "ui/AppAppearance.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace nerevo;
using Ink = PairingWindowModel::Ink;

namespace {

class PairingControlsTest : public ::testing::Test {
protected:
    // The application object has to exist before a test creates its first widget. The appearance
    // is pinned to light so that the expected colours don't depend on the desktop the tests run
    // on.
    void SetUp() override {
        test::qtApp<QApplication>();
        AppAppearance::shared().setApplicationAppearance(Appearance::light);
    }
    // The appearance object is shared by the whole process, so the override is dropped here;
    // otherwise a test that ended in dark would colour the ones after it.
    void TearDown() override { AppAppearance::shared().setApplicationAppearance(std::nullopt); }

    // The window has to be active for hover to show.
    static void activate(QWidget& window) {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // Lets the pending show and activation events arrive now, before a test sends hover events
        // of its own.
        QCoreApplication::processEvents();
    }
    // Hover is simulated with a hand-made event, so the real pointer doesn't matter. sendEvent
    // delivers it before returning, and the state can be checked on the next line.
    static void enter(QWidget* widget) {
        QEnterEvent event(QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)),
                          widget->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(widget, &event);
    }
    static void leave(QWidget* widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }
};

} // namespace

TEST_F(PairingControlsTest, PeerRowHoverFollowsAvailability) {
    QWidget window;
    auto* row = new PeerRowButton("书房", &window);
    // A chosen row rests in the accent ink. Hovering has to win over that while it lasts, and
    // leaving has to bring the accent back rather than the plain body ink.
    row->setChosen(true);
    row->applyStyle();
    row->resize(row->sizeHint());
    int clicks = 0;
    QObject::connect(row, &QAbstractButton::clicked, [&] { ++clicks; });
    activate(window);
    leave(row); // wherever the pointer was when the window came up

    EXPECT_EQ(row->style().ink, Ink::paperAccent);
    EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
    enter(row);
    EXPECT_TRUE(row->isHovering());
    EXPECT_EQ(row->style().ink, Ink::primaryHover);
    leave(row);
    EXPECT_EQ(row->style().ink, Ink::paperAccent);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(clicks, 1);

    // Closed: no hover, an arrow, the note in the title, and a click sends nothing.
    row->setAvailable(false);
    row->applyStyle();
    enter(row);
    EXPECT_FALSE(row->isHovering());
    EXPECT_EQ(row->text(), "书房（未打开配对入口）");
    EXPECT_EQ(row->style().ink, Ink::textFaint);
    EXPECT_FALSE(row->style().underline);
    EXPECT_EQ(row->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, 4));
    // The counter still holds the one click from the open row, so 1 means that the second click
    // added nothing.
    EXPECT_EQ(clicks, 1);
}

// The enter event is the same one that turns hover on in the test above; what differs is that no
// window is active.
TEST_F(PairingControlsTest, PeerRowTakesNoHoverInAnInactiveWindow) {
    QWidget window;
    auto* row = new PeerRowButton("书房", &window);
    window.show();
    QApplication::setActiveWindow(nullptr);
    enter(row);
    EXPECT_FALSE(row->isHovering());
}

TEST_F(PairingControlsTest, UnderlinedFieldThroughEditingAndAppearance) {
    QWidget window;
    auto* field = new UnderlineTextField(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    field->resize(120, 22);
    field->setPlaceholder("6 位数字");
    activate(window);
    // Focus starts on the other field, so the underlined one begins at rest, with its hint and its
    // border colour showing.
    other->setFocus();
    // Resolved anew at each call with the appearance then in force, while the expected values name
    // their appearance explicitly. That is how a line colour left over from before a switch would
    // show up.
    const auto color = [&] { return field->lineColor().resolved(); };

    EXPECT_EQ(field->field()->placeholderText(), "6 位数字");
    EXPECT_EQ(color(), SettingsTheme::fieldBorder().resolved(Appearance::light));
    // A click on the underline itself puts the caret into the field.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(60, 21));
    EXPECT_TRUE(field->field()->hasFocus());
    EXPECT_TRUE(field->isFocused());
    EXPECT_TRUE(field->field()->placeholderText().isEmpty());
    EXPECT_EQ(color(), SettingsTheme::paperAccent().resolved(Appearance::light));
    // Dark while editing keeps the accent, in its dark value.
    AppAppearance::shared().setApplicationAppearance(Appearance::dark);
    // Focus hasn't moved since the previous check, so the appearance switch alone has to bring the
    // new colour.
    EXPECT_EQ(color(), SettingsTheme::paperAccent().resolved(Appearance::dark));

    // Leaving with text keeps the hint away; leaving empty brings it back.
    QTest::keyClicks(field->field(), "12");
    other->setFocus();
    EXPECT_FALSE(field->isFocused());
    EXPECT_TRUE(field->field()->placeholderText().isEmpty());
    // The application is still dark here, so losing focus must lead to the dark border and not to
    // the light one the field started with.
    EXPECT_EQ(color(), SettingsTheme::fieldBorder().resolved(Appearance::dark));
    field->field()->setFocus();
    field->field()->clear();
    other->setFocus();
    EXPECT_EQ(field->field()->placeholderText(), "6 位数字");
    // A palette stores a plain colour that doesn't follow the appearance by itself, so the hint's
    // colour has to be set again on a switch. It is checked in dark here and once more after the
    // return to light.
    EXPECT_EQ(field->field()->palette().color(QPalette::PlaceholderText),
              SettingsTheme::textFaint().resolved(Appearance::dark));
    AppAppearance::shared().setApplicationAppearance(Appearance::light);
    EXPECT_EQ(color(), SettingsTheme::fieldBorder().resolved(Appearance::light));
    EXPECT_EQ(field->field()->palette().color(QPalette::PlaceholderText),
              SettingsTheme::textFaint().resolved(Appearance::light));
}

TEST_F(PairingControlsTest, CodeLabelGroupsSixCharacters) {
    PairingCodeLabel label(SettingsTheme::digitFont(22), SettingsTheme::paperAccent());
    label.showCode("123456");
    const int grouped = label.sizeHint().width();
    EXPECT_TRUE(label.isGrouped());
    // The space is dropped from the stored text and the gap belongs to the layout. Both spellings
    // therefore give the same text and the same width.
    label.showCode("123 456");
    EXPECT_EQ(label.text(), "123456");
    EXPECT_EQ(label.sizeHint().width(), grouped);
    label.showCode("—");
    EXPECT_FALSE(label.isGrouped());
    EXPECT_EQ(label.text(), "—");
    // The gap is four points after the third digit.
    PairingCodeLabel plain(SettingsTheme::digitFont(22), SettingsTheme::paperAccent());
    // Seven characters are not grouped, which makes this label a measure of plain digits without a
    // gap.
    plain.showCode("1234567");
    const double digit = QFontMetricsF(SettingsTheme::digitFont(22)).horizontalAdvance("1");
    // With digit width d, the grouped label is 6d + 4 wide. Adding one digit gives 7d + 4, to
    // compare with the plain 7d plus 4. The tolerance of just over one point absorbs the rounding
    // of the size hints to whole numbers.
    EXPECT_NEAR(grouped + digit, plain.sizeHint().width() + 4, 1.01);
}

TEST_F(PairingControlsTest, AddressFieldKeepsItsWidthInAFormRow) {
    auto* field = new ThemedAddressField;
    field->setFixedSize(220, 26);
    auto* update = new PaperLinkButton("更新");
    PaperRowView row("连接地址", std::nullopt, {field, update}, 36, false);
    // The row is far wider than its two controls, so a layout that handed out the spare width
    // would stretch the field beyond its fixed 220.
    row.resize(644, 36);
    row.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(field->width(), 220);
    EXPECT_LE(field->geometry().right(), update->geometry().left());
}
