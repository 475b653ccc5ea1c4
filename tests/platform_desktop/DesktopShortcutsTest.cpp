#include "core/HotkeyAvailability.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/desktop/DesktopShortcutReader.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gio/gio.h>
#include <gtest/gtest.h>

using namespace nerevo;
using platform::DesktopShortcut;
namespace desktop = platform::desktop;
namespace mod = HotkeyModifier;

namespace {

// GSettings reads its schemas once per process: the test schemas and the in-memory backend
// are chosen before any test runs.
class GSettingsSandbox : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("GSETTINGS_SCHEMA_DIR", NEREVO_TEST_SCHEMA_DIR, 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
    }
};

const auto* const kSandbox = ::testing::AddGlobalTestEnvironment(new GSettingsSandbox);

bool contains(const std::vector<DesktopShortcut>& list, DesktopShortcut shortcut) {
    return std::find(list.begin(), list.end(), shortcut) != list.end();
}

} // namespace

TEST(DesktopShortcuts, GtkAccelerators) {
    const std::pair<const char*, std::optional<DesktopShortcut>> cases[] = {
        {"<Alt>F4", DesktopShortcut{118, mod::option}},
        {"<Super>h", DesktopShortcut{4, mod::command}},
        {"<Super>H", DesktopShortcut{4, mod::command}},
        {"<Primary><Alt>t", DesktopShortcut{17, mod::control | mod::option}},
        {"<Shift><Control><Alt>Escape", DesktopShortcut{53, mod::all & ~mod::command}},
        {"<Ctrl><Super>Left", DesktopShortcut{123, mod::control | mod::command}},
        {"<Alt>space", DesktopShortcut{49, mod::option}},
        {"<Mod4>Return", DesktopShortcut{36, mod::command}},
        {"F10", DesktopShortcut{109, 0}},
        {"<Super>Above_Tab", std::nullopt},
        {"XF86AudioMute", std::nullopt},
        {"<Hyper>a", std::nullopt},
        {"<Alt", std::nullopt},
        {"disabled", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(desktop::parseGtkAccelerator(text), expected) << text;
    }
}

TEST(DesktopShortcuts, QtKeySequences) {
    const std::pair<const char*, std::optional<DesktopShortcut>> cases[] = {
        {"Alt+F4", DesktopShortcut{118, mod::option}},
        {"Meta+Shift+Left", DesktopShortcut{123, mod::command | mod::shift}},
        {"Ctrl+Alt+T", DesktopShortcut{17, mod::control | mod::option}},
        {"Meta+Esc", DesktopShortcut{53, mod::command}},
        {"Alt+Space", DesktopShortcut{49, mod::option}},
        {"Meta+Return", DesktopShortcut{36, mod::command}},
        {"Meta+Enter", DesktopShortcut{76, mod::command}},
        {"Meta+1", DesktopShortcut{18, mod::command}},
        {"Num+Meta+5", std::nullopt},
        {"Meta+Media Play", std::nullopt},
        {"none", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(desktop::parseQtKeySequence(text), expected) << text;
    }
}

TEST(DesktopShortcuts, KdeFileListsCurrentShortcutsOnly) {
    const char* file = "[kwin]\n"
                       "_k_friendly_name=KWin\n"
                       "Window Close=Alt+F4,Alt+F4,Close Window\n"
                       "Walk Through Windows=Alt+Tab\\tMeta+Tab,Alt+Tab,Walk Through Windows\n"
                       "Window Maximize=none,Meta+PgUp,Maximize Window\n"
                       "Show Desktop=Meta+D,none,Peek at Desktop\n"
                       "\n"
                       "[services][org.kde.konsole.desktop]\n"
                       "_launch=Ctrl+Alt+T\n";
    EXPECT_EQ(desktop::parseKdeGlobalShortcuts(file),
              (std::vector<DesktopShortcut>{{118, mod::option},
                                            {48, mod::option},
                                            {48, mod::command},
                                            {2, mod::command},
                                            {17, mod::control | mod::option}}));
}

TEST(DesktopShortcuts, PlasmaSession) {
    platform::fake::TemporaryDirectory dir;
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    auto shortcuts = desktop::createDesktopShortcuts();
    EXPECT_EQ(shortcuts->shortcuts(), std::nullopt) << "no file to read";
    std::ofstream(dir.path() / "kglobalshortcutsrc")
        << "[kwin]\nWindow Close=Alt+F4,Alt+F4,Close\n";
    const HotkeyBinding altF4{HotkeyBinding::Key::keyboard(118), mod::option};
    EXPECT_TRUE(HotkeyAvailability::isSystemSymbolicHotKey(altF4, *shortcuts));
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(DesktopShortcuts, GnomeSessionReadsSchemasAndCustomShortcuts) {
    ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    auto shortcuts = desktop::createDesktopShortcuts();
    auto list = shortcuts->shortcuts();
    ASSERT_TRUE(list);
    EXPECT_TRUE(contains(*list, {118, mod::option})) << "the window manager's close";
    EXPECT_TRUE(contains(*list, {37, mod::command})) << "the screen lock";

    GSettings* wm = g_settings_new("org.gnome.desktop.wm.keybindings");
    const gchar* none[] = {nullptr};
    g_settings_set_strv(wm, "close", none);
    GSettings* keys = g_settings_new("org.gnome.settings-daemon.plugins.media-keys");
    const gchar* paths[] = {"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/c0/",
                            "not a path", "/two//slashes/", nullptr};
    g_settings_set_strv(keys, "custom-keybindings", paths);
    GSettings* custom = g_settings_new_with_path(
        "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", paths[0]);
    g_settings_set_string(custom, "binding", "<Primary><Alt>k");

    list = shortcuts->shortcuts();
    ASSERT_TRUE(list);
    EXPECT_FALSE(contains(*list, {118, mod::option})) << "switched off by the user";
    EXPECT_TRUE(contains(*list, {40, mod::control | mod::option})) << "the user's own";

    g_settings_reset(wm, "close");
    g_settings_reset(keys, "custom-keybindings");
    g_settings_reset(custom, "binding");
    g_object_unref(custom);
    g_object_unref(keys);
    g_object_unref(wm);
}

TEST(DesktopShortcuts, OtherDesktopsHaveNoList) {
    for (const char* name : {"XFCE", "", "LXQt"}) {
        ::setenv("XDG_CURRENT_DESKTOP", name, 1);
        EXPECT_EQ(desktop::createDesktopShortcuts()->shortcuts(), std::nullopt) << name;
    }
    ::setenv("XDG_CURRENT_DESKTOP", "MATE", 1);
    EXPECT_EQ(desktop::createDesktopShortcuts()->shortcuts(), std::nullopt)
        << "MATE's schemas are not installed here";
}
