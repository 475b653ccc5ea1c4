#pragma once

// What the X11 desktop offers windows beyond the core protocol.

namespace nerevo::platform::x11 {

// True while a compositing manager owns the _NET_WM_CM_S<screen> selection of the default
// screen: windows may then be translucent and cast their own shadows. Opens a connection of its
// own and waits for the display's answer, so it is called off the main thread.
bool hasCompositingManager();

} // namespace nerevo::platform::x11
