#include "card/CardScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace nerevo::CardScreens {

namespace {

double ratio() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->devicePixelRatio() : 1;
}

platform::Rect devicePixels(const QRect& logical, double r) {
    return {logical.x() * r, logical.y() * r, logical.width() * r, logical.height() * r};
}

} // namespace

platform::ScreenLayout layout() {
    const double r = ratio();
    const QScreen* primary = QGuiApplication::primaryScreen();
    std::vector<platform::DisplayMonitor> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) {
        monitors.push_back({screen->name().toStdString(), devicePixels(screen->geometry(), r),
                            devicePixels(screen->availableGeometry(), r), screen == primary});
    }
    return platform::ScreenLayout(monitors, r);
}

QRect toQt(const platform::Rect& global, const platform::ScreenLayout& screens) {
    const double r = ratio();
    const platform::Rect display = screens.toDisplay(global);
    const int left = int(std::round(display.minX() / r));
    const int top = int(std::round(display.minY() / r));
    const int right = int(std::round(display.maxX() / r));
    const int bottom = int(std::round(display.maxY() / r));
    return {left, top, right - left, bottom - top};
}

platform::Rect fromQt(const QRect& geometry, const platform::ScreenLayout& screens) {
    return screens.toGlobal(devicePixels(geometry, ratio()));
}

platform::Point fromQt(QPointF position, const platform::ScreenLayout& screens) {
    const double r = ratio();
    return screens.toGlobal(platform::Point{position.x() * r, position.y() * r});
}

} // namespace nerevo::CardScreens
