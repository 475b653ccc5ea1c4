#include "windows/ConsolePinnedDeck.h"

#include "ui/SettingsTheme.h"
#include "ui/UIIconStroke.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

namespace {

QIcon overlayIcon(const UIIcons::Icon& icon, double scale) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 2;
    const UIIconStroke::TemplateImage image = UIIconStroke::iconTemplateImage(
        icon, 12 * scale, UIIconStroke::iconTemplateImageDefaultLineWidth, ratio);
    return QIcon(image.pixmap(Qt::white, ratio));
}

} // namespace

ConsolePinnedThumbnail::ConsolePinnedThumbnail(const PinnedCardSummary& card, double scale,
                                               QWidget* parent)
    : QWidget(parent)
    , id_(card.id)
    , scale_(scale)
    , topmost_(card.isTopmost)
    , image_(card.thumbnail)
    , close_(new QToolButton(this))
    , pin_(new QToolButton(this)) {
    setToolTip(QString::fromStdString(card.title + " · " + card.detail));
    setCursor(Qt::PointingHandCursor);
    styleButton(close_);
    styleButton(pin_);
    close_->setIcon(overlayIcon(UIIcons::x, scale));
    close_->setToolTip(QStringLiteral("关闭这张"));
    refreshPinButton();
    connect(close_, &QToolButton::clicked, this, [this] {
        if (onClose) {
            const std::function<void()> close = onClose;
            close();
        }
    });
    connect(pin_, &QToolButton::clicked, this, [this] {
        if (onTogglePin) {
            const std::function<void()> toggle = onTogglePin;
            toggle();
        }
    });
}

void ConsolePinnedThumbnail::styleButton(QToolButton* button) {
    const int side = int(std::round(18 * scale_));
    button->setFixedSize(side, side);
    button->setIconSize(QSize(int(std::round(12 * scale_)), int(std::round(12 * scale_))));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; "
                                         "background: rgba(0, 0, 0, 140); }")
                              .arg(side / 2));
    // Resting thumbnails keep them transparent and out of reach of the pointer; they fade in
    // and out as the thumbnail is lifted and lowered.
    auto* opacity = new QGraphicsOpacityEffect(button);
    opacity->setOpacity(0);
    button->setGraphicsEffect(opacity);
    button->setEnabled(false);
    button->setAttribute(Qt::WA_TransparentForMouseEvents);
}

double ConsolePinnedThumbnail::buttonOpacity() const {
    return static_cast<const QGraphicsOpacityEffect*>(close_->graphicsEffect())->opacity();
}

