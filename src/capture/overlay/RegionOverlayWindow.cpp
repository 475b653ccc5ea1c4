#include "capture/overlay/RegionOverlayWindow.h"

#include "ui/PaperQtBridge.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace nerevo {

RegionOverlayWindow::RegionOverlayWindow(const platform::Rect& frame, QScreen* screen,
                                         KeyMonitorSlot keys)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                           Qt::NoDropShadowWindowHint)
    , view_(new RegionSelectionView(frame, this))
    , keys_(std::move(keys)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("禾鸢 框选识别"));
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    // Full screen: window managers keep it above their panels and docks too.
    setWindowState(Qt::WindowFullScreen);
    view_->setGeometry(rect());
}

void RegionOverlayWindow::orderFront() {
    if (!ready_) {
        return; // shown when the backdrop is there
    }
    show();
    raise();
}

void RegionOverlayWindow::setBackdrop(std::optional<QImage> backdrop) {
    if (ready_ || dismissed_) {
        return;
    }
    ready_ = true;
    if (backdrop) {
        view_->setBackdrop(std::move(*backdrop));
    }
    orderFront();
    if (wantsKey_) {
        makeKey();
    }
}

void RegionOverlayWindow::makeKey() {
    if (!ready_) {
        wantsKey_ = true;
        return;
    }
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    // Esc must reach the overlay even when the focus moves to another window.
    if (isVisible()) {
        grabKeyboard();
    }
}

void RegionOverlayWindow::dismiss() {
    dismissed_ = true;
    releaseKeyboard();
    hide();
    deleteLater();
}

void RegionOverlayWindow::keyPressEvent(QKeyEvent* event) {
    const auto keyCode = virtualKeyCode(*event);
    // A copy: the monitor may remove itself while it runs.
    const RegionOverlayHost::KeyMonitor monitor = keys_ ? *keys_ : nullptr;
    if (keyCode && monitor && monitor(*keyCode)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegionOverlayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    view_->setGeometry(rect());
}

} // namespace nerevo
