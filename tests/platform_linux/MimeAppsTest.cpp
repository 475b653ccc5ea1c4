#include "platform/linux/MimeApps.h"

#include "platform/fake/FakePlatform.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

using namespace nerevo::platform;
namespace fs = std::filesystem;

TEST(MimeApps, DefaultsInTheOrderOfTheFiles) {
    fake::TemporaryDirectory folder;
    const fs::path desktop = folder.path() / "gnome-mimeapps.list";
    const fs::path user = folder.path() / "mimeapps.list";
    std::ofstream(desktop) << "[Default Applications]\nx-scheme-handler/https=firefox.desktop\n";
    std::ofstream(user) << "[Added Associations]\nx-scheme-handler/https=added.desktop\n"
                           "[Default Applications]\n"
                           "x-scheme-handler/http=other.desktop\n"
                           "x-scheme-handler/https = fake-browser.desktop; firefox.desktop ;;"
                           "chromium\n";
    EXPECT_EQ(defaultApplicationIds("x-scheme-handler/https",
                                    {desktop, folder.path() / "missing.list", user}),
              (std::vector<std::string>{"firefox", "fake-browser", "chromium"}));
    EXPECT_TRUE(defaultApplicationIds("text/plain", {desktop, user}).empty());
}

TEST(MimeApps, TheDesktopsFilesComeFirstInEachFolder) {
    fake::TemporaryDirectory folder;
    const auto keep = [](const char* name) {
        const char* value = std::getenv(name);
        return std::pair<const char*, std::optional<std::string>>(
            name, value ? std::optional<std::string>(value) : std::nullopt);
    };
    const auto saved = {keep("XDG_CONFIG_HOME"), keep("XDG_CONFIG_DIRS"), keep("XDG_DATA_HOME"),
                        keep("XDG_DATA_DIRS"), keep("XDG_CURRENT_DESKTOP")};
    const fs::path root = folder.path();
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "usr").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    EXPECT_EQ(mimeAppsListFiles(),
              (std::vector<fs::path>{
                  root / "config/ubuntu-mimeapps.list", root / "config/gnome-mimeapps.list",
                  root / "config/mimeapps.list", root / "etc/ubuntu-mimeapps.list",
                  root / "etc/gnome-mimeapps.list", root / "etc/mimeapps.list",
                  root / "data/applications/ubuntu-mimeapps.list",
                  root / "data/applications/gnome-mimeapps.list",
                  root / "data/applications/mimeapps.list",
                  root / "usr/applications/ubuntu-mimeapps.list",
                  root / "usr/applications/gnome-mimeapps.list",
                  root / "usr/applications/mimeapps.list"}));
    for (const auto& [name, value] : saved) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
}
