#pragma once

#include "platform/Queues.h"
#include "platform/SystemAppearance.h"
#include "platform/linux/DesktopAppearanceRules.h"

#include <QDBusConnection>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nerevo::platform::qt {

// Where the desktop keeps what the portal does not say.
struct DesktopSources {
    std::optional<std::string> gtkThemeVariable;         // GTK_THEME, when set and not empty
    std::vector<std::filesystem::path> gtkSettingsFiles; // the first file that sets a key wins
    // GTK_THEME and $XDG_CONFIG_HOME/gtk-4.0/settings.ini, then gtk-3.0.
    static DesktopSources fromEnvironment();
};

// The desktop's appearance and animation setting on Linux: the XDG desktop portal's
// org.freedesktop.appearance color-scheme and GNOME's org.gnome.desktop.interface keys read
// asynchronously over D-Bus and followed through the portal's SettingChanged signal, with the GTK
// theme (GTK_THEME, GTK's settings.ini, read on a queue of its own and watched) where the portal
// states no preference. Nothing here blocks the main thread. Create, start and destroy it on the
// main thread.
class PortalSystemAppearance final : public SystemAppearance {
public:
    PortalSystemAppearance(MainQueue& main, QDBusConnection bus, DesktopSources sources);
    ~PortalSystemAppearance() override;

    // Sends the first reads and subscribes to changes; the state is published as answers come.
    void start();

private:
    class Listener;
    friend class Listener;

    void setReadings(const desktop::DesktopReadings& readings);
    void readFiles();

    MainQueue& main_;
    QDBusConnection bus_;
    DesktopSources sources_;
    desktop::DesktopReadings readings_;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<SerialQueue> files_;
};

// The reader of this session's desktop, started.
std::shared_ptr<SystemAppearance> makeSystemAppearance(MainQueue& main);

} // namespace nerevo::platform::qt
