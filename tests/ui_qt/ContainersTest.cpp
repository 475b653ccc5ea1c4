// The primary button and surface, the text field, the windows and scroll views, and the font
// scaler.

#include "ControlsFixture.h"
#include "ui/PaperNumberSlider.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperTextField.h"
#include "ui/PaperWindow.h"
#include "ui/SettingsFontScaler.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>

using namespace nerevo;
using nerevo::test::ControlsTest;
namespace T = nerevo::SettingsTheme;

namespace {

using PrimaryButtonTest = ControlsTest;
using TextFieldTest = ControlsTest;
using WindowTest = ControlsTest;
using FontScalerTest = ControlsTest;

PaperAttributedTitle title(const QString& text, QColor colour = Qt::red) {
    return {text, T::font(11, QFont::Medium), colour};
}

TEST_F(PrimaryButtonTest, TheTitleIsInkedForTheEnabledState) {
    PaperPrimaryButton button;
    EXPECT_EQ(button.attributedTitle(), std::nullopt); // never titled: nothing to ink
    button.setEnabled(false);
    button.setAttributedTitle(title(QStringLiteral("确定")));
    ASSERT_TRUE(button.attributedTitle());
    EXPECT_EQ(button.attributedTitle()->color, T::textMuted().resolved()); // the red is replaced
    EXPECT_EQ(button.rawTitle()->color, QColor(Qt::red));
    button.setEnabled(true);
    EXPECT_EQ(button.attributedTitle()->color, T::onAccent().resolved());
    EXPECT_EQ(button.attributedTitle()->text, QStringLiteral("确定"));
    EXPECT_EQ(button.font(), title(QString()).font);

    // The title's size plus 40 by 14.
    const QFontMetricsF metrics(button.font());
    EXPECT_EQ(button.sizeHint(),
              QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("确定")))) + 40,
                    int(std::ceil(metrics.ascent() + metrics.descent())) + 14));
}

TEST_F(PrimaryButtonTest, FillFollowsTheStateAndDisablingClearsIt) {
    QWidget parent;
    auto* button = new PaperPrimaryButton(&parent);
    button->setAttributedTitle(title(QStringLiteral("开始使用")));
    button->setGeometry(20, 20, 100, 36);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    activate(&parent);

    const auto fillAt = [&] { return render(button).pixel(6, 18); };
    EXPECT_EQ(fillAt(), opaque(T::primary()));
    hover(button);
    EXPECT_EQ(fillAt(), opaque(T::primaryHover()));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 18));
    EXPECT_TRUE(button->isPressedState());
    EXPECT_EQ(fillAt(), opaque(T::primaryPressed()));
    EXPECT_FALSE(button->showsKeyboardFocus()); // focused by the click: no ring
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 18));
    EXPECT_FALSE(button->isPressedState());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);

    // The keyboard's focus shows the ring 3 pt outside the fill.
    button->clearFocus();
    button->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button->showsKeyboardFocus());
    const QImage around = render(&parent);
    EXPECT_EQ(around.pixel(60, 20 - 2), opaque(T::primary()));
    EXPECT_EQ(around.pixel(20 - 2, 38), opaque(T::primary()));
    EXPECT_EQ(qAlpha(around.pixel(60, 20 - 5)), 0);

    hover(button);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 18));
    button->setEnabled(false);
    EXPECT_FALSE(button->isHovering() || button->isPressedState() || button->showsKeyboardFocus());
    EXPECT_EQ(fillAt(), opaque(T::softFill()));
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(countPixels(render(&parent), opaque(T::primary())), 0); // the ring went too
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 18));

    // A click on a disabled button does nothing, not even take the focus.
    button->clearFocus();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 18));
    EXPECT_FALSE(button->hasFocus());
    EXPECT_EQ(clicks, 1);
}

