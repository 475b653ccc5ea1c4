#include "capture/overlay/RegionSelectionView.h"

#include "capture/RegionSelectionGeometry.h"
#include "ui/SettingsTheme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace nerevo {

namespace G = RegionSelectionGeometry;
namespace T = SettingsTheme;
using platform::Rect;

namespace {

QColor black(double alpha) {
    QColor color(Qt::black);
    color.setAlphaF(float(alpha));
    return color;
}

QColor white(double alpha) {
    QColor color(Qt::white);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

RegionSelectionView::RegionSelectionView(const Rect& frame, QWidget* parent)
    : QWidget(parent)
    , frame_(frame) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::CrossCursor);
    setMouseTracking(false);
}

platform::Point RegionSelectionView::toView(const QPointF& p) const {
    const double kx = width() > 0 ? frame_.width / width() : 1;
    const double ky = height() > 0 ? frame_.height / height() : 1;
    return {p.x() * kx, frame_.height - p.y() * ky};
}

QRectF RegionSelectionView::toWidget(const Rect& r) const {
    const double kx = frame_.width > 0 ? width() / frame_.width : 1;
    const double ky = frame_.height > 0 ? height() / frame_.height : 1;
    return {r.x * kx, (frame_.height - r.maxY()) * ky, r.width * kx, r.height * ky};
}

void RegionSelectionView::setBackdrop(QImage backdrop) {
    backdrop_ = std::move(backdrop);
    update();
}

void RegionSelectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // Cancels at any time, in the middle of a drag too.
        startPoint_.reset();
        if (onCancel) {
            onCancel();
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    startPoint_ = toView(event->position());
    selectionRect_ = {};
    update();
}

void RegionSelectionView::mouseMoveEvent(QMouseEvent* event) {
    if (!startPoint_) {
        return;
    }
    // The drag stays with this view over other screens too, so the rectangle may leave it.
    selectionRect_ = G::selectionRect(*startPoint_, toView(event->position()));
    update();
}

void RegionSelectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !startPoint_) {
        return;
    }
    startPoint_.reset();
    if (G::finishes(selectionRect_) && window()) {
        const Rect global{frame_.x + selectionRect_.x, frame_.y + selectionRect_.y,
                          selectionRect_.width, selectionRect_.height};
        if (onFinish) {
            onFinish(global);
        }
    } else if (onCancel) {
        onCancel();
    }
}

void RegionSelectionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!backdrop_.isNull()) {
        painter.drawImage(QRectF(rect()), backdrop_);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const Rect bounds{0, 0, frame_.width, frame_.height};
    const Rect& s = selectionRect_;
    if (G::isShown(s)) {
        for (const Rect& band : G::dimBands(bounds, s)) {
            painter.fillRect(toWidget(band), black(G::kDimAlpha));
        }
        painter.fillRect(toWidget(s), white(G::kSelectionFillAlpha));

        const double w = G::borderWidth(devicePixelRatioF());
        QPen border(T::primary().resolved(), w);
        border.setJoinStyle(Qt::MiterJoin);
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(toWidget(G::borderPath(s, w)));

        const QFont labelFont = T::digitFont(G::kLabelFontSize, QFont::Medium);
        const QFontMetricsF metrics(labelFont);
        const QString text = QString::fromStdString(G::sizeLabel(s));
        const G::Label label =
            G::label(bounds, s, {metrics.horizontalAdvance(text), metrics.height()});
        QPainterPath badge;
        badge.addRoundedRect(toWidget(label.badge), G::kLabelCornerRadius, G::kLabelCornerRadius);
        painter.fillPath(badge, black(G::kBadgeAlpha));
        painter.setFont(labelFont);
        painter.setPen(Qt::white);
        const QRectF textBox = toWidget(
            {label.text.x, label.text.y, metrics.horizontalAdvance(text), metrics.height()});
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        painter.fillRect(rect(), black(G::kDimAlpha));
    }

    const double k = T::uiScale();
    const QFont hintFont = T::font(T::scaled(T::displaySize), QFont::Medium);
    const QFontMetricsF hintMetrics(hintFont);
    const QString hintText = QString::fromUtf8(G::kHintText.data(), qsizetype(G::kHintText.size()));
    const G::Hint hint =
        G::hint(bounds, hintMetrics.horizontalAdvance(hintText), T::lineHeight(hintFont), k);
    QPainterPath pill;
    pill.addRoundedRect(toWidget(hint.pill), hint.cornerRadius, hint.cornerRadius);
    painter.fillPath(pill, black(G::kBadgeAlpha));
    const QRectF textRect = toWidget(hint.text);
    painter.setFont(hintFont);
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop,
                     hintMetrics.elidedText(hintText, Qt::ElideRight, textRect.width()));
}

} // namespace nerevo
