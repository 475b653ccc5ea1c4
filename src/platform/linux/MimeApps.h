#pragma once

// The desktop's choice of default applications (mimeapps.list).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo::platform {

// The mimeapps.list files in the order they are asked: for $XDG_CONFIG_HOME, each of
// $XDG_CONFIG_DIRS, then the "applications" folder of each XDG data folder, first the files of
// the current desktops ("<desktop>-mimeapps.list", from $XDG_CURRENT_DESKTOP, lower case),
// then "mimeapps.list".
std::vector<std::filesystem::path> mimeAppsListFiles();

// The desktop entry ids the files name under [Default Applications] for the type, in the
// order given, each once. Files that cannot be read are skipped.
std::vector<std::string> defaultApplicationIds(std::string_view mimeType,
                                               const std::vector<std::filesystem::path>& files);

} // namespace nerevo::platform
