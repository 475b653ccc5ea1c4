#pragma once

// What the window manager is told of a top-level window beyond Qt's own flags, written on Qt's
// own X connection so that it lands before Qt maps the window. Without X11 nothing happens.

class QPoint;
class QWindow;

namespace nerevo::platform::qt {

// A floating panel: typed _NET_WM_WINDOW_TYPE_NOTIFICATION, then _UTILITY; on every desktop
// (_NET_WM_DESKTOP 0xFFFFFFFF, _NET_WM_STATE_STICKY); kept out of the taskbar and pager
// (_NET_WM_STATE_SKIP_TASKBAR, _SKIP_PAGER; the states before the window is first mapped: Qt
// merges its own states into them). Creates the native window when there is none yet. Qt writes
// the window type again when the window's flags change, so callers apply the hints again after
// that. A panel the user keeps (utility) is typed _NET_WM_WINDOW_TYPE_UTILITY alone.
enum class FloatingPanelType { notification, utility };
void setX11FloatingPanelHints(QWindow& window,
                              FloatingPanelType panelType = FloatingPanelType::notification);

// A window that draws a shadow into the given margins around what it shows: pointer input goes
// only to the part inside them (the input region of the shape extension, through XFixes), so
// that a press on the shadow reaches the window below, and the window manager hears of the
// margins (_GTK_FRAME_EXTENTS) to place and snap the visible part. All 0: the whole window.
// Called again whenever the window's size changes.
void setX11ShadowMargins(QWindow& window, int left, int right, int top, int bottom);

// Asks for the window to take the keyboard now: Qt's request, and the window manager asked at
// the server's current time, so that no stale timestamp makes it refuse.
void activateX11Window(QWindow& window);

// Hands a drag of the window to the window manager (_NET_WM_MOVERESIZE) as if it had started at
// the press, a global position in Qt's points: the window then follows the pointer by its whole
// travel since the press. Called while the button is still held. False, with nothing sent, where
// no window manager offers such moves.
bool startX11WindowMove(QWindow& window, const QPoint& globalPress);

} // namespace nerevo::platform::qt
