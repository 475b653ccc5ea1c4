#pragma once

// The desktop's settings as its settings manager publishes them (the XSETTINGS protocol: the
// owner of _XSETTINGS_S<screen> keeps them in its _XSETTINGS_SETTINGS property). Internal to
// the X11 backends.

#include <cstdint>
#include <optional>
#include <string_view>

#include <xcb/xcb.h>

namespace nerevo::platform::x11 {

// The integer setting of that name in the property's bytes; none when there is no such
// integer or the bytes do not hold a well-formed list.
std::optional<std::int32_t> xsettingsInteger(std::string_view property, std::string_view name);

// The integer setting of the screen's settings manager; none without a manager or the setting.
// Round trips on the connection.
std::optional<std::int32_t> readXSettingsInteger(xcb_connection_t* connection, int screenNumber,
                                                 std::string_view name);

} // namespace nerevo::platform::x11
