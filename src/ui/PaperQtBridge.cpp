#include "ui/PaperQtBridge.h"

#include "ui/base/PaperKeys.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace nerevo {

std::optional<std::uint32_t> virtualKeyCode(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Return:
        return PaperKey::returnKey;
    case Qt::Key_Enter:
        return PaperKey::keypadEnter;
    case Qt::Key_Space:
        return PaperKey::space;
    case Qt::Key_Escape:
        return PaperKey::escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return PaperKey::tab;
    case Qt::Key_Home:
        return PaperKey::home;
    case Qt::Key_End:
        return PaperKey::end;
    case Qt::Key_PageUp:
        return PaperKey::pageUp;
    case Qt::Key_PageDown:
        return PaperKey::pageDown;
    case Qt::Key_Left:
        return PaperKey::leftArrow;
    case Qt::Key_Right:
        return PaperKey::rightArrow;
    case Qt::Key_Down:
        return PaperKey::downArrow;
    case Qt::Key_Up:
        return PaperKey::upArrow;
    default:
        return std::nullopt;
    }
}

FocusCause focusCause(Qt::FocusReason reason) {
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return FocusCause::keyboard;
    case Qt::MouseFocusReason:
        return FocusCause::pointer;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return FocusCause::windowActivation;
    default:
        return FocusCause::program;
    }
}

double backingScale(const QPainter& painter) {
    // The device transform holds the pixel ratio of the real target, also when a widget is
    // rendered into an image of another ratio.
    const double scale = std::abs(painter.deviceTransform().m22());
    return scale > 0 ? scale : 2;
}

QRect toWidgetRect(const UIRect& rect) {
    const int left = int(roundHalfAway(rect.minX()));
    const int top = int(roundHalfAway(rect.minY()));
    return {left, top, int(roundHalfAway(rect.maxX())) - left,
            int(roundHalfAway(rect.maxY())) - top};
}

double textLineHeight(const QFontMetricsF& metrics) {
    return metrics.ascent() + metrics.descent() + std::max(metrics.leading(), 0.0);
}

} // namespace nerevo
