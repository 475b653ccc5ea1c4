#include "capture/overlay/QtRegionOverlayHost.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace nerevo {

namespace {

class OverlayWindowHandle final : public RegionOverlayHost::Window {
public:
    explicit OverlayWindowHandle(RegionOverlayWindow* window)
        : window_(window) {}
    ~OverlayWindowHandle() override { close(); }

    void orderFront() override {
        if (window_) {
            window_->orderFront();
        }
    }
    void makeKey() override {
        if (window_) {
            window_->makeKey();
        }
    }
    bool isVisible() const override { return window_ && window_->isUp(); }
    void close() override {
        if (window_) {
            window_->dismiss();
            window_ = nullptr;
        }
    }

private:
    QPointer<RegionOverlayWindow> window_;
};

constexpr auto kBackdropWait = std::chrono::milliseconds(300);

QImage toQImage(const platform::Image& image) {
    return QImage(image.rgba.data(), image.width, image.height, image.width * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

double overlapArea(const QRectF& a, const QRectF& b) {
    const QRectF both = a.intersected(b);
    return both.isEmpty() ? 0 : both.width() * both.height();
}

} // namespace

QScreen* QtRegionOverlayHost::screenFor(const platform::Rect& frame) const {
    const platform::Rect display = screens_.layout().toDisplay(frame);
    const QRectF wanted(display.x, display.y, display.width, display.height);
    QScreen* best = nullptr;
    double bestArea = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        // Qt keeps each screen's top left in display pixels and scales only its size.
        const QRect geometry = screen->geometry();
        const QRectF pixels(geometry.topLeft(),
                            QSizeF(geometry.size()) * screen->devicePixelRatio());
        const double area = overlapArea(wanted, pixels);
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

std::unique_ptr<RegionOverlayHost::Window>
QtRegionOverlayHost::openWindow(const platform::Rect& frame, Handlers handlers) {
    auto* window = new RegionOverlayWindow(frame, screenFor(frame), keys_);
    window->selectionView()->onFinish = std::move(handlers.onFinish);
    window->selectionView()->onCancel = std::move(handlers.onCancel);
    if (backdrops_) {
        window->awaitBackdrop();
        backdrops_->captureBackdrop(
            frame, [weak = QPointer(window)](std::optional<platform::Image> image) {
                if (weak) {
                    weak->setBackdrop(image ? std::optional(toQImage(*image)) : std::nullopt);
                }
            });
        // A busy work queue must not keep the overlay off the screen.
        QTimer::singleShot(kBackdropWait, window, [window] { window->setBackdrop(std::nullopt); });
    }
    window->orderFront();
    std::erase_if(windows_, [](const QPointer<RegionOverlayWindow>& w) { return !w; });
    windows_.emplace_back(window);
    return std::make_unique<OverlayWindowHandle>(window);
}

std::vector<RegionOverlayWindow*> QtRegionOverlayHost::openWindows() const {
    std::vector<RegionOverlayWindow*> open;
    for (const auto& window : windows_) {
        if (window && window->isUp()) {
            open.push_back(window);
        }
    }
    return open;
}

} // namespace nerevo
