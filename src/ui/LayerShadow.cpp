#include "ui/LayerShadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace nerevo {

namespace {

// Three box blurs in a row come close to a Gaussian of the standard deviation; these are their
// radii (after W. Jarosz's and I. Kutskir's sizing).
std::array<int, 3> boxRadii(double sigma) {
    constexpr int passes = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double m =
        (12 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4);
    const int smaller = static_cast<int>(std::lround(m));
    std::array<int, 3> radii{};
    for (int i = 0; i < passes; ++i) {
        radii[static_cast<std::size_t>(i)] = ((i < smaller ? lower : upper) - 1) / 2;
    }
    return radii;
}

// One box blur of the alpha plane along rows (stride 1) or columns (stride = bytes per line).
void boxBlur(uchar* data, int length, int lines, int step, int lineStride, int radius,
             std::vector<uchar>& scratch) {
    if (radius <= 0) {
        return;
    }
    const int window = 2 * radius + 1;
    scratch.resize(static_cast<std::size_t>(length));
    for (int line = 0; line < lines; ++line) {
        uchar* p = data + static_cast<std::ptrdiff_t>(line) * lineStride;
        int sum = 0;
        // Outside the plane counts as transparent.
        for (int i = 0; i <= radius && i < length; ++i) {
            sum += p[static_cast<std::ptrdiff_t>(i) * step];
        }
        for (int i = 0; i < length; ++i) {
            scratch[static_cast<std::size_t>(i)] = static_cast<uchar>((sum + window / 2) / window);
            const int incoming = i + radius + 1;
            const int outgoing = i - radius;
            if (incoming < length) {
                sum += p[static_cast<std::ptrdiff_t>(incoming) * step];
            }
            if (outgoing >= 0) {
                sum -= p[static_cast<std::ptrdiff_t>(outgoing) * step];
            }
        }
        for (int i = 0; i < length; ++i) {
            p[static_cast<std::ptrdiff_t>(i) * step] = scratch[static_cast<std::size_t>(i)];
        }
    }
}

} // namespace

QMarginsF LayerShadow::extent() const {
    if (!isVisible()) {
        return {};
    }
    const double reach = std::ceil(3 * std::max(radius, 0.0));
    return {std::max(0.0, reach - offset.x()), std::max(0.0, reach - offset.y()),
            std::max(0.0, reach + offset.x()), std::max(0.0, reach + offset.y())};
}

void LayerShadow::paint(QPainter& painter, const QPainterPath& shape) const {
    if (!isVisible() || shape.isEmpty()) {
        return;
    }
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    Rendered& r = rendered_;
    if (r.image.isNull() || r.devicePixelRatio != dpr || r.radius != radius || r.color != color ||
        r.shape != shape) {
        r = Rendered{shape, color, radius, dpr, {}, {}};
        const double sigma = std::max(radius, 0.0) * dpr;
        const double margin = std::ceil(3 * std::max(radius, 0.0)) + 1;
        const QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
        const QSize pixels(static_cast<int>(std::ceil(area.width() * dpr)),
                           static_cast<int>(std::ceil(area.height() * dpr)));
        if (pixels.isEmpty()) {
            return;
        }
        QImage mask(pixels, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.translate(-area.topLeft());
            p.fillPath(shape, Qt::black);
        }
        std::vector<uchar> scratch;
        for (int radiusInPixels : boxRadii(sigma)) {
            const int stride = static_cast<int>(mask.bytesPerLine());
            boxBlur(mask.bits(), mask.width(), mask.height(), 1, stride, radiusInPixels, scratch);
            boxBlur(mask.bits(), mask.height(), mask.width(), stride, 1, radiusInPixels, scratch);
        }
        r.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        r.image.fill(color);
        {
            QPainter p(&r.image);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        r.image.setDevicePixelRatio(dpr);
        r.origin = area.topLeft();
    }

    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
    painter.drawImage(r.origin + offset, r.image);
    painter.restore();
}

} // namespace nerevo
