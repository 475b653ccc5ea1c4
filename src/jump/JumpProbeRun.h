#pragma once

// One jump into a market application: the code checked, the application launched or found,
// its window looked at, brought to the front, the focus checked, the code and Return typed,
// and the window read again for the code. It never types when in doubt, and stops typing as
// soon as a newer jump supersedes it or the application loses the focus. A program on no
// accessibility bus is found by its windows on the desktop and its page read from the screen.
// Blocks its thread for seconds: run it off the main thread.

#include "jump/JumpCoordinator.h"
#include "jump/JumpProbe.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace nerevo::JumpProbe {

// The runs of this process share JumpCoordinator::shared(). Every failure is an outcome.
Outcome runJump(std::string_view code, const Target& target, const LaunchDependencies& dependencies,
                double timeoutSeconds = defaultJumpTimeout);

// Asks for the process's window to come to the front and reads the active window every 1 ms
// until it belongs to the process; false when it does not within the time.
bool activateAndWait(platform::Workspace& workspace, const platform::Clock& clock,
                     const std::function<void(double seconds)>& sleep, int processId,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));
// The same for one window of a program off the bus: in front once the active window is one of
// the program's windows.
bool activateWindowAndWait(platform::Workspace& workspace, const platform::Clock& clock,
                           const std::function<void(double seconds)>& sleep, std::uint32_t window,
                           const std::vector<std::uint32_t>& windows,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));

} // namespace nerevo::JumpProbe
