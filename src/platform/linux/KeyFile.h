#pragma once

// Key files of the desktop (INI style): "[Group]" headers, "key=value" lines, "#" and ";"
// comments.

#include <functional>
#include <string_view>

namespace nerevo::platform {

// Calls back with each key and value of the named group, both trimmed of blanks, in order.
void forEachKeyInGroup(
    std::string_view text, std::string_view group,
    const std::function<void(std::string_view key, std::string_view value)>& visit);

// Without spaces, tabs and line ends at either end.
std::string_view trimKeyFileBlanks(std::string_view text);

} // namespace nerevo::platform
