/*
 * Paints a row of step dots and turns pointer, key and focus events into callbacks. Painting and
 * hit testing both take their geometry from PaperLayouts::ScaleDots, with the widget's current
 * width and T::uiScale(), so the two must stay in step. A click hands the dot to onSelect and
 * leaves selectedIndex_ alone, so the filled dot moves when the owner calls setSelectedIndex. Keys
 * go through selectStep, which stores the step before it calls onSelect. onCommit is held back for
 * a main-queue turn after the focus leaves.
 */
#include "ui/PaperScaleDotsView.h"

#include "ui/PaperAccessibility.h"
#include "ui/PaperMainQueue.h"
#include "ui/PaperQtBridge.h"
#include "ui/SettingsTheme.h"
#include "ui/base/PaperKeys.h"
#include "ui/base/PaperLayouts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;
namespace Dots = PaperLayouts::ScaleDots;

PaperScaleDotsView::PaperScaleDotsView(QWidget* parent)
    : QWidget(parent) {
    installPaperAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    // Tab reaches the row; a click only asks the owner and leaves the focus where it is.
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, Qt sends moves while a button is down but not on a plain hover, and
    // hoveredIndex_ would not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PaperScaleDotsView::setSelectedIndex(int index) {
    selectedIndex_ = index;
    update();
    notifyAccessibilityChanged(this, stepAccessibilityValue(index));
}

void PaperScaleDotsView::selectStep(int index) {
    // With six dots, Left on step 0 asks for -1, which clamps to 0 and ends below without a
    // callback. A stored index of 9 moves to 5 on either arrow.
    const int step = std::clamp(index, 0, int(Dots::count()) - 1);
    if (step == selectedIndex_) {
        return;
    }
    // Stored before the callback, so an owner that reads selectedIndex() inside onSelect sees the
    // new step, and one that calls setSelectedIndex has the last word.
    setSelectedIndex(step);
    if (onSelect) {
        // Runs a copy, because the owner may replace onSelect while it runs.
        const std::function<void(int)> select = onSelect;
        select(step);
    }
}

std::optional<std::size_t> PaperScaleDotsView::dotIndex(QPointF point) const {
    return Dots::dotIndex(point.x(), point.y(), UISize{double(width()), double(height())},
                          T::uiScale());
}

QString PaperScaleDotsView::stepLabel(long index) {
    return QString::fromStdString(Dots::stepLabel(index));
}

QString PaperScaleDotsView::stepAccessibilityValue(long index) {
    return QString::fromStdString(Dots::stepAccessibilityValue(index));
}

QSize PaperScaleDotsView::preferredSize() const {
    const UISize size = Dots::preferredSize(T::uiScale());
    return {int(std::ceil(size.width)), int(std::ceil(size.height))};
}

bool PaperScaleDotsView::isWindowFocus() const {
    // The window's focus widget stays the same while the window is inactive, whereas hasFocus()
    // would turn false. The focus ring and the commit check both rely on that.
    return window()->focusWidget() == this;
}

void PaperScaleDotsView::setHoveredIndex(std::optional<std::size_t> index) {
    if (index != hoveredIndex_) {
        hoveredIndex_ = index;
        update();
    }
}

void PaperScaleDotsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = T::uiScale();
    const double middle = height() / 2.0;
    const auto sizes = SettingsLayoutMetrics::scaleDotSizes(s);
    const auto circle = [middle](double x, double diameter) {
        return QRectF(x - diameter / 2, middle - diameter / 2, diameter, diameter);
    };
    // The bound check keeps sizes and dot centres in range. The hover disc is drawn first so that
    // the dot lies on top of it.
    if (hoveredIndex_ && *hoveredIndex_ < sizes.size()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(T::hoverFill().resolved());
        painter.drawEllipse(circle(Dots::dotCentreX(*hoveredIndex_, width(), s), 16 * s));
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const QRectF dot = circle(Dots::dotCentreX(i, width(), s), sizes[i]);
        if (int(i) == selectedIndex_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(T::paperAccent().resolved());
            painter.drawEllipse(dot);
        } else {
            // The ring is the control: in the field border's ink (the hairline's is all but the
            // paper's), one device pixel wide so that no half-covered pixel pales it.
            const DynamicColor& line = hoveredIndex_ == i ? T::textMuted() : T::fieldBorder();
            // The pen is centred on its path, so the ellipse is inset by half the pen width below
            // and the ring's outer edge matches a filled dot of the same size. A backing scale of
            // 2 gives a width of 0.5.
            const double width = std::max(0.5, 1 / backingScale(painter));
            painter.setPen(QPen(line.resolved(), width));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(dot.adjusted(width / 2, width / 2, -width / 2, -width / 2));
        }
    }
    if (isWindowFocus()) {
        T::drawFocusRing(painter, QRectF(rect()), 3);
    }
}

void PaperScaleDotsView::keyPressEvent(QKeyEvent* event) {
    const std::optional<std::uint32_t> key = virtualKeyCode(*event);
    if (key && PaperKey::activates(*key)) {
        return; // consumed: the row has no action of its own
    }
    switch (key.value_or(0)) {
    case PaperKey::home:
        selectStep(0);
        return;
    case PaperKey::end:
        selectStep(int(Dots::count()) - 1);
        return;
    case PaperKey::leftArrow:
        selectStep(selectedIndex_ - 1);
        return;
    case PaperKey::rightArrow:
        selectStep(selectedIndex_ + 1);
        return;
    default:
        // The base class ignores the key, which lets it travel on to the parent.
        QWidget::keyPressEvent(event);
    }
}

void PaperScaleDotsView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The owner picks, even the step already selected.
    if (const std::optional<std::size_t> dot = dotIndex(event->position()); dot && onSelect) {
        const std::function<void(int)> select = onSelect;
        select(int(*dot));
    }
}

void PaperScaleDotsView::mouseMoveEvent(QMouseEvent* event) {
    setHoveredIndex(dotIndex(event->position()));
    QWidget::mouseMoveEvent(event);
}

void PaperScaleDotsView::leaveEvent(QEvent* event) {
    setHoveredIndex(std::nullopt);
    QWidget::leaveEvent(event);
}

void PaperScaleDotsView::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void PaperScaleDotsView::focusOutEvent(QFocusEvent* event) {
    update();
    // A window that only lost activation keeps its focused row.
    if (focusCause(event->reason()) != FocusCause::windowActivation) {
        // Deferred so that a focus which returns at once does not count as finishing. The row may
        // be deleted before the queue runs, hence the QPointer and the fresh focus check.
        PaperMainQueue::shared().async([self = QPointer<PaperScaleDotsView>(this)] {
            if (self && !self->isWindowFocus() && self->onCommit) {
                const std::function<void()> commit = self->onCommit;
                commit();
            }
        });
    }
    QWidget::focusOutEvent(event);
}

} // namespace nerevo
