#pragma once

// What /proc tells of another process of this user.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo::platform {

// The value of one variable of the process's environment as it was started; none when it has
// no such variable or its environment cannot be read.
std::optional<std::string> processEnvironmentValue(int processId, std::string_view name);

// The desktop file of the launch that started the process (GIO_LAUNCHED_DESKTOP_FILE), unless
// the variable was inherited from a process that another launch started: the launcher then
// names that process in GIO_LAUNCHED_DESKTOP_FILE_PID.
std::filesystem::path launchedDesktopFile(int processId);

// The program file the process runs; empty when it cannot be read.
std::filesystem::path processExecutable(int processId);

} // namespace nerevo::platform
