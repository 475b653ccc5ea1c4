#pragma once

// The interface's colour values: one sRGB pair per named role, for the light and the dark
// appearance, and the user's choice between them.

#include <array>
#include <optional>
#include <string_view>

namespace nerevo {

// An sRGB colour, each component in 0...1.
struct SrgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    bool operator==(const SrgbColor&) const = default;
};

// "#RRGGBB" (the "#" optional, blanks and line breaks around it ignored) as an opaque colour;
// anything else gives none.
std::optional<SrgbColor> hexColor(std::string_view text);

// The appearance a view is drawn in.
enum class Appearance { light, dark };

struct PaperColorPair {
    std::string_view light;
    std::string_view dark;

    // The value for the appearance; a value that is not a colour gives fully transparent clear,
    // never black.
    SrgbColor color(Appearance appearance) const;
};

namespace PaperPalette {
// clang-format off
inline constexpr PaperColorPair primary{"#7A4C28", "#D3A374"};
inline constexpr PaperColorPair primaryHover{"#72520E", "#E8C583"};
inline constexpr PaperColorPair primaryPressed{"#5C420A", "#F0D1AC"};
inline constexpr PaperColorPair primarySoft{"#F3E9DA", "#2A2419"};
inline constexpr PaperColorPair onAccent{"#FFFEF8", "#1A1712"};
inline constexpr PaperColorPair textStrong{"#211E18", "#F2ECDF"};
inline constexpr PaperColorPair textBody{"#4A443A", "#CFC5B2"};
inline constexpr PaperColorPair textMuted{"#635B4E", "#A89E8B"};
inline constexpr PaperColorPair textSecondary{"#6B6051", "#CFC5B2"};
inline constexpr PaperColorPair textFaint{"#6D6555", "#9B937D"};
inline constexpr PaperColorPair paperAccent{"#8B661B", "#D9B36C"};
inline constexpr PaperColorPair paper{"#FAF7F0", "#1C1A16"};
inline constexpr PaperColorPair paperLineStrong{"#D6CBB8", "#443F36"};
inline constexpr PaperColorPair fieldFill{"#FAF7F0", "#1C1A16"};
inline constexpr PaperColorPair fieldBorder{"#988B75", "#726A5C"};
inline constexpr PaperColorPair paperLine{"#E2DACA", "#403B31"};
inline constexpr PaperColorPair paperLineSoft{"#EDE7DA", "#34302A"};
inline constexpr PaperColorPair softFill{"#F4EFE4", "#24211B"};
inline constexpr PaperColorPair hoverFill{"#E6E3DD", "#2E2C29"};
inline constexpr PaperColorPair paperRaised{"#FFFEF8", "#241F1A"};
inline constexpr PaperColorPair success{"#2F6B3A", "#7FCE8F"};
inline constexpr PaperColorPair danger{"#B42318", "#F97066"};
inline constexpr PaperColorPair warning{"#8A5A1F", "#F0C674"};
inline constexpr PaperColorPair caution{"#B5762A", "#D9A24A"};
inline constexpr PaperColorPair noticeFill{"#FBF1DE", "#2A2318"};
inline constexpr PaperColorPair noticeLine{"#E3C89E", "#5C4A1F"};
inline constexpr PaperColorPair noticeInk{"#8A5A1F", "#F0C674"};
// clang-format on

struct NamedPair {
    std::string_view name;
    const PaperColorPair* pair;
};

// Every pair under its name, in palette order.
inline constexpr std::array<NamedPair, 27> all{{
    {"primary", &primary},
    {"primaryHover", &primaryHover},
    {"primaryPressed", &primaryPressed},
    {"primarySoft", &primarySoft},
    {"onAccent", &onAccent},
    {"textStrong", &textStrong},
    {"textBody", &textBody},
    {"textMuted", &textMuted},
    {"textSecondary", &textSecondary},
    {"textFaint", &textFaint},
    {"paperAccent", &paperAccent},
    {"paper", &paper},
    {"paperLineStrong", &paperLineStrong},
    {"fieldFill", &fieldFill},
    {"fieldBorder", &fieldBorder},
    {"paperLine", &paperLine},
    {"paperLineSoft", &paperLineSoft},
    {"softFill", &softFill},
    {"hoverFill", &hoverFill},
    {"paperRaised", &paperRaised},
    {"success", &success},
    {"danger", &danger},
    {"warning", &warning},
    {"caution", &caution},
    {"noticeFill", &noticeFill},
    {"noticeLine", &noticeLine},
    {"noticeInk", &noticeInk},
}};
} // namespace PaperPalette

// The user's choice of appearance, stored as text in the settings record.
enum class AppearancePreference { system, light, dark };

inline constexpr AppearancePreference kAllAppearancePreferences[] = {
    AppearancePreference::system, AppearancePreference::light, AppearancePreference::dark};

// "system", "light" or "dark".
std::string_view toRaw(AppearancePreference preference);
// The three raw texts give their case; anything else none.
std::optional<AppearancePreference> appearancePreferenceFromRaw(std::string_view raw);
// How the stored setting is read: exactly "light" or "dark" (case-sensitive, untrimmed) give
// their case, every other text follows the system.
AppearancePreference parseAppearancePreference(std::string_view stored);
// The appearance the preference forces on the application; none to follow the system.
std::optional<Appearance> appearanceName(AppearancePreference preference);
// What users read: "跟随系统", "浅色", "深色".
std::string_view title(AppearancePreference preference);

// The settings window's three-way choice: the position shown for the stored text, and the
// preference for a picked position (clamped to the three choices).
std::size_t appearanceChoiceIndex(std::string_view stored);
AppearancePreference appearanceForChoice(long index);

} // namespace nerevo
