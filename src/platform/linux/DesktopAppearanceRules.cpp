#include "platform/linux/DesktopAppearanceRules.h"

#include "platform/linux/KeyFile.h"

#include <algorithm>
#include <cctype>

namespace nerevo::platform::desktop {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

std::optional<bool> parseFlag(std::string_view value) {
    const std::string v = lower(unquote(value));
    if (v == "1" || v == "true" || v == "yes") {
        return true;
    }
    if (v == "0" || v == "false" || v == "no") {
        return false;
    }
    return std::nullopt;
}

} // namespace

void GtkSettingsFile::fillFrom(const GtkSettingsFile& other) {
    if (!themeName) {
        themeName = other.themeName;
    }
    if (!preferDark) {
        preferDark = other.preferDark;
    }
    if (!enableAnimations) {
        enableAnimations = other.enableAnimations;
    }
}

GtkSettingsFile parseGtkSettings(std::string_view text) {
    GtkSettingsFile file;
    forEachKeyInGroup(text, "Settings", [&](std::string_view key, std::string_view value) {
        if (key == "gtk-theme-name") {
            const std::string_view name = trimKeyFileBlanks(unquote(value));
            if (!name.empty()) {
                file.themeName = std::string(name);
            }
        } else if (key == "gtk-application-prefer-dark-theme") {
            file.preferDark = parseFlag(value);
        } else if (key == "gtk-enable-animations") {
            file.enableAnimations = parseFlag(value);
        }
    });
    return file;
}

bool gtkThemeLooksDark(std::string_view themeName) {
    return lower(themeName).find("dark") != std::string::npos;
}

SystemAppearance::State resolveDesktopAppearance(const DesktopReadings& readings) {
    SystemAppearance::State state;
    if (readings.colorScheme == 1u) {
        state.dark = true;
    } else if (readings.colorScheme == 2u) {
        state.dark = false;
    } else {
        const std::optional<std::string>& theme =
            readings.gtkThemeVariable ? readings.gtkThemeVariable
            : readings.portalGtkTheme ? readings.portalGtkTheme
                                      : readings.files.themeName;
        state.dark = (theme && gtkThemeLooksDark(*theme)) ||
                     (!readings.gtkThemeVariable && readings.files.preferDark.value_or(false));
    }
    if (readings.portalEnableAnimations) {
        state.reduceMotion = !*readings.portalEnableAnimations;
    } else if (readings.files.enableAnimations) {
        state.reduceMotion = !*readings.files.enableAnimations;
    }
    return state;
}

} // namespace nerevo::platform::desktop
