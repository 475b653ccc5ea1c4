#pragma once

// The companion windows that exist on this desktop, as the shell asks for them: the first-run
// window, the console and the recent jumps.

#include "app/shell/ShellWindows.h"
#include "appsettings/AppSettingsStore.h"
#include "jump/JumpProbe.h"
#include "platform/Compositing.h"

#include <functional>

namespace nerevo {

class DesktopWindows final : public ShellWindows {
public:
    // The desktop the first-run window asks whether market applications are installed; the
    // compositing manager's state it follows.
    DesktopWindows(const JumpProbe::Desktop& desktop, platform::CompositingState& compositing)
        : desktop_(desktop)
        , compositing_(compositing) {}

    // Where the windows read the settings the delegate holds; set once the delegate exists.
    std::function<AppSettingsStore::Snapshot()> settings;

    std::unique_ptr<WelcomeWindow> makeWelcomeWindow(double scale,
                                                     WelcomeWindow::Handlers handlers) override;
    std::unique_ptr<ConsolePanel> makeConsole(double scale,
                                              ConsolePanel::Handlers handlers) override;
    std::unique_ptr<RecentJumpsPanel> makeRecentJumps(double scale,
                                                      RecentJumpsPanel::Handlers handlers) override;

private:
    const JumpProbe::Desktop& desktop_;
    platform::CompositingState& compositing_;
};

} // namespace nerevo
