/*
 * A card window that can take the keyboard and be resized by its user. Callers speak of the card's
 * frame; the window is larger by margins_, and setFrame, frame and setFrameSizeLimits convert
 * between the two. A size change ends in layoutParts, which places the content, the eight grips
 * and the mask, and onResized is told of it unless it happened inside setFrame. A press seen by
 * the filter on the native window activates the panel before the view under the pointer gets it.
 * Callbacks other than onKeyDown are run from a copy, so that they may replace themselves.
 */
#include "card/PinnedCardPanel.h"

#include "card/EscapablePanel.h"
#include "card/NoticeCardView.h"
#include "ui/PaperPanelWindow.h"
#include "ui/SettingsTheme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>
#include <algorithm>

namespace nerevo {

namespace T = SettingsTheme;

namespace {

// Staying on top is not part of the base flags here: applyWindowFlags adds it while above_ is set.
constexpr Qt::WindowFlags kPanelFlags = Qt::Tool | Qt::FramelessWindowHint;
// The grips' thickness in pixels: thin enough to leave the card's rows to the pointer.
constexpr int kGrip = 5;
// The length of a corner's grip along the top or bottom edge, and what the edge grips leave free
// at either end.
constexpr int kCornerGrip = 12;

// A thin strip along an edge or a square at a corner that resizes its window.
class EdgeGrip final : public QWidget {
public:
    EdgeGrip(Qt::Edges edges, QWidget* window)
        : QWidget(window)
        , edges_(edges) {
        setAttribute(Qt::WA_NoSystemBackground);
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            // Top left and bottom right lie on the falling diagonal, the other two corners on the
            // rising one; the cursor shows the matching direction.
            const bool falling =
                edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
            setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
    }

    Qt::Edges edges() const { return edges_; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        QWidget* win = window();
        // If the system takes over the resize, byHand_ stays false and mouseMoveEvent does
        // nothing. A false result, or no native window, leads to the manual way below.
        if (QWindow* handle = win->windowHandle(); handle && handle->startSystemResize(edges_)) {
            return;
        }
        // No window manager to do it: the grip follows the mouse itself.
        byHand_ = true;
        // Global coordinates, because the grip moves with the window during the drag and positions
        // local to it would shift too.
        pressAt_ = event->globalPosition().toPoint();
        startFrame_ = win->geometry();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!byHand_) {
            return;
        }
        QWidget* win = window();
        const QPoint delta = event->globalPosition().toPoint() - pressAt_;
        const QSize least = win->minimumSize();
        const QSize most = win->maximumSize();
        // Each move starts again from the frame at the press, not from the last one, so what the
        // limits cut off does not add up: when the pointer comes back, so does the size.
        QRect frame = startFrame_;
        if (edges_ & Qt::RightEdge) {
            frame.setWidth(
                std::clamp(startFrame_.width() + delta.x(), least.width(), most.width()));
        }
        if (edges_ & Qt::BottomEdge) {
            frame.setHeight(
                std::clamp(startFrame_.height() + delta.y(), least.height(), most.height()));
        }
        if (edges_ & Qt::LeftEdge) {
            const int width =
                std::clamp(startFrame_.width() - delta.x(), least.width(), most.width());
            // The right edge stays put. From x 100 and width 300, right() is 399; 50 to the right
            // gives width 250 and left 399 + 1 - 250 = 150. Working from the clamped width also
            // stops the window from sliding once it reaches its least size.
            frame.setLeft(startFrame_.right() + 1 - width);
        }
        if (edges_ & Qt::TopEdge) {
            const int height =
                std::clamp(startFrame_.height() - delta.y(), least.height(), most.height());
            // The same for the top: the bottom edge is held and the clamped height decides where
            // the top goes.
            frame.setTop(startFrame_.bottom() + 1 - height);
        }
        // This does not pass through setFrame, so the panel reports it by onResized as a resize
        // made by the user.
        win->setGeometry(frame);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        byHand_ = false;
        QWidget::mouseReleaseEvent(event);
    }

private:
    Qt::Edges edges_;
    bool byHand_ = false;
    QPoint pressAt_;
    QRect startFrame_;
};

} // namespace

