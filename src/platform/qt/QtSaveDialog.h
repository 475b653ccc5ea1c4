#pragma once

// The toolkit's modal save dialog, which may create folders.

#include <filesystem>
#include <optional>
#include <string>

namespace nerevo::platform::qt {

// None when the user cancelled.
std::optional<std::filesystem::path> chooseSaveFile(const std::string& title,
                                                    const std::string& proposedName);

} // namespace nerevo::platform::qt
