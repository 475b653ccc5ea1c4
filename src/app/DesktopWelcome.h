#pragma once

// The first-run window the shell opens, on this desktop: the companion window under the shell's
// interface.

#include "app/shell/ShellWindows.h"
#include "windows/WelcomeWindowController.h"

#include <memory>

namespace nerevo {

std::unique_ptr<WelcomeWindow> makeDesktopWelcomeWindow(double scale,
                                                        WelcomeWindowController::Sources sources,
                                                        WelcomeWindow::Handlers handlers);

} // namespace nerevo
