#include "ui/PaperPanelWindow.h"

#include "platform/qt/QtX11WindowHints.h"

#include <QApplication>
#include <QVariant>
#include <QWindow>

namespace nerevo {

void applyFloatingPanelHints(QWidget& window, bool keptByUser) {
    window.winId();
    if (QWindow* handle = window.windowHandle()) {
        platform::qt::setX11FloatingPanelHints(
            *handle, keptByUser ? platform::qt::FloatingPanelType::utility
                                : platform::qt::FloatingPanelType::notification);
    }
}

void takeKeyboardFocus(QWidget& window) {
    window.winId();
    if (QWindow* handle = window.windowHandle()) {
        platform::qt::activateX11Window(*handle);
    } else {
        window.activateWindow();
    }
}

namespace {

constexpr const char* kComposited = "nerevoComposited";

} // namespace

void setWindowComposited(QWidget& window, bool composited) {
    window.setProperty(kComposited, composited);
}

bool windowIsComposited(const QWidget& window) {
    return window.property(kComposited).toBool();
}

void setPanelShadowMargins(QWidget& window, const QMargins& margins) {
    window.winId();
    if (QWindow* handle = window.windowHandle()) {
        platform::qt::setX11ShadowMargins(*handle, margins.left(), margins.right(), margins.top(),
                                          margins.bottom());
    }
}

void PaperWindowDrag::begin(QWidget* window, QPoint globalPress) {
    window_ = window;
    state_ = State::pressed;
    pressAt_ = globalPress;
    windowAt_ = window ? window->pos() : QPoint();
}

bool PaperWindowDrag::move(QPoint global) {
    if (!window_) {
        return false;
    }
    const QPoint travel = global - pressAt_;
    if (state_ == State::pressed) {
        if (travel.manhattanLength() < QApplication::startDragDistance()) {
            return true;
        }
        QWindow* handle = window_->windowHandle();
        state_ = handle && platform::qt::startX11WindowMove(*handle, pressAt_)
                     ? State::byWindowManager
                     : State::byHand;
    }
    if (state_ == State::byHand) {
        window_->move(windowAt_ + travel);
    }
    return true;
}

void PaperWindowDrag::end() {
    window_ = nullptr;
}

} // namespace nerevo
