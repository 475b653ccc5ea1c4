#pragma once

// The window of one pinned card: a frameless, resizable utility window on every desktop and
// out of the taskbar, normal or kept above other windows. It is moved by its card's background
// and header and resized by thin grips along the card's edges; the window manager does both
// when it offers to, otherwise the panel follows the mouse itself. It takes the keyboard when it
// is brought to the front and when it is pressed, never on its own. With a compositing manager
// the card casts the kit's shadow into a margin of the window that the pointer passes through;
// without one the window is the card, cut to its rounded box. Frames and size limits are the
// card's: the margin comes on top.

#include "ui/LayerShadow.h"

#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;

namespace nerevo {

class PinnedCardPanel final : public QWidget {
    Q_OBJECT

public:
    explicit PinnedCardPanel(bool compositing, QWidget* parent = nullptr);
    ~PinnedCardPanel() override;

    bool compositing() const { return compositing_; }
    // A compositing manager started or stopped: the card keeps its frame, the window grows or
    // loses the shadow's margins and is drawn anew.
    void setCompositing(bool compositing);
    QMargins shadowMargins() const { return margins_; }

    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return false; }

    // Esc that the key handler did not take.
    std::function<void()> onCancel;
    std::function<void()> onBecomeKey;
    std::function<void()> onResignKey;
    // Every key press first: true when taken.
    std::function<bool(const QKeyEvent&)> onKeyDown;
    // A context menu asked for anywhere on the card, at a global position.
    std::function<void(QPoint)> onContextMenu;
    // The user changed the window's size (an edge grip, or the window manager).
    std::function<void()> onResized;

    // The card; the panel takes it and sizes it to the whole window.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }

    bool isAbove() const { return above_; }
    // Above other windows (the window manager's "above" state) or normal, changed in place.
    void setAbove(bool above);
    // Shows the window in front of the others without taking the keyboard.
    void orderFront();
    // Shows it in front and gives it the keyboard.
    void makeKeyAndOrderFront();
    // The card's frame (Qt's coordinates), and setting it without telling onResized.
    QRect frame() const;
    void setFrame(const QRect& frame);
    // The card's least and largest size.
    void setFrameSizeLimits(QSize least, QSize most);
    QSize frameMinimumSize() const { return least_; }
    QSize frameMaximumSize() const { return most_; }

    // The grips along the edges: left, top, right, bottom and the four corners.
    const std::vector<QWidget*>& edgeGrips() const { return grips_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWindowFlags();
    void layoutParts();

    bool compositing_;
    QMargins margins_;
    LayerShadow shadow_;
    QSize least_{0, 0};
    QSize most_{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    bool above_ = false;
    bool settingFrame_ = false;
    QPointer<QWidget> content_;
    std::vector<QWidget*> grips_;
};

} // namespace nerevo
