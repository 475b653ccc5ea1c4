#pragma once

// The shadow a frameless window of the program's own casts (the settings, first-run and hot-key
// recorder windows): with a compositing manager the window is translucent, its content has
// rounded corners and the shadow falls into a margin round the content, which the pointer
// passes through to the window below; without one there is no margin, and the content fills
// the window square and opaque. The window has an alpha channel either way (chosen when it is
// made, never after), so that it switches in place when a compositing manager starts or stops.

#include "platform/Compositing.h"
#include "ui/LayerShadow.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace nerevo {

class PaperWindowShadow final : public QWidget {
    Q_OBJECT

public:
    // A child of the top-level window over its whole area, under the content; made before the
    // window is first shown. corner: the content's corners under a compositing manager.
    PaperWindowShadow(QWidget& window, double corner);
    ~PaperWindowShadow() override;

    // The state from now on (none: never composited), applied at once.
    void follow(platform::CompositingState* state);
    bool composited() const { return composited_; }
    // The content keeps its place on the screen; the window grows or shrinks round it.
    void setComposited(bool composited);

    // The room round the content for the shadow; none without a compositing manager.
    QMargins margins() const { return margins_; }
    // The content's corner radius: the given one with a compositing manager, 0 without.
    double contentCorner() const { return composited_ ? corner_ : 0; }
    // The content's place in the window.
    QRect contentRect() const;

    // After a change, the window at its new size and least size: the owner places its content
    // in contentRect() with contentCorner() (also while the window is hidden, which hears of
    // its new size only when it is shown).
    std::function<void()> onChange;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyToWindow();

    QWidget& window_;
    double corner_;
    LayerShadow shadow_;
    bool composited_ = false;
    QMargins margins_;
    platform::CompositingState* state_ = nullptr;
    platform::CompositingState::ObserverId observer_ = 0;
};

} // namespace nerevo
