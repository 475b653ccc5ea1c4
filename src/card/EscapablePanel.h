#pragma once

// The panel of the floating card and of notices: a frameless tool window above other windows,
// on every desktop and out of the taskbar. It takes the keyboard only while acceptsKey is on;
// otherwise neither showing it nor clicking it moves the focus. With a compositing manager it
// is translucent around its rounded content and casts the kit's shadow into a margin of its
// own, which the pointer passes through; without one it is opaque and cut to the rounded
// content, so no corner shows black. Its window always has an alpha channel, so that it follows
// a compositing manager started or stopped while it is shown without being made anew.

#include "ui/LayerShadow.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;
class QPainterPath;
class QPropertyAnimation;

namespace nerevo {

// The card's rounded box in a window's coordinates: what a panel without a compositing manager
// is cut to.
QPainterPath roundedCardShape(const QRect& rect);
// The room a card's window leaves around the card for the shadow it casts.
QMargins cardShadowMargins(const LayerShadow& shadow);
// New flags for a shown top-level window, changed on its native window in place (setting the
// widget's flags would hide it), and the floating panel's hints written again.
void replaceWindowFlags(QWidget& window, Qt::WindowFlags flags, bool keptByUser);
// Puts view into panel in place of the current content, which is hidden and deleted later.
void replaceContentView(QWidget& panel, QPointer<QWidget>& content, QWidget* view);

class EscapablePanel final : public QWidget {
    Q_OBJECT

public:
    explicit EscapablePanel(bool compositing, QWidget* parent = nullptr);
    ~EscapablePanel() override;

    bool compositing() const { return compositing_; }
    // A compositing manager started or stopped: the content keeps its frame, the window grows
    // or loses the shadow's margins and is drawn anew.
    void setCompositing(bool compositing);
    // Whether the panel may take the keyboard; false at creation.
    bool acceptsKey() const { return acceptsKey_; }
    void setAcceptsKey(bool accepts);
    bool canBecomeKeyWindow() const { return acceptsKey_; }
    bool canBecomeMainWindow() const { return false; }

    // The panel's own key presses (it has the keyboard only with acceptsKey): true when taken.
    std::function<bool(const QKeyEvent&)> onKeyDown;

    // The card or notice; the panel takes it and lays it out inside the shadow's margins.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }
    // Room around the content for the shadow; none without compositing.
    QMargins shadowMargins() const { return margins_; }
    // The content's frame on the desktop (Qt's coordinates); the window is larger by the
    // margins. An animated change takes the standard duration (none under reduced motion).
    QRect contentFrame() const;
    void setContentFrame(const QRect& frame, bool animated = false);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWindowFlags();
    void keepRequestedPosition();
    void layoutContent();

    bool compositing_;
    bool acceptsKey_ = false;
    QMargins margins_;
    LayerShadow shadow_;
    QPointer<QWidget> content_;
    QPointer<QPropertyAnimation> animation_;
    // The window's geometry last asked for, and whether it was asserted again since.
    std::optional<QRect> requested_;
    bool reasserted_ = false;
};

} // namespace nerevo
