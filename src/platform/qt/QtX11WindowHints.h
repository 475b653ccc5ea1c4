#pragma once

// What the window manager is told of a top-level window beyond Qt's own flags, written on Qt's
// own X connection so that it lands before Qt maps the window. Without X11 nothing happens.

#include <initializer_list>

class QWindow;

namespace nerevo::platform::qt {

enum class X11WindowType { notification, utility };

struct X11PanelHints {
    // _NET_WM_WINDOW_TYPE, most specific first.
    std::initializer_list<X11WindowType> types;
    // _NET_WM_DESKTOP 0xFFFFFFFF.
    bool allDesktops = true;
    // _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER, kept beside the states Qt sets.
    bool skipTaskbar = true;
};

// Creates the native window when there is none yet. Qt writes the window type again when the
// window's flags change, so callers apply the hints again after that.
void setX11PanelHints(QWindow& window, const X11PanelHints& hints);

} // namespace nerevo::platform::qt
