// What a painted shadow costs: the first paint of a shape blurs it, repaints reuse the blur.

#include "ui/LayerShadow.h"
#include "ui/SettingsTheme.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

namespace {

// A tooltip-sized card (240 x 48 pt) at shadow level 1 or 2, on a screen of ratio 1 or 2.
void BM_PaintShadow(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const double dpr = static_cast<double>(state.range(1));
    nerevo::LayerShadow shadow;
    nerevo::SettingsTheme::applyElevation(&shadow, level);
    QPainterPath card;
    card.addRoundedRect(QRectF(40, 40, 240, 48), 4, 4);
    QImage target(int(320 * dpr), int(128 * dpr), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    const bool repaint = state.range(2) != 0;
    for (auto _ : state) {
        if (!repaint) {
            shadow = nerevo::LayerShadow();
            nerevo::SettingsTheme::applyElevation(&shadow, level);
        }
        target.fill(Qt::transparent);
        QPainter painter(&target);
        shadow.paint(painter, card);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
// Arguments: level, device pixel ratio, repaint (0: first paint of the shape).
BENCHMARK(BM_PaintShadow)->ArgsProduct({{1, 2}, {1, 2}, {0, 1}});

} // namespace
