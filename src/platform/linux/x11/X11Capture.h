#pragma once

#include "platform/ScreenCapture.h"

#include <memory>

namespace nerevo::platform::x11 {

// The displays are the RandR monitors (the primary first), each as wide as it is in pixels;
// images are read from the root window. X11 has no capture permission: the quick test always
// says yes and asking for it does nothing. Without a display it is still created and every
// display query and capture fails.
std::unique_ptr<ScreenCapture> createScreenCapture();

} // namespace nerevo::platform::x11
