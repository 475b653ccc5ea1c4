#pragma once

#include "capture/RegionOverlayHost.h"
#include "capture/overlay/RegionSelectionView.h"

#include <QWidget>
#include <memory>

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
    // Raises it and gives it the keyboard, also when focus would go elsewhere.
    void makeKey();
    // Off the screen; the keyboard is let go and the window deleted once control returns.
    void dismiss();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    RegionSelectionView* view_;
    KeyMonitorSlot keys_;
};

} // namespace nerevo
