#pragma once

#include "platform/Screens.h"
#include "platform/StatusItem.h"

#include <memory>

namespace nerevo::platform::qt {

// The icon as the toolkit's tray icon: a StatusNotifierItem on the session bus where a watcher
// and a host are registered there, else an XEmbed icon in the X11 system tray, which it joins
// whenever a tray starts. Places are turned into global points through the screens. Needs the
// widget application object.
std::unique_ptr<StatusItem> makeStatusItem(const Screens& screens);

} // namespace nerevo::platform::qt
