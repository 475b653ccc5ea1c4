#pragma once

// The X11 backends of the desktop facilities. Each opens its own connection to $DISPLAY and
// reads its events on a thread of its own; without a display they are still created and
// answer as a desktop with nothing on it.

#include "platform/Accessibility.h"
#include "platform/Compositing.h"
#include "platform/Pasteboard.h"
#include "platform/ProcessLauncher.h"
#include "platform/Queues.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <memory>

namespace nerevo::platform::x11 {

// Other applications' selected text is the PRIMARY selection, counted for an application
// only while a window of its process owns it; XFixes tells of each new owner. Roles, values,
// ranges and bounds come from the accessibility bus (AT-SPI) where it answers. Reading an
// element's children also reads each child's role, title, description and children, all at
// once; for half a second those answer for the child without asking again. "AXFocused" true
// gives an element the focus; "AXPress" is its press (or click, or activate) action.
std::unique_ptr<Accessibility> createAccessibility(MainQueue& mainQueue, bool withAtSpi = true);

// The frontmost application is the one of the window named by _NET_ACTIVE_WINDOW, or without
// a window manager the one with the input focus, checked every 0.25 s. Applications are
// named by their desktop entries (XDG data folders). frontmostProcessId reads
// _NET_ACTIVE_WINDOW (or the focus) at the moment it is asked. The running ones are those with a
// window and the children of the launcher, when one is given, that were started as applications.
std::unique_ptr<Workspace> createWorkspace(MainQueue& mainQueue,
                                           const ProcessLauncher* launcher = nullptr);

// RandR monitors; the work area from _NET_WORKAREA; the scale from Xft.dpi.
std::unique_ptr<Screens> createScreens();

// A compositing manager runs while it owns the _NET_WM_CM_S<screen> selection of the default
// screen: watched through XFixes, on a connection and a thread of its own.
std::unique_ptr<CompositingMonitor> createCompositingMonitor(MainQueue& mainQueue);

// CLIPBOARD. The change count moves with every new owner XFixes tells of, this program's own
// writes included. What this program writes it serves itself (TARGETS, TIMESTAMP, MULTIPLE,
// large targets incrementally) until another client takes the clipboard; when it goes while
// still the owner, a running clipboard manager is asked to keep the content (at most 1 s).
std::unique_ptr<Pasteboard> createPasteboard();

} // namespace nerevo::platform::x11
