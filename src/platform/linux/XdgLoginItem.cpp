#include "platform/Files.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/linux/KeyFile.h"

#include <string>

namespace nerevo::platform {

bool isLoginItemEnabled(std::string_view applicationId) {
    if (applicationId.empty() || applicationId.find('/') != std::string_view::npos) {
        return false;
    }
    const std::string name = std::string(applicationId) + ".desktop";
    for (const auto& folder : xdgConfigFolders()) {
        std::error_code ec;
        const auto text = readFileLimited(folder / "autostart" / name, 64 * 1024, ec);
        if (!text) {
            continue;
        }
        // The first entry found decides, as the desktop reads them.
        bool enabled = true;
        forEachKeyInGroup(*text, "Desktop Entry",
                          [&](std::string_view key, std::string_view value) {
                              if ((key == "Hidden" && value == "true") ||
                                  (key == "X-GNOME-Autostart-enabled" && value == "false")) {
                                  enabled = false;
                              }
                          });
        return enabled;
    }
    return false;
}

} // namespace nerevo::platform
