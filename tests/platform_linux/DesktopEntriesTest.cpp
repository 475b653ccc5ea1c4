#include "platform/linux/DesktopEntries.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace nerevo::platform;
namespace fs = std::filesystem;

namespace {

class DesktopEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("nerevo-entries-" + std::to_string(::getpid()));
        home = root / "home/applications";
        system = root / "usr/applications";
        fs::remove_all(root);
        fs::create_directories(home / "kde4");
        fs::create_directories(system);
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const fs::path& file, const std::string& content) { std::ofstream(file) << content; }

    fs::path root, home, system;
};

} // namespace

TEST_F(DesktopEntriesTest, ResolvesByStartupClassThenIdThenTheClassItself) {
    write(system / "cn.example.Stocks.desktop",
          "[Desktop Entry]\nType=Application\nName=Stocks\nName[zh_CN]=股票行情\n"
          "StartupWMClass=StocksMain\n");
    write(system / "org.example.editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Editor\\sPro\n");
    write(home / "kde4" / "viewer.desktop",
          "# a comment\n[Desktop Entry]\nType=Application\nName = Viewer \n"
          "[Desktop Action New]\nName=Not this\nStartupWMClass=viewer\n");
    write(system / "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    write(system / "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");
    write(system / "org.example.Term.desktop",
          "[Desktop Entry]\nType=Application\nName=Term\nCategories=System;TerminalEmulator;\n");
    write(system / "org.example.TermTools.desktop",
          "[Desktop Entry]\nType=Application\nName=Tools\nCategories=TerminalEmulatorTools;\n");
    DesktopEntries entries({home, system});

    const std::pair<std::pair<const char*, const char*>, ApplicationName> cases[] = {
        {{"stocks", "StocksMain"}, {"cn.example.Stocks", "股票行情"}},
        {{"stocksmain", ""}, {"cn.example.Stocks", "股票行情"}},
        {{"editor", "org.example.editor"}, {"org.example.editor", "Editor Pro"}},
        {{"x", "ORG.EXAMPLE.EDITOR"}, {"org.example.editor", "Editor Pro"}},
        {{"kde4-viewer", "Something"}, {"kde4-viewer", "Viewer"}},
        {{"gone", "gone"}, {"gone", "gone"}},
        {{"link", "Link"}, {"Link", "Link"}},
        {{"only-instance", ""}, {"only-instance", "only-instance"}},
        {{"term", "org.example.Term"}, {"org.example.Term", "Term", true}},
        {{"tools", "org.example.TermTools"}, {"org.example.TermTools", "Tools", false}},
    };
    for (const auto& [window, expected] : cases) {
        EXPECT_EQ(entries.resolve(window.first, window.second), expected)
            << window.first << " / " << window.second;
    }
}

TEST_F(DesktopEntriesTest, AnEarlierFolderHidesAndNewEntriesAreSeen) {
    write(system / "app.desktop", "[Desktop Entry]\nType=Application\nName=System\n");
    write(home / "app.desktop", "[Desktop Entry]\nType=Application\nName=Mine\n");
    DesktopEntries entries({home, system});
    EXPECT_EQ(entries.resolve("app", "app").localizedName, "Mine");

    // A folder that changes is read again.
    fs::last_write_time(system, fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(entries.resolve("late", "late").appId, "late");
    write(system / "late.desktop", "[Desktop Entry]\nType=Application\nName=Late\n");
    EXPECT_EQ(entries.resolve("late", "late").localizedName, "Late");
}
