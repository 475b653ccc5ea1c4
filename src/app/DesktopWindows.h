#pragma once

// The companion windows that exist on this desktop, as the shell asks for them: the console.

#include "app/shell/ShellWindows.h"

namespace nerevo {

class DesktopWindows final : public ShellWindows {
public:
    // No first-run window yet.
    std::unique_ptr<WelcomeWindow> makeWelcomeWindow(double) override { return nullptr; }
    std::unique_ptr<ConsolePanel> makeConsole(double scale) override;
};

} // namespace nerevo
