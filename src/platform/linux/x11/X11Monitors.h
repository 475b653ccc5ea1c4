#pragma once

// The monitors of an X screen, as the screens and the screen capture both read them. Internal
// to the X11 backends; each call is a round trip.

#include "platform/Screens.h"

#include <vector>

#include <xcb/xcb.h>

namespace nerevo::platform::x11 {

// Whether the display lists monitors (RandR 1.5).
bool hasRandrMonitors(xcb_connection_t* connection);

// The RandR monitors of the root window in the display's order; without them (or when the
// display lists none) the whole screen as one primary monitor. No work areas.
std::vector<DisplayMonitor> readMonitors(xcb_connection_t* connection, xcb_window_t root,
                                         bool randrMonitors);

} // namespace nerevo::platform::x11
