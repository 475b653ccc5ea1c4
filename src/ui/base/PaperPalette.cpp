#include "ui/base/PaperPalette.h"

#include "platform/Hex.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace nerevo {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

std::optional<SrgbColor> hexColor(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
    }
    if (text.size() != 6) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = platform::hexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return SrgbColor{static_cast<double>(value >> 16 & 0xFF) / 255,
                     static_cast<double>(value >> 8 & 0xFF) / 255,
                     static_cast<double>(value & 0xFF) / 255, 1};
}

SrgbColor PaperColorPair::color(Appearance appearance) const {
    return hexColor(appearance == Appearance::dark ? dark : light).value_or(SrgbColor{});
}

std::string_view toRaw(AppearancePreference preference) {
    switch (preference) {
    case AppearancePreference::light:
        return "light";
    case AppearancePreference::dark:
        return "dark";
    case AppearancePreference::system:
        break;
    }
    return "system";
}

std::optional<AppearancePreference> appearancePreferenceFromRaw(std::string_view raw) {
    for (AppearancePreference preference : kAllAppearancePreferences) {
        if (toRaw(preference) == raw) {
            return preference;
        }
    }
    return std::nullopt;
}

AppearancePreference parseAppearancePreference(std::string_view stored) {
    if (stored == "light") {
        return AppearancePreference::light;
    }
    if (stored == "dark") {
        return AppearancePreference::dark;
    }
    return AppearancePreference::system;
}

std::optional<Appearance> appearanceName(AppearancePreference preference) {
    switch (preference) {
    case AppearancePreference::light:
        return Appearance::light;
    case AppearancePreference::dark:
        return Appearance::dark;
    case AppearancePreference::system:
        break;
    }
    return std::nullopt;
}

std::string_view title(AppearancePreference preference) {
    switch (preference) {
    case AppearancePreference::light:
        return "浅色";
    case AppearancePreference::dark:
        return "深色";
    case AppearancePreference::system:
        break;
    }
    return "跟随系统";
}

std::size_t appearanceChoiceIndex(std::string_view stored) {
    const auto* begin = std::begin(kAllAppearancePreferences);
    return static_cast<std::size_t>(
        std::find(begin, std::end(kAllAppearancePreferences), parseAppearancePreference(stored)) -
        begin);
}

AppearancePreference appearanceForChoice(long index) {
    const long last = static_cast<long>(std::size(kAllAppearancePreferences)) - 1;
    return kAllAppearancePreferences[std::clamp(index, 0L, last)];
}

} // namespace nerevo
