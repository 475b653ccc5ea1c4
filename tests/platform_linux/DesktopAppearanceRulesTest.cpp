/*
 * Pins down how the text of a GTK settings file and a set of desktop readings become a dark flag
 * and a reduce-motion flag. The parser tests feed raw text and expect nullopt for a key that is
 * absent or unusable, and that is what lets fillFrom and the resolver fall through to a weaker
 * source. The resolver tests fill DesktopReadings by hand, so the rules run on plain values.
 */
#include "platform/linux/DesktopAppearanceRules.h"

#include <gtest/gtest.h>

using namespace nerevo::platform;
using namespace nerevo::platform::desktop;

namespace {

TEST(GtkSettings, ReadsTheSettingsGroupOnly) {
    // The text mixes line endings, spaces around the equals sign, quotes and both comment styles,
    // and the theme must still come out trimmed and unquoted. The [Other] group comes first, so a
    // parser that ignored groups and kept the first value would return Ignored.
    const GtkSettingsFile file = parseGtkSettings("# written by hand\n"
                                                  "[Other]\n"
                                                  "gtk-theme-name=Ignored\n"
                                                  "[Settings]\r\n"
                                                  "gtk-theme-name = \"Yaru-dark\"\r\n"
                                                  "; a comment\n"
                                                  "gtk-application-prefer-dark-theme=true\n"
                                                  "gtk-enable-animations=0\n"
                                                  "gtk-font-name=Cantarell 11\n");
    EXPECT_EQ(file.themeName, "Yaru-dark");
    EXPECT_EQ(file.preferDark, true);
    EXPECT_EQ(file.enableAnimations, false);

    // An unknown boolean word, an empty value and a key with no equals sign leave their fields
    // unset, not false or empty, so a later source can still supply them.
    const GtkSettingsFile odd = parseGtkSettings("[Settings]\ngtk-enable-animations=maybe\n"
                                                 "gtk-theme-name=\ngtk-application-prefer-dark-"
                                                 "theme");
    EXPECT_EQ(odd.themeName, std::nullopt);
    EXPECT_EQ(odd.enableAnimations, std::nullopt);
    EXPECT_EQ(odd.preferDark, std::nullopt);
    EXPECT_EQ(parseGtkSettings("").themeName, std::nullopt);
}

TEST(GtkSettings, TheFirstFileThatSetsAKeyWins) {
    GtkSettingsFile gtk4 = parseGtkSettings("[Settings]\ngtk-theme-name=Adwaita\n");
    // The theme is already set and stays Adwaita, while the animations value is missing from the
    // first text and comes from the second.
    gtk4.fillFrom(parseGtkSettings("[Settings]\ngtk-theme-name=Adwaita-dark\n"
                                   "gtk-enable-animations=false\n"));
    EXPECT_EQ(gtk4.themeName, "Adwaita");
    EXPECT_EQ(gtk4.enableAnimations, false);
}

TEST(DesktopAppearance, ThemeNames) {
    for (const char* dark : {"Adwaita-dark", "Adwaita:dark", "Yaru-Dark", "Breeze Dark", "DARK"}) {
        EXPECT_TRUE(gtkThemeLooksDark(dark)) << dark;
    }
    for (const char* light : {"Adwaita", "Yaru", "HighContrast", ""}) {
        EXPECT_FALSE(gtkThemeLooksDark(light)) << light;
    }
}

TEST(DesktopAppearance, PortalFirstThenTheGtkTheme) {
    struct Case {
        const char* what;
        DesktopReadings readings;
        bool dark;
    };
    GtkSettingsFile preferDark;
    preferDark.preferDark = true;
    GtkSettingsFile darkFile;
    darkFile.themeName = "Adwaita-dark";
    // Readings a row does not name stay unset. A light theme name from a stronger source ends the
    // search: with GTK_THEME as Adwaita, the dark preference in the file is not consulted.
    const Case cases[] = {
        {"nothing known", {}, false},
        {"portal prefers dark", {.colorScheme = 1u, .portalGtkTheme = "Adwaita"}, true},
        {"portal prefers light over a dark theme",
         {.colorScheme = 2u, .gtkThemeVariable = "Adwaita:dark"},
         false},
        {"no preference: the theme decides",
         {.colorScheme = 0u, .portalGtkTheme = "Yaru-dark"},
         true},
        {"an unknown scheme counts as none",
         {.colorScheme = 7u, .portalGtkTheme = "Yaru-dark"},
         true},
        {"GTK_THEME before the desktop's theme",
         {.gtkThemeVariable = "Adwaita", .portalGtkTheme = "Adwaita-dark"},
         false},
        {"the desktop's theme before settings.ini",
         {.portalGtkTheme = "Adwaita", .files = darkFile},
         false},
        {"settings.ini theme", {.files = darkFile}, true},
        {"settings.ini dark preference", {.files = preferDark}, true},
        {"GTK_THEME overrides the preference",
         {.gtkThemeVariable = "Adwaita", .files = preferDark},
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveDesktopAppearance(c.readings).dark, c.dark) << c.what;
    }
}

TEST(DesktopAppearance, ReduceMotionOnlyWhenAnimationsAreOff) {
    GtkSettingsFile off;
    off.enableAnimations = false;
    GtkSettingsFile on;
    on.enableAnimations = true;
    EXPECT_FALSE(resolveDesktopAppearance({}).reduceMotion);
    EXPECT_TRUE(resolveDesktopAppearance({.portalEnableAnimations = false}).reduceMotion);
    // The portal says animations are on and the file says off; the portal's answer wins.
    EXPECT_FALSE(
        resolveDesktopAppearance({.portalEnableAnimations = true, .files = off}).reduceMotion);
    EXPECT_TRUE(resolveDesktopAppearance({.files = off}).reduceMotion);
    EXPECT_FALSE(resolveDesktopAppearance({.files = on}).reduceMotion);
}

} // namespace