void ConsolePinnedThumbnail::fadeButtons(double to) {
    if (fade_) {
        fade_->stop();
    }
    const double seconds = T::motionDuration(T::durationQuick);
    auto* group = seconds > 0 ? new QParallelAnimationGroup(this) : nullptr;
    for (QToolButton* button : {close_, pin_}) {
        auto* opacity = static_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        if (!group) {
            opacity->setOpacity(to);
            continue;
        }
        auto* animation = new QPropertyAnimation(opacity, "opacity", group);
        animation->setDuration(int(std::round(seconds * 1000)));
        animation->setStartValue(opacity->opacity());
        animation->setEndValue(to);
    }
    if (group) {
        fade_ = group;
        group->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ConsolePinnedThumbnail::refreshPinButton() {
    pin_->setIcon(overlayIcon(UIIcons::pin, scale_));
    pin_->setToolTip(topmost_ ? QStringLiteral("取消置顶") : QStringLiteral("置顶"));
}

void ConsolePinnedThumbnail::setTopmost(bool topmost) {
    if (topmost == topmost_) {
        return;
    }
    topmost_ = topmost;
    refreshPinButton();
}

void ConsolePinnedThumbnail::setHovered(bool hovered, bool notify) {
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    if (notify && onHoverChanged) {
        const std::function<void(bool)> report = onHoverChanged;
        report(hovered);
    }
    for (QToolButton* button : {close_, pin_}) {
        button->setEnabled(hovered_);
        button->setAttribute(Qt::WA_TransparentForMouseEvents, !hovered_);
    }
    fadeButtons(hovered_ ? 1 : 0);
    if (QWidget* deck = parentWidget()) {
        deck->update();
    }
}

void ConsolePinnedThumbnail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int inset = int(std::round(24 * scale_));
    close_->move(width() - inset, int(std::round(6 * scale_)));
    pin_->move(close_->x() - int(std::round(4 * scale_)) - pin_->width(), close_->y());
}

void ConsolePinnedThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double corner = 6 * scale_;
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, corner, corner);
    painter.fillPath(shape, T::softFill().resolved());
    if (image_ && !image_->isNull()) {
        painter.save();
        painter.setClipPath(shape);
        // Stretched on both axes to the thumbnail.
        painter.drawImage(QRectF(rect()), *image_);
        painter.restore();
    }
    painter.setPen(QPen(T::paperLine().resolved(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void ConsolePinnedThumbnail::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (onOpen) {
        const std::function<void()> open = onOpen;
        open();
    }
}

void ConsolePinnedThumbnail::enterEvent(QEnterEvent* event) {
    setHovered(true, true);
    QWidget::enterEvent(event);
}

void ConsolePinnedThumbnail::leaveEvent(QEvent* event) {
    setHovered(false, true);
    QWidget::leaveEvent(event);
}

ConsolePinnedDeck::ConsolePinnedDeck(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    T::applyElevation(&resting_, 1);
    T::applyElevation(&lifted_, 2);
}

QSizeF ConsolePinnedDeck::thumbnailSize() const {
    const UISize size = SettingsLayoutMetrics::Tray::pinnedThumbnailSize(scale_);
    return {size.width, size.height};
}

QSize ConsolePinnedDeck::sizeHint() const {
    return {0, int(std::ceil(thumbnailSize().height() + kTopRoom * scale_))};
}

QSize ConsolePinnedDeck::minimumSizeHint() const {
    return sizeHint();
}

void ConsolePinnedDeck::update(const std::vector<PinnedCardSummary>& cards, double scale,
                               CardAction onOpen, CardAction onClose, CardAction onTogglePin) {
    std::vector<std::string> ids;
    for (const PinnedCardSummary& card : cards) {
        ids.push_back(card.id);
    }
    if (ids == signature_ && scale == scale_ && thumbs_.size() == cards.size()) {
        for (std::size_t i = 0; i < cards.size(); ++i) {
            thumbs_[i]->setTopmost(cards[i].isTopmost);
        }
        return;
    }
    signature_ = std::move(ids);
    scale_ = scale;
    for (ConsolePinnedThumbnail* thumb : thumbs_) {
        thumb->hide();
        thumb->deleteLater();
    }
    thumbs_.clear();
    QPointer<ConsolePinnedDeck> deck(this);
    // Oldest first, so that each newer one lies above it.
    for (auto card = cards.rbegin(); card != cards.rend(); ++card) {
        auto* thumb = new ConsolePinnedThumbnail(*card, scale, this);
        const std::string id = card->id;
        thumb->onOpen = [onOpen, id] {
            if (onOpen) {
                onOpen(id);
            }
        };
        thumb->onClose = [onClose, id] {
            if (onClose) {
                onClose(id);
            }
        };
        thumb->onTogglePin = [onTogglePin, id] {
            if (onTogglePin) {
                onTogglePin(id);
            }
        };
        QPointer<ConsolePinnedThumbnail> weakThumb(thumb);
        thumb->onHoverChanged = [deck, weakThumb](bool entered) {
            if (deck && weakThumb) {
                deck->coordinateHover(weakThumb, entered, deck->mapFromGlobal(QCursor::pos()));
            }
        };
        thumb->show();
        thumb->raise();
        thumbs_.insert(thumbs_.begin(), thumb);
    }
    updateGeometry();
    layoutThumbnails();
}

std::vector<QRectF> ConsolePinnedDeck::frames(QSizeF deck, QSizeF thumbnail, int count,
                                              double scale, std::optional<int> lifted) {
    std::vector<QRectF> result;
    if (count <= 0) {
        return result;
    }
    const double w = thumbnail.width();
    const double step =
        count == 1 ? 0
                   : std::min(kMaxOffset * scale, std::max(deck.width() - w, 0.0) / (count - 1));
    const double x0 = (deck.width() - ((count - 1) * step + w)) / 2;
    const double restingTop = kTopRoom * scale;
    for (int i = 0; i < count; ++i) {
        const double top = lifted == i ? restingTop - kLift * scale : restingTop;
        result.emplace_back(x0 + (count - 1 - i) * step, top, w, thumbnail.height());
    }
    return result;
}

void ConsolePinnedDeck::layoutThumbnails() {
    std::optional<int> lifted;
    for (std::size_t i = 0; i < thumbs_.size(); ++i) {
        if (thumbs_[i]->isHovered()) {
            lifted = int(i);
        }
    }
    const std::vector<QRectF> placed =
        frames(QSizeF(size()), thumbnailSize(), int(thumbs_.size()), scale_, lifted);
    for (std::size_t i = 0; i < thumbs_.size(); ++i) {
        thumbs_[i]->setGeometry(placed[i].toRect());
    }
    QWidget::update();
}

void ConsolePinnedDeck::coordinateHover(ConsolePinnedThumbnail* reporter, bool entered,
                                        QPoint pointer) {
    ConsolePinnedThumbnail* target = nullptr;
    // Children are painted in order, so the last one is the frontmost.
    const QObjectList& children = this->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        auto* thumb = qobject_cast<ConsolePinnedThumbnail*>(*child);
        if (thumb && thumb->isVisible() &&
            std::find(thumbs_.begin(), thumbs_.end(), thumb) != thumbs_.end() &&
            thumb->geometry().contains(pointer)) {
            target = thumb;
            break;
        }
    }
    if (!target && entered) {
        target = reporter;
    }
    if (target) {
        for (ConsolePinnedThumbnail* thumb : thumbs_) {
            if (thumb != target) {
                thumb->setHovered(false, false);
            }
        }
        target->setHovered(true, false);
        target->raise();
    } else {
        for (ConsolePinnedThumbnail* thumb : thumbs_) {
            thumb->setHovered(false, false);
        }
        // The resting order: the newest on top again.
        for (auto thumb = thumbs_.rbegin(); thumb != thumbs_.rend(); ++thumb) {
            (*thumb)->raise();
        }
    }
    layoutThumbnails();
}

void ConsolePinnedDeck::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutThumbnails();
}

void ConsolePinnedDeck::paintEvent(QPaintEvent*) {
    // Each thumbnail's shadow, under all of them.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (auto thumb = thumbs_.rbegin(); thumb != thumbs_.rend(); ++thumb) {
        QPainterPath shape;
        const double corner = 6 * scale_;
        shape.addRoundedRect(QRectF((*thumb)->geometry()), corner, corner);
        ((*thumb)->isHovered() ? lifted_ : resting_).paint(painter, shape);
    }
}

} // namespace nerevo
