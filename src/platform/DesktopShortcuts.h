#pragma once

#include "platform/HotkeyModifier.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace nerevo::platform {

// One enabled shortcut of the desktop's own (window manager, shell, media keys).
struct DesktopShortcut {
    std::uint32_t keyCode = 0;   // virtual key code
    std::uint32_t modifiers = 0; // hot-key mask
    bool operator==(const DesktopShortcut&) const = default;
};

// The shortcuts the running desktop has taken for itself, where it lets programs read them.
class DesktopShortcuts {
public:
    virtual ~DesktopShortcuts() = default;
    // None when the desktop's list cannot be read. Shortcuts on keys without a virtual key
    // code are left out.
    virtual std::optional<std::vector<DesktopShortcut>> shortcuts() = 0;
};

} // namespace nerevo::platform