TEST_F(PrimaryButtonTest, AFreshSurfaceShowsNothingButClipsItsContent) {
    QWidget parent;
    parent.resize(100, 100);
    auto* surface = new PaperSurfaceView(&parent);
    surface->setGeometry(10, 10, 50, 50);
    auto* content = new PaperSurfaceView(surface);
    content->setFill(T::danger());
    content->setGeometry(30, 30, 60, 60); // reaches past the surface
    EXPECT_EQ(inkBounds(render(&parent)), QRect(40, 40, 20, 20));

    content->hide();
    EXPECT_TRUE(inkBounds(render(surface)).isNull());
    surface->setFill(T::paper());
    surface->setStroke(T::paperLine());
    surface->setBorderWidth(1);
    surface->setCorner(8);
    // As the surface is drawn in its window (Qt draws no effect on the widget a render starts
    // at).
    const QImage image = render(&parent).copy(surface->geometry());
    EXPECT_EQ(image.pixel(25, 25), opaque(T::paper()));
    EXPECT_EQ(image.pixel(25, 0), opaque(T::paperLine())); // the border inside the bounds
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);               // rounded off
}

// A child that fills a rounded surface (a row's highlight, a header's fill) takes the rounded
// corners too, with a smooth edge, and stays under the border.
TEST_F(PrimaryButtonTest, ContentFollowsTheRoundedCornersUnderTheBorder) {
    QWidget window;
    window.resize(60, 60);
    auto* surface = new PaperSurfaceView(&window);
    surface->resize(60, 60);
    surface->setFill(T::paper());
    surface->setCorner(16);
    auto* header = new PaperSurfaceView(surface);
    header->setFill(T::danger());
    header->setGeometry(0, 0, 60, 30);
    window.show();
    QImage image = render(&window);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "the child is cut at the corner";
    EXPECT_EQ(qAlpha(image.pixel(58, 1)), 0);
    // Along the curve the child's edge is blended, not a staircase of whole pixels.
    int blended = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            blended += alpha > 0 && alpha < 255;
        }
    }
    EXPECT_GT(blended, 8);
    EXPECT_EQ(image.pixel(30, 15), opaque(T::danger()));
    EXPECT_EQ(image.pixel(30, 45), opaque(T::paper()));

    surface->setStroke(T::paperLine());
    surface->setBorderWidth(1);
    image = render(&window);
    EXPECT_EQ(image.pixel(30, 0), opaque(T::paperLine())) << "the border over the child";
    EXPECT_EQ(image.pixel(30, 15), opaque(T::danger()));

    // Content kept inside the corners and the border needs no clip and is drawn as it is; the
    // clip comes back when it reaches out again.
    header->setGeometry(16, 16, 28, 10);
    EXPECT_EQ(surface->graphicsEffect(), nullptr);
    EXPECT_EQ(render(&window).pixel(30, 0), opaque(T::paperLine()));
    header->setGeometry(0, 0, 60, 30);
    EXPECT_NE(surface->graphicsEffect(), nullptr);

    surface->setCorner(0);
    surface->setBorderWidth(0);
    EXPECT_EQ(surface->graphicsEffect(), nullptr) << "square and bare: drawn as any view";
    EXPECT_EQ(render(&window).pixel(1, 1), opaque(T::danger()));
}

// The border's colour in the middle of the left edge.
QRgb borderOf(PaperTextField& field) {
    return ControlsTest::render(&field).pixel(0, field.height() / 2);
}

TEST_F(TextFieldTest, BorderShowsErrorOverFocusOverRest) {
    QWidget window;
    auto* field = new PaperTextField(13, 10, &window);
    auto* other = new PaperLinkButton(QStringLiteral("取消"), 11.5, &window);
    field->setGeometry(0, 0, 200, 32);
    other->setGeometry(0, 50, 60, 24);
    int edits = 0;
    field->onTextChange = [&] { ++edits; };
    activate(&window);
    EXPECT_TRUE(field->isFocused()); // the window's first focus goes to the field
    other->setFocus(Qt::TabFocusReason);

    EXPECT_EQ(borderOf(*field), opaque(T::fieldBorder()));
    EXPECT_EQ(render(field).pixel(100, 16), opaque(T::fieldFill()));
    field->focus();
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(borderOf(*field), opaque(T::primary()));
    field->setError(true);
    EXPECT_EQ(borderOf(*field), opaque(T::danger()));

    // From code: the mark stays and no edit is reported.
    field->setText(QStringLiteral("192.168.1.20"));
    EXPECT_TRUE(field->isError());
    EXPECT_EQ(edits, 0);
    // The first keystroke clears it.
    QTest::keyClick(field->field(), Qt::Key_1);
    EXPECT_FALSE(field->isError());
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(field->text(), QStringLiteral("192.168.1.201"));
    EXPECT_EQ(borderOf(*field), opaque(T::primary()));

    other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(borderOf(*field), opaque(T::fieldBorder()));

    // A click in the margin beside the text starts editing.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, 16));
    EXPECT_TRUE(field->field()->hasFocus());
    EXPECT_TRUE(field->isFocused());
    field->clearFocusState();
    EXPECT_FALSE(field->isFocused());
}

