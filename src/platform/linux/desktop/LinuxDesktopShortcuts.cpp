#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/linux/desktop/DesktopShortcutReader.h"

#include <cstdlib>
#include <string>

#include <gio/gio.h>

namespace nerevo::platform::desktop {

namespace {

enum class Desktop { unknown, gnome, cinnamon, mate, plasma };

// XDG_CURRENT_DESKTOP is a colon-separated list, most specific first ("ubuntu:GNOME").
Desktop currentDesktop() {
    const char* variable = std::getenv("XDG_CURRENT_DESKTOP");
    std::string_view names = variable ? variable : "";
    while (!names.empty()) {
        const auto colon = names.find(':');
        const std::string_view name = names.substr(0, colon);
        names = colon == std::string_view::npos ? std::string_view{} : names.substr(colon + 1);
        if (name == "KDE") {
            return Desktop::plasma;
        }
        if (name == "X-Cinnamon" || name == "Cinnamon") {
            return Desktop::cinnamon;
        }
        if (name == "MATE") {
            return Desktop::mate;
        }
        if (name == "GNOME" || name == "GNOME-Classic" || name == "GNOME-Flashback" ||
            name == "Unity" || name == "Budgie") {
            return Desktop::gnome;
        }
    }
    return Desktop::unknown;
}

// Each schema lists shortcuts as string lists or strings in the accelerator notation.
constexpr const char* kGnomeSchemas[] = {
    "org.gnome.desktop.wm.keybindings",
    "org.gnome.mutter.keybindings",
    "org.gnome.mutter.wayland.keybindings",
    "org.gnome.shell.keybindings",
    "org.gnome.settings-daemon.plugins.media-keys",
};
constexpr const char* kCinnamonSchemas[] = {
    "org.cinnamon.desktop.keybindings.wm",
    "org.cinnamon.desktop.keybindings.media-keys",
};
constexpr const char* kMateSchemas[] = {
    "org.mate.Marco.global-keybindings",
    "org.mate.Marco.window-keybindings",
    "org.mate.SettingsDaemon.plugins.media-keys",
};
constexpr const char* kGnomeCustomList = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kGnomeCustomSchema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";

// What GSettings accepts as the path of a relocatable record; it aborts on anything else.
bool isSettingsPath(std::string_view path) {
    return path.size() >= 1 && path.front() == '/' && path.back() == '/' &&
           path.find("//") == std::string_view::npos;
}

class GSettingsReader {
public:
    GSettingsReader()
        : source_(g_settings_schema_source_get_default()) {}

    // False when the desktop's schemas are not installed at all.
    bool found() const { return found_; }

    void readSchema(const char* id, std::vector<DesktopShortcut>& out) {
        withSettings(id, nullptr, [&](GSettings* settings, GSettingsSchema* schema) {
            gchar** keys = g_settings_schema_list_keys(schema);
            for (gchar** key = keys; key && *key; ++key) {
                readKey(settings, *key, out);
            }
            g_strfreev(keys);
        });
    }

    // The user's own shortcuts of GNOME: one relocatable record per path in a list.
    void readGnomeCustom(std::vector<DesktopShortcut>& out) {
        std::vector<std::string> paths;
        withSettings(kGnomeCustomList, nullptr, [&](GSettings* settings, GSettingsSchema* schema) {
            if (!g_settings_schema_has_key(schema, "custom-keybindings")) {
                return;
            }
            gchar** list = g_settings_get_strv(settings, "custom-keybindings");
            for (gchar** p = list; p && *p; ++p) {
                if (isSettingsPath(*p)) {
                    paths.emplace_back(*p);
                }
            }
            g_strfreev(list);
        });
        for (const auto& path : paths) {
            withSettings(kGnomeCustomSchema, path.c_str(),
                         [&](GSettings* settings, GSettingsSchema* schema) {
                             if (g_settings_schema_has_key(schema, "binding")) {
                                 readKey(settings, "binding", out);
                             }
                         });
        }
    }

private:
    template <typename Use>
    void withSettings(const char* id, const char* path, Use use) {
        if (!source_) {
            return;
        }
        GSettingsSchema* schema = g_settings_schema_source_lookup(source_, id, TRUE);
        if (!schema) {
            return;
        }
        // A relocatable schema needs a path, a fixed one must not get one.
        const char* fixedPath = g_settings_schema_get_path(schema);
        if ((fixedPath == nullptr) == (path != nullptr)) {
            found_ = true;
            GSettings* settings = g_settings_new_full(schema, nullptr, path);
            use(settings, schema);
            g_object_unref(settings);
        }
        g_settings_schema_unref(schema);
    }

    static void readKey(GSettings* settings, const char* key, std::vector<DesktopShortcut>& out) {
        GVariant* value = g_settings_get_value(settings, key);
        auto add = [&](const char* text) {
            if (auto shortcut = parseGtkAccelerator(text)) {
                out.push_back(*shortcut);
            }
        };
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
            const gchar** texts = g_variant_get_strv(value, nullptr);
            for (const gchar** t = texts; t && *t; ++t) {
                add(*t);
            }
            g_free(texts);
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            add(g_variant_get_string(value, nullptr));
        }
        g_variant_unref(value);
    }

    GSettingsSchemaSource* source_;
    bool found_ = false;
};

class LinuxDesktopShortcuts final : public DesktopShortcuts {
public:
    LinuxDesktopShortcuts()
        : desktop_(currentDesktop()) {}

    std::optional<std::vector<DesktopShortcut>> shortcuts() override {
        switch (desktop_) {
        case Desktop::gnome:
            return fromSchemas(kGnomeSchemas, true);
        case Desktop::cinnamon:
            return fromSchemas(kCinnamonSchemas, false);
        case Desktop::mate:
            return fromSchemas(kMateSchemas, false);
        case Desktop::plasma:
            return fromPlasma();
        case Desktop::unknown:
            break;
        }
        return std::nullopt;
    }

private:
    template <std::size_t N>
    static std::optional<std::vector<DesktopShortcut>> fromSchemas(const char* const (&ids)[N],
                                                                   bool gnomeCustom) {
        GSettingsReader reader;
        std::vector<DesktopShortcut> shortcuts;
        for (const char* id : ids) {
            reader.readSchema(id, shortcuts);
        }
        if (gnomeCustom) {
            reader.readGnomeCustom(shortcuts);
        }
        if (!reader.found()) {
            return std::nullopt;
        }
        return shortcuts;
    }

    static std::optional<std::vector<DesktopShortcut>> fromPlasma() {
        // The program's own preferences folder sits in the same configuration folder.
        const auto dir = AppPaths::fromEnvironment().configDir.parent_path();
        std::error_code ec;
        const auto text = readFileLimited(dir / "kglobalshortcutsrc", 4 << 20, ec);
        if (!text) {
            return std::nullopt;
        }
        return parseKdeGlobalShortcuts(*text);
    }

    Desktop desktop_;
};

} // namespace

std::unique_ptr<DesktopShortcuts> createDesktopShortcuts() {
    return std::make_unique<LinuxDesktopShortcuts>();
}

} // namespace nerevo::platform::desktop
