#pragma once

#include "platform/Alerts.h"

#include <memory>

namespace nerevo::platform::qt {

// Alerts as the toolkit's message boxes, titled "禾鸢", kept above other windows. Needs the
// widget application object.
std::unique_ptr<Alerts> makeQtAlerts();

} // namespace nerevo::platform::qt