PinnedCardPanel::PinnedCardPanel(bool compositing, QWidget* parent)
    : QWidget(parent, kPanelFlags)
    , compositing_(compositing) {
    setWindowTitle(QStringLiteral("禾鸢 · 钉住的结果"));
    // Keys come to the window itself: none of the card's views takes the focus.
    setFocusPolicy(Qt::StrongFocus);
    // Chosen when the window is made, never after: with an alpha channel either way.
    setAttribute(Qt::WA_TranslucentBackground);
    T::applyElevation(&shadow_, 2);
    margins_ = compositing_ ? cardShadowMargins(shadow_) : QMargins();
    setWindowComposited(*this, compositing_);
    // The order must match that of the frames in layoutParts, which pairs them by index; otherwise
    // a grip would sit at one edge and resize another.
    for (const Qt::Edges edges :
         {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::RightEdge),
          Qt::Edges(Qt::BottomEdge), Qt::LeftEdge | Qt::TopEdge, Qt::RightEdge | Qt::TopEdge,
          Qt::LeftEdge | Qt::BottomEdge, Qt::RightEdge | Qt::BottomEdge}) {
        grips_.push_back(new EdgeGrip(edges, this));
    }
    applyFloatingPanelHints(*this, true);
    if (QWindow* handle = windowHandle()) {
        handle->installEventFilter(this);
    }
}

PinnedCardPanel::~PinnedCardPanel() = default;

void PinnedCardPanel::setContentView(QWidget* view) {
    replaceContentView(*this, content_, view);
    // Needed for more than the size: a newly added child lies above its siblings, and layoutParts
    // raises the grips over it again.
    layoutParts();
}

void PinnedCardPanel::setCompositing(bool compositing) {
    if (compositing == compositing_) {
        return;
    }
    // Taken with the old margins, before they change below, so the card keeps its place on the
    // screen.
    const QRect card = frame();
    compositing_ = compositing;
    margins_ = compositing_ ? cardShadowMargins(shadow_) : QMargins();
    setWindowComposited(*this, compositing_);
    // The limits include the margins and setGeometry is bound by them, so they are renewed before
    // the frame is set. A least width of 300 with margins of 24 is 348 for the window; without
    // margins that old limit would force the card wider.
    setFrameSizeLimits(least_, most_);
    setFrame(card);
    update();
}

QRect PinnedCardPanel::frame() const {
    return geometry().marginsRemoved(margins_);
}

void PinnedCardPanel::setFrameSizeLimits(QSize least, QSize most) {
    least_ = least;
    most_ = most;
    const QSize room(margins_.left() + margins_.right(), margins_.top() + margins_.bottom());
    const auto grown = [&room](QSize size) {
        // Capped before the margins are added, so the sum cannot pass Qt's largest widget size.
        // With 48 of room, 300 becomes 348, while QWIDGETSIZE_MAX is first cut by 48 and comes out
        // as itself.
        return QSize(std::min(size.width(), QWIDGETSIZE_MAX - room.width()) + room.width(),
                     std::min(size.height(), QWIDGETSIZE_MAX - room.height()) + room.height());
    };
    setMinimumSize(grown(least));
    setMaximumSize(grown(most));
}

void PinnedCardPanel::setAbove(bool above) {
    if (above == above_) {
        return;
    }
    above_ = above;
    applyWindowFlags();
}

void PinnedCardPanel::applyWindowFlags() {
    const Qt::WindowFlags flags = above_ ? kPanelFlags | Qt::WindowStaysOnTopHint : kPanelFlags;
    replaceWindowFlags(*this, flags, true);
}

void PinnedCardPanel::orderFront() {
    show();
    raise();
}

void PinnedCardPanel::makeKeyAndOrderFront() {
    // Shown and raised first, since a hidden window cannot take the keyboard.
    orderFront();
    takeKeyboardFocus(*this);
}

