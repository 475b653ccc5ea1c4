#pragma once

// The companion windows as the shell opens them. Each is made at an interface scale and kept;
// the windows themselves are built elsewhere, the shell only asks for them here.

#include "platform/Geometry.h"

#include <functional>
#include <memory>
#include <optional>

namespace nerevo {

// The first-run window.
class WelcomeWindow {
public:
    virtual ~WelcomeWindow() = default;

    std::function<void()> onTryDemo;
    std::function<void()> onOpenSettings;
    std::function<void()> onRequestPermission;
    std::function<void()> onClose;

    // Shows the window in front, active, with its permission state read anew.
    virtual void showWindow() = 0;
    virtual void close() = 0;
    // Its frame in global points; none when it is not on the screen.
    virtual std::optional<platform::Rect> frame() const = 0;
};

class ShellWindows {
public:
    virtual ~ShellWindows() = default;
    virtual std::unique_ptr<WelcomeWindow> makeWelcomeWindow(double scale) = 0;
};

} // namespace nerevo
