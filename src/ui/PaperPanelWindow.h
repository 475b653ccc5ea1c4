#pragma once

// What the kit's floating panels share: how the desktop is told about them, and moving a
// frameless window with the pointer.

#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace nerevo {

// Tells the desktop that the top-level window is a floating panel: a notification (then a
// utility) window on every desktop, kept out of the taskbar and pager. Called before the window
// is first shown, and again after its flags change. A panel the user keeps on screen (a
// pinned card) is a utility window only.
void applyFloatingPanelHints(QWidget& window, bool keptByUser = false);
// Gives a shown floating panel the keyboard, whenever the user last touched this program.
void takeKeyboardFocus(QWidget& window);

// Whether a compositing manager draws the panel's window, as the panel last heard: the panel
// notes it on its window, and the windows that belong to it (a bubble) read it there.
void setWindowComposited(QWidget& window, bool composited);
bool windowIsComposited(const QWidget& window);
// A panel that casts its shadow into a margin of its own: only the rest of the window takes
// the pointer, and the window manager places the window by that rest. Empty margins: the whole
// window again.
void setPanelShadowMargins(QWidget& window, const QMargins& margins);

// Moves a frameless top-level window by the pointer's travel since the press, once the pointer
// has travelled the desktop's drag distance with the button held: a click, or a tremble of the
// hand, leaves the window where it is. The window manager moves it from there where it offers
// to; without one the window follows the mouse events of the press itself.
class PaperWindowDrag {
public:
    // On a left press at the global position: the window may be dragged from here.
    void begin(QWidget* window, QPoint globalPress);
    // On a mouse move while the button is held; true from the press on (the move goes to no
    // view), whether or not the window has moved yet.
    bool move(QPoint global);
    void end();

private:
    enum class State { pressed, byHand, byWindowManager };
    QPointer<QWidget> window_;
    State state_ = State::pressed;
    QPoint pressAt_;
    QPoint windowAt_;
};

} // namespace nerevo