void PinnedCardPanel::setFrame(const QRect& frame) {
    // A visible window gets its resize event inside setGeometry; the flag tells resizeEvent that
    // the change came from the program, so onResized is not called for it.
    settingFrame_ = true;
    setGeometry(frame.marginsAdded(margins_));
    settingFrame_ = false;
    // A hidden window hears of its new size only when it is shown.
    layoutParts();
}

bool PinnedCardPanel::event(QEvent* event) {
    // The base class goes first, so Qt has dealt with the change by the time the callbacks run.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && onBecomeKey) {
        const auto become = onBecomeKey;
        become();
    } else if (event->type() == QEvent::WindowDeactivate && onResignKey) {
        const auto resign = onResignKey;
        resign();
    }
    return handled;
}

bool PinnedCardPanel::eventFilter(QObject* watched, QEvent* event) {
    // A press anywhere on a panel that does not have the keyboard gives it the keyboard first;
    // then the press goes on to the view under it.
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        // Other buttons, and the wheel, leave the keyboard where it is. A panel that is already
        // active is not raised again.
        if ((button == Qt::LeftButton || button == Qt::RightButton) && !isActiveWindow()) {
            makeKeyAndOrderFront();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PinnedCardPanel::keyPressEvent(QKeyEvent* event) {
    // The handler is asked before the Escape rule, so it can claim Escape for itself.
    if (onKeyDown && onKeyDown(*event)) {
        event->accept();
        return;
    }
    // Only Escape without modifiers cancels; Shift+Escape goes on to the base class. Plain Escape
    // is used up even when onCancel is empty.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (onCancel) {
            const auto cancel = onCancel;
            cancel();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinnedCardPanel::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted with or without a handler, so the request does not travel on to a parent widget.
    event->accept();
    if (onContextMenu) {
        const auto menu = onContextMenu;
        menu(event->globalPos());
    }
}

void PinnedCardPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Done before the callback, which thus finds the content already at its new size.
    layoutParts();
    if (!settingFrame_ && onResized) {
        const auto resized = onResized;
        resized();
    }
}

void PinnedCardPanel::layoutParts() {
    const QRect card = rect().marginsRemoved(margins_);
    if (content_) {
        content_->setGeometry(card);
    }
    const int w = card.width();
    const int h = card.height();
    // Relative to the card. For a card of 400 by 300 the left grip is 5 by 276 starting at y 12,
    // the top one 376 by 5 starting at x 12, and the corner grips fill the 12 left at either end
    // of the top and bottom.
    const QRect frames[] = {
        {0, kCornerGrip, kGrip, h - 2 * kCornerGrip},
        {kCornerGrip, 0, w - 2 * kCornerGrip, kGrip},
        {w - kGrip, kCornerGrip, kGrip, h - 2 * kCornerGrip},
        {kCornerGrip, h - kGrip, w - 2 * kCornerGrip, kGrip},
        {0, 0, kCornerGrip, kGrip},
        {w - kCornerGrip, 0, kCornerGrip, kGrip},
        {0, h - kGrip, kCornerGrip, kGrip},
        {w - kCornerGrip, h - kGrip, kCornerGrip, kGrip},
    };
    for (std::size_t i = 0; i < grips_.size(); ++i) {
        // Shifted by the card's corner, so the grips lie on the card's edge and not on the outer
        // edge of the shadow's margin.
        grips_[i]->setGeometry(frames[i].translated(card.topLeft()));
        grips_[i]->raise();
    }
    if (compositing_) {
        clearMask();
    } else {
        setMask(QRegion(roundedCardShape(card).toFillPolygon().toPolygon()));
    }
    // Written on every layout, since the margins change with compositing and this is the one place
    // that passes them on.
    setPanelShadowMargins(*this, margins_);
}

void PinnedCardPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (compositing_) {
        painter.setRenderHint(QPainter::Antialiasing);
        // The shape has to be the content's own rectangle, so that the shadow lines up with the
        // card lying over it.
        shadow_.paint(painter, roundedCardShape(rect().marginsRemoved(margins_)));
    } else {
        // What the rounded cut leaves of the corners takes the card's paper.
        painter.fillRect(rect(), T::paper().resolved());
    }
}

} // namespace nerevo