TEST_F(TextFieldTest, TextSitsInsideTheInsetAndDisablingMutesIt) {
    QWidget window;
    auto* field = new PaperTextField(13, 10, &window);
    field->setGeometry(0, 0, 200, 40);
    activate(&window);
    const double line = T::lineHeight(T::digitFont(13));
    EXPECT_EQ(field->field()->geometry(),
              QRect(10, int(roundHalfAway((40 - std::ceil(line)) / 2)), 180, int(std::ceil(line))));
    EXPECT_EQ(T::fontSize(field->field()->font()), 13);
    EXPECT_EQ(field->field()->palette().color(QPalette::Text), T::textBody().resolved());

    field->focus();
    field->setEnabled(false);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(field->field()->palette().color(QPalette::Disabled, QPalette::Text),
              T::textMuted().resolved());
    EXPECT_EQ(borderOf(*field), opaque(T::fieldBorder()));
    EXPECT_EQ(field->windowOpacity(), 1);

    // A new appearance resolves the inner field's colours again.
    field->setEnabled(true);
    applyAppearancePreference("dark");
    EXPECT_EQ(field->field()->palette().color(QPalette::Text),
              T::textBody().resolved(Appearance::dark));
}

TEST_F(TextFieldTest, AFieldDeletedWithTheFocusIsNotToldItLostIt) {
    QWidget window;
    auto* field = new PaperTextField(13, 10, &window);
    field->setGeometry(0, 0, 200, 32);
    activate(&window);
    ASSERT_TRUE(field->isFocused());
    // Deleting the focused field moves the focus away from its inner line edit, which reports it.
    bool toldAGoneOwner = false;
    FocusReportingTextField* inner = field->field();
    inner->onFocusChange = [&toldAGoneOwner, inner, report = inner->onFocusChange](bool focused) {
        toldAGoneOwner |= qobject_cast<PaperTextField*>(inner->parent()) == nullptr;
        report(focused);
    };
    delete field;
    EXPECT_FALSE(toldAGoneOwner);
}

TEST_F(WindowTest, EscapeClosesAndOtherKeysPassOn) {
    PaperWindow window(QRect(100, 100, 300, 200));
    QSignalSpy closing(&window, &PaperWindow::willClose);
    auto* link = new PaperLinkButton(QStringLiteral("好"), 11.5, &window);
    link->setGeometry(10, 10, 40, 24);
    activate(&window);
    link->setFocus(Qt::TabFocusReason);

    QTest::keyClick(link, Qt::Key_A); // not handled by the link, nor by the window
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(link, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closing.count(), 1);

    // A focused view that takes Escape itself keeps it.
    activate(&window);
    auto* field = new PaperTextField(13, 10, &window);
    field->setGeometry(10, 50, 200, 32);
    field->show();
    field->field()->setFocus();
    QObject::connect(field->field(), &QLineEdit::returnPressed, [] {});
    QTest::keyClick(field->field(), Qt::Key_Escape); // a line edit passes Escape on
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowTest, AFramelessWindowStillTakesTheKeyboard) {
    PaperWindow window(QRect(0, 0, 200, 100), Qt::FramelessWindowHint);
    auto* link = new PaperLinkButton(QStringLiteral("开始"), 11.5, &window);
    link->setGeometry(10, 10, 40, 24);
    activate(&window);
    EXPECT_TRUE(window.isActiveWindow());
    link->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(link->hasFocus());
}

TEST_F(WindowTest, ScrollBarsFloatOverTheContent) {
    PaperScrollView scroll;
    scroll.setScrollerStyle(PaperScrollView::ScrollerStyle::legacy);
    EXPECT_EQ(scroll.scrollerStyle(), PaperScrollView::ScrollerStyle::overlay);
    auto* tall = new QWidget();
    tall->setMinimumSize(100, 2000);
    scroll.setWidget(tall);
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll.resize(200, 300);
    scroll.show();
    QCoreApplication::processEvents();
    EXPECT_GT(scroll.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll.viewport()->width(), 200); // the bar takes no room
}

