#pragma once

#include <string_view>

namespace nerevo::platform {

// Whether the desktop starts the program with the user's session: on Linux an XDG autostart
// entry of the application id (the user's own folder first) that is neither hidden nor
// switched off.
bool isLoginItemEnabled(std::string_view applicationId);

} // namespace nerevo::platform
