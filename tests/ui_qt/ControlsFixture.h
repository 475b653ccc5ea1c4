#pragma once

// Driving the kit's controls as a user would, without a display or a clock: scripted pointer,
// key and focus events, and the controls' deferred work on a main queue stepped by hand.

#include "UiQtFixture.h"
#include "platform/fake/FakePlatform.h"
#include "ui/PaperMainQueue.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <memory>

namespace nerevo::test {

class ControlsTest : public UiQtTest {
protected:
    void SetUp() override {
        UiQtTest::SetUp();
        queue = std::make_shared<platform::fake::ManualMainQueue>();
        PaperMainQueue::setShared(queue);
    }
    void TearDown() override {
        PaperMainQueue::setShared(nullptr);
        UiQtTest::TearDown();
    }

public:
    static void hover(QWidget* widget, QPointF at = QPointF(1, 1)) {
        QEnterEvent enter(at, at, widget->mapToGlobal(at));
        QCoreApplication::sendEvent(widget, &enter);
    }
    // A pointer movement without a button, delivered to the widget itself.
    static void moveTo(QWidget* widget, QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    static void unhover(QWidget* widget) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
    // Sends a key press to the widget; true when the widget took it.
    static bool press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {},
                      bool autoRepeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(widget, &event);
        return event.isAccepted();
    }
    static void clickAt(QWidget* widget, QPoint at) {
        QTest::mousePress(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }
    // A shown window that has the keyboard, so that focus moves for real.
    static void activate(QWidget* window) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    static QAccessibleInterface* accessible(QObject* object) {
        return QAccessible::queryAccessibleInterface(object);
    }
    static QImage render(QWidget* widget, double devicePixelRatio = 1) {
        QImage image(widget->size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatio);
        image.fill(Qt::transparent);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    static QRgb opaque(const DynamicColor& token) { return token.resolved().rgba(); }
    // How many pixels have exactly the colour.
    static int countPixels(const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                n += image.pixel(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    }

protected:
    std::shared_ptr<platform::fake::ManualMainQueue> queue;
};

} // namespace nerevo::test
