#pragma once

#include "capture/RegionOverlayHost.h"
#include "capture/overlay/RegionSelectionView.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace nerevo {

// One screen's overlay: a frameless, translucent, full-screen window that stays above every
// other window and takes the keys while it is key. Its only child is the selection view.
class RegionOverlayWindow final : public QWidget {
    Q_OBJECT

public:
    using KeyMonitorSlot = std::shared_ptr<RegionOverlayHost::KeyMonitor>;

    // frame in global points; screen: the Qt screen that shows it (none: the primary).
    RegionOverlayWindow(const platform::Rect& frame, QScreen* screen, KeyMonitorSlot keys);

    RegionSelectionView* selectionView() const { return view_; }
    // Shows and raises it; while it waits for its backdrop, once that is there.
    void orderFront();
    // Raises it and gives it the keyboard, also when focus would go elsewhere; while it waits
    // for its backdrop, once that is there.
    void makeKey();
    // It stays off the screen until setBackdrop() says what to show under the dimming.
    void awaitBackdrop() { ready_ = false; }
    // None: nothing under it (or it came too late). Only the first answer counts.
    void setBackdrop(std::optional<QImage> backdrop);
    // On the screen, or about to be once its backdrop is there.
    bool isUp() const { return !dismissed_ && (!ready_ || isVisible()); }
    // Off the screen; the keyboard is let go and the window deleted once control returns.
    void dismiss();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    RegionSelectionView* view_;
    KeyMonitorSlot keys_;
    bool ready_ = true;
    bool wantsKey_ = false;
    bool dismissed_ = false;
};

} // namespace nerevo
