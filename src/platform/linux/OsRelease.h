#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nerevo::platform {

// One variable of an os-release(5) file, its quotes and backslash escapes undone; none when
// the file does not assign it.
std::optional<std::string> osReleaseValue(std::string_view file, std::string_view key);

// The system's name with its version: PRETTY_NAME, else NAME ("Linux" when missing) and
// VERSION (or VERSION_ID).
std::string osReleaseName(std::string_view file);

} // namespace nerevo::platform
