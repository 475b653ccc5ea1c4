#include "ui/PaperPanelWindow.h"

#include "platform/qt/QtX11WindowHints.h"

#include <QWindow>

namespace nerevo {

void applyFloatingPanelHints(QWidget& window) {
    window.winId();
    if (QWindow* handle = window.windowHandle()) {
        platform::qt::setX11FloatingPanelHints(*handle);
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

void PaperWindowDrag::begin(QWidget* window, QPoint globalPress) {
    end();
    if (!window) {
        return;
    }
    QWindow* handle = window->windowHandle();
    if (handle && handle->startSystemMove()) {
        return;
    }
    window_ = window;
    pressAt_ = globalPress;
    windowAt_ = window->pos();
}

bool PaperWindowDrag::move(QPoint global) {
    if (!window_) {
        return false;
    }
    window_->move(windowAt_ + (global - pressAt_));
    return true;
}

void PaperWindowDrag::end() {
    window_ = nullptr;
}

} // namespace nerevo
