#include "platform/linux/MimeApps.h"

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/linux/KeyFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace nerevo::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kListLimit = 1024 * 1024;

std::vector<std::string> currentDesktops() {
    std::vector<std::string> desktops;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    std::string_view list = value ? value : "";
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        std::string name(list.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (!name.empty() && name.find('/') == std::string::npos) {
            desktops.push_back(std::move(name));
        }
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return desktops;
}

} // namespace

std::vector<fs::path> mimeAppsListFiles() {
    std::vector<fs::path> folders = xdgConfigFolders();
    for (const fs::path& data : xdgDataFolders()) {
        folders.push_back(data / "applications");
    }
    const std::vector<std::string> desktops = currentDesktops();
    std::vector<fs::path> files;
    for (const fs::path& folder : folders) {
        for (const std::string& desktop : desktops) {
            files.push_back(folder / (desktop + "-mimeapps.list"));
        }
        files.push_back(folder / "mimeapps.list");
    }
    return files;
}

std::vector<std::string> defaultApplicationIds(std::string_view mimeType,
                                               const std::vector<fs::path>& files) {
    std::vector<std::string> ids;
    for (const fs::path& file : files) {
        std::error_code error;
        const auto content = readFileLimited(file, kListLimit, error);
        if (!content) {
            continue;
        }
        forEachKeyInGroup(
            *content, "Default Applications", [&](std::string_view key, std::string_view value) {
                if (key != mimeType) {
                    return;
                }
                while (!value.empty()) {
                    const std::size_t semicolon = value.find(';');
                    std::string id(trimKeyFileBlanks(value.substr(0, semicolon)));
                    if (id.ends_with(".desktop")) {
                        id.resize(id.size() - 8);
                    }
                    if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) {
                        ids.push_back(std::move(id));
                    }
                    value = semicolon == std::string_view::npos ? std::string_view()
                                                                : value.substr(semicolon + 1);
                }
            });
    }
    return ids;
}

} // namespace nerevo::platform