TEST_F(WindowTest, ADialogColumnKeepsItsInsetsAtTheTopAndTheEnd) {
    PaperDialogScrollView dialog(12, 24);
    auto* first = new QLabel(QStringLiteral("欢迎使用"));
    auto* second = new QLabel(QStringLiteral("需要辅助功能权限"));
    dialog.contentStack()->addWidget(first);
    dialog.contentStack()->addWidget(second);
    dialog.resize(300, 400);
    dialog.show();
    QCoreApplication::processEvents();
    // Shorter than the visible area: at the top, after the top inset, across the full width.
    EXPECT_EQ(first->mapTo(dialog.documentStack(), QPoint(0, 0)), QPoint(0, 12));
    EXPECT_EQ(dialog.contentView()->width(), dialog.viewport()->width());
    EXPECT_EQ(second->x(), 0);

    // Taller: the end of the scrolling range holds the bottom inset below the last row.
    auto* tall = new QWidget();
    tall->setFixedHeight(1000);
    dialog.contentStack()->addWidget(tall);
    ASSERT_TRUE(test::waitUntil([&] { return dialog.verticalScrollBar()->maximum() > 0; }));
    const QPoint end = tall->mapTo(dialog.documentStack(), QPoint(0, tall->height()));
    EXPECT_EQ(dialog.documentStack()->height(), end.y() + 24);
}

TEST_F(FontScalerTest, RescalesFromRememberedBaseSizes) {
    QWidget root;
    auto* label = new QLabel(QStringLiteral("识别"), &root);
    label->setFont(T::font(13));
    auto* toggle = new PaperToggleButton(11.5, &root);
    auto* slider = new PaperNumberSlider(0, 1, 0, 0, 0, 1, &root);
    auto* inherits = new QLabel(QStringLiteral("随父级"), &root); // no font of its own
    auto* plain = new QWidget(&root);
    auto* nested = new QLabel(QStringLiteral("里面"), plain);
    nested->setFont(T::font(10));
    const double inheritedSize = T::fontSize(inherits->font());

    SettingsFontScaler scaler;
    scaler.apply(&root, 1.5);
    EXPECT_EQ(T::fontSize(label->font()), 19.5);
    EXPECT_EQ(T::fontSize(toggle->font()), 17.5); // 17.25 to the half point
    EXPECT_NEAR(toggle->hitHeight(), 24 * 17.5 / 11.5, 1e-9);
    EXPECT_EQ(slider->scale(), 1.5);
    EXPECT_EQ(T::fontSize(nested->font()), 15); // below a skipped plain view
    EXPECT_EQ(T::fontSize(inherits->font()), inheritedSize);

    scaler.apply(&root, 1.0);
    EXPECT_EQ(T::fontSize(label->font()), 13);
    EXPECT_EQ(T::fontSize(toggle->font()), 11.5);
    EXPECT_EQ(T::fontSize(nested->font()), 10);
    scaler.apply(&root, 0.3);
    EXPECT_EQ(slider->scale(), 0.5);
    EXPECT_EQ(scaler.baseFontSize(toggle), std::nullopt); // the control keeps its own

    // Met first after other code enlarged it: that size is the base.
    auto* late = new QLabel(QStringLiteral("后来"), &root);
    late->setFont(T::font(20));
    scaler.apply(&root, 2);
    EXPECT_EQ(scaler.baseFontSize(late), 20);
    EXPECT_EQ(T::fontSize(late->font()), 40);

    // A released view is forgotten; a new one is measured afresh.
    delete late;
    auto* fresh = new QLabel(QStringLiteral("新的"), &root);
    fresh->setFont(T::font(11.25));
    scaler.apply(&root, 1);
    EXPECT_EQ(T::fontSize(fresh->font()), 11.5); // 11.25 goes up to the half point
    auto* lower = new QLabel(QStringLiteral("更小"), &root);
    lower->setFont(T::font(11.2));
    scaler.apply(&root, 1);
    EXPECT_EQ(T::fontSize(lower->font()), 11);
}

} // namespace
