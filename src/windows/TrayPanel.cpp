/*
 * Supplies the window, placement and small painted parts that tray panels are put together from.
 * The panel turns Esc and focus loss into callbacks and closes nothing itself; its owner decides
 * what they do. An owner sizes the panel, positions it, arms it and then shows it, because
 * placement depends on the size and the grace period counts from the arming.
 */
#include "windows/TrayPanel.h"

#include "card/CardScreens.h"
#include "ui/PaperPanelWindow.h"
#include "ui/PaperPrimaryButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

TrayPopoverPanel::TrayPopoverPanel(QSize size, const platform::Clock& clock)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , clock_(clock) {
    resize(size);
    applyFloatingPanelHints(*this);
}

void TrayPopoverPanel::arm() {
    armedAt_ = clock_.monotonicNow();
}

void TrayPopoverPanel::cancel() {
    if (onCancel) {
        // Runs a copy, so the handler may replace or clear onCancel without destroying the
        // function being executed.
        const std::function<void()> cancel = onCancel;
        cancel();
    }
}

void TrayPopoverPanel::resignKey() {
    // The limit itself still counts as grace: armed at 1000 ms, a loss at 1250 is dropped and one
    // at 1251 is reported. A dropped loss is not reported later. A panel that was never armed
    // reports every loss.
    if (armedAt_ && clock_.monotonicNow() - *armedAt_ <= kGrace) {
        return;
    }
    if (onResignKey) {
        const std::function<void()> resign = onResignKey;
        resign();
    }
}

void TrayPopoverPanel::showAsKey() {
    applyFloatingPanelHints(*this);
    show();
    raise();
    // Comes after show(), as only a visible window can be activated.
    activateWindow();
}

void TrayPopoverPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Taken even without a handler: Esc never reaches anything behind the panel.
        event->accept();
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TrayPopoverPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The event also arrives when the panel gains the focus, hence the test for being inactive.
    // The visibility test keeps a hidden panel from reporting a loss.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) {
        resignKey();
    }
}

void TrayPopoverPanel::paintEvent(QPaintEvent*) {
    // Without a compositor the corners outside the rounded surface show this.
    QPainter painter(this);
    painter.fillRect(rect(), T::paperRaised().resolved());
}

namespace TrayPopoverPlacement {

platform::Point origin(platform::Size panel, const std::optional<platform::Rect>& anchor,
                       const platform::ScreenLayout& screens) {
    const platform::Screen* primary = screens.primary();
    if (!anchor) {
        if (!primary) {
            return {};
        }
        const platform::Rect& frame = primary->visibleFrame;
        return {std::round(frame.midX() - panel.width / 2),
                std::round(frame.midY() - panel.height / 2)};
    }
    // With y pointing up, the result is the bottom left corner. An anchor with right edge 1918 and
    // a panel 320 wide give x 1598; on a screen ending at 1920 the clamp below makes it 1592.
    double x = anchor->maxX() - panel.width;
    double y = anchor->minY() - panel.height - kGap;
    // The anchor's middle decides which screen it belongs to, then its corner, then the primary
    // screen is used.
    const platform::Screen* screen = screens.screenContaining({anchor->midX(), anchor->midY()});
    if (!screen) {
        screen = screens.screenContaining({anchor->x, anchor->y});
    }
    if (!screen) {
        screen = primary;
    }
    if (screen) {
        const platform::Rect& visible = screen->visibleFrame;
        x = std::max(x, visible.minX() + kMargin);
        // Applied after the left clamp, so the right margin wins when the panel is too wide for
        // both.
        x = std::min(visible.maxX() - panel.width - kMargin, x);
        // May push the panel up over the anchor when there is too little room below it.
        y = std::max(y, visible.minY() + kMargin);
    }
    return {x, y};
}

void position(QWidget& panel, const std::optional<platform::Rect>& anchor) {
    const platform::ScreenLayout screens = CardScreens::layout();
    // The size must be final here: the top left corner handed to Qt is derived from the height, so
    // a later resize would spoil the alignment.
    const QSize size = panel.size();
    const platform::Point at =
        origin({double(size.width()), double(size.height())}, anchor, screens);
    const QRect frame =
        CardScreens::toQt({at.x, at.y, double(size.width()), double(size.height())}, screens);
    panel.move(frame.topLeft());
}

} // namespace TrayPopoverPlacement

TrayPaperContentView::TrayPaperContentView(const DynamicColor& fill, QWidget* parent)
    : QWidget(parent)
    , surface_(new PaperSurfaceView(this)) {
    surface_->setFill(fill);
    surface_->setStroke(T::paperLineStrong());
    surface_->setBorderWidth(1);
    surface_->setCorner(T::cornerRadiusSmall);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(surface_);
}

TrayHairline::TrayHairline(const DynamicColor& color, QWidget* parent)
    : QWidget(parent)
    , color_(color) {
    // Half a point is a whole device pixel only on 2x screens; one pixel high otherwise.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TrayHairline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double ratio = devicePixelRatioF();
    // At least one device pixel: at ratio 1 the line is 1 high, at ratio 2 it is half a unit, and
    // the rest of the widget stays unpainted.
    const double height = std::max(T::hairlineWidth, 1 / ratio);
    painter.fillRect(QRectF(0, 0, width(), height), color_.resolved());
}

TrayFirstMouseButton::TrayFirstMouseButton(QWidget* parent)
    : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
}

} // namespace nerevo
