#pragma once

// How the Linux desktop's appearance and animation settings turn into SystemAppearance::State.
// The readers (the desktop portal, GTK_THEME, GTK's settings.ini) fill DesktopReadings; these
// rules decide.

#include "platform/SystemAppearance.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo::platform::desktop {

// The keys of a GTK settings.ini that matter here.
struct GtkSettingsFile {
    std::optional<std::string> themeName; // gtk-theme-name
    std::optional<bool> preferDark;       // gtk-application-prefer-dark-theme
    std::optional<bool> enableAnimations; // gtk-enable-animations
    // Keys this file lacks are taken from the other one.
    void fillFrom(const GtkSettingsFile& other);
};

// Reads the [Settings] group; unreadable values are left out.
GtkSettingsFile parseGtkSettings(std::string_view text);

// "Adwaita-dark", "Adwaita:dark", "Yaru-Dark", "Breeze Dark"…
bool gtkThemeLooksDark(std::string_view themeName);

struct DesktopReadings {
    // org.freedesktop.appearance color-scheme: 0 no preference, 1 prefers dark, 2 prefers light.
    std::optional<std::uint32_t> colorScheme{};
    std::optional<std::string> gtkThemeVariable{}; // GTK_THEME
    std::optional<std::string> portalGtkTheme{};   // org.gnome.desktop.interface gtk-theme
    std::optional<bool> portalEnableAnimations{};  // org.gnome.desktop.interface enable-animations
    GtkSettingsFile files{};
};

// Dark from the portal's colour scheme when it states a preference; otherwise from the GTK theme
// (GTK_THEME before the desktop's theme setting before settings.ini, or settings.ini's dark
// preference). Reduce motion when the desktop turned animations off; false when unknown.
SystemAppearance::State resolveDesktopAppearance(const DesktopReadings& readings);

} // namespace nerevo::platform::desktop
