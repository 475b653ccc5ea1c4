#pragma once

#include "platform/Geometry.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

namespace nerevo {

// The content of one overlay window: dims the screen, shows the hint pill, and lets the user
// drag a rectangle with a crosshair. Its logic works in the view's points with the origin at the
// lower left, y up, like the screen frame it covers (global points); the widget only turns Qt's
// pixels into those. Handles no keys itself.
class RegionSelectionView final : public QWidget {
    Q_OBJECT

public:
    // frame: the part of the desktop the view covers, in global points.
    explicit RegionSelectionView(const platform::Rect& frame, QWidget* parent = nullptr);

    // The finished rectangle in global points.
    std::function<void(const platform::Rect&)> onFinish;
    std::function<void()> onCancel;

    // Drawn under the dimming where the desktop cannot show what lies under a translucent window.
    void setBackdrop(QImage backdrop);
    const platform::Rect& selectionRect() const { return selectionRect_; }
    bool isDragging() const { return startPoint_.has_value(); }
    // A point of the widget in view points.
    platform::Point toView(const QPointF& widgetPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF toWidget(const platform::Rect& view) const;

    platform::Rect frame_;
    QImage backdrop_;
    std::optional<platform::Point> startPoint_;
    platform::Rect selectionRect_;
};

} // namespace nerevo
