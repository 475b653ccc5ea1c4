#pragma once

#include "capture/RegionOverlayHost.h"
#include "capture/ScreenRegionCapture.h"
#include "capture/overlay/RegionOverlayWindow.h"
#include "platform/Screens.h"

#include <QPointer>

class QScreen;

namespace nerevo {

// The overlay on Qt's screens: each frame (global points) goes to the screen that shows that
// part of the desktop.
class QtRegionOverlayHost final : public RegionOverlayHost {
public:
    // backdrops: where the screen is captured for desktops that do not composite translucent
    // windows; none shows the windows translucent whatever the desktop.
    explicit QtRegionOverlayHost(const platform::Screens& screens,
                                 ScreenRegionCapture* backdrops = nullptr)
        : screens_(screens)
        , backdrops_(backdrops) {}

    std::unique_ptr<Window> openWindow(const platform::Rect& frame, Handlers handlers) override;
    void setKeyMonitor(KeyMonitor monitor) override { *keys_ = std::move(monitor); }

    // The Qt screen whose pixels on the display overlap the frame most; none without screens.
    QScreen* screenFor(const platform::Rect& frame) const;
    // The windows opened and not yet closed, in order.
    std::vector<RegionOverlayWindow*> openWindows() const;

private:
    const platform::Screens& screens_;
    ScreenRegionCapture* backdrops_;
    RegionOverlayWindow::KeyMonitorSlot keys_ = std::make_shared<RegionOverlayHost::KeyMonitor>();
    std::vector<QPointer<RegionOverlayWindow>> windows_;
};

} // namespace nerevo
