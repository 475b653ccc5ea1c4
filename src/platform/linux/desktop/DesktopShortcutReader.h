#pragma once

#include "platform/DesktopShortcuts.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace nerevo::platform::desktop {

// The shortcuts of the desktop this session runs, as $XDG_CURRENT_DESKTOP names it: GNOME and
// the desktops built on its window manager, Cinnamon and MATE through GSettings, KDE Plasma
// through its kglobalshortcutsrc. Other desktops have no list that can be read.
std::unique_ptr<DesktopShortcuts> createDesktopShortcuts();

// "<Control><Alt>t", "<Super>Left": the accelerator texts of GSettings. None for texts it
// cannot read and for keys without a virtual key code.
std::optional<DesktopShortcut> parseGtkAccelerator(std::string_view text);
// "Meta+Shift+Left": one key sequence as Qt writes it.
std::optional<DesktopShortcut> parseQtKeySequence(std::string_view text);
// Every shortcut currently set in a kglobalshortcutsrc.
std::vector<DesktopShortcut> parseKdeGlobalShortcuts(std::string_view fileText);

} // namespace nerevo::platform::desktop
