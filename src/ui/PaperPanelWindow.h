#pragma once

// What the kit's floating panels share: how the desktop is told about them, and moving a
// frameless window with the pointer.

#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace nerevo {

// Tells the desktop that the top-level window is a floating panel: a notification (then a
// utility) window on every desktop, kept out of the taskbar and pager. Called before the window
// is first shown, and again after its flags change.
void applyFloatingPanelHints(QWidget& window);
// Gives a shown floating panel the keyboard, whenever the user last touched this program.
void takeKeyboardFocus(QWidget& window);

// Moves a frameless top-level window with the pointer: the window manager moves it when it
// offers to; without one the window follows the mouse events of the press itself.
class PaperWindowDrag {
public:
    // On a left press at the global position: starts moving the window.
    void begin(QWidget* window, QPoint globalPress);
    // On a mouse move while the button is held: moves the window when the drag is by hand;
    // true when it did.
    bool move(QPoint global);
    void end();

private:
    QPointer<QWidget> window_;
    QPoint pressAt_;
    QPoint windowAt_;
};

} // namespace nerevo
