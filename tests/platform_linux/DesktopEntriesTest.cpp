/*
 * Checks how DesktopEntries reads .desktop files from an ordered list of folders and ties windows
 * and processes to them. The fixture writes files under home and system and passes home first, so
 * a user's entry takes precedence over an installed one. resolve() starts from a window's instance
 * and class, identify() from a wider set of process clues, and both fall back to a clue itself
 * when no entry fits. find() looks an entry up by id, and installedProgram() and ownsWindow() then
 * judge that entry.
 */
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
        // The process id keeps test processes that run at the same time in separate folders;
        // remove_all below clears what an earlier run with the same id may have left.
        root = fs::temp_directory_path() / ("nerevo-entries-" + std::to_string(::getpid()));
        home = root / "home/applications";
        system = root / "usr/applications";
        fs::remove_all(root);
        // An entry in a subfolder gets the folder name as a prefix of its id, so
        // kde4/viewer.desktop is expected as kde4-viewer.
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
    // The file holds the escape \s, which stands for a space, so the name becomes "Editor Pro".
    write(system / "org.example.editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Editor\\sPro\n");
    // The spaces around the name must be trimmed, and the Name in the action group must not
    // replace the one of the main group.
    write(home / "kde4" / "viewer.desktop",
          "# a comment\n[Desktop Entry]\nType=Application\nName = Viewer \n"
          "[Desktop Action New]\nName=Not this\nStartupWMClass=viewer\n");
    // A hidden entry and one of type Link do not count as applications, so their windows get the
    // bare class as id and name.
    write(system / "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    write(system / "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");
    write(system / "org.example.Term.desktop",
          "[Desktop Entry]\nType=Application\nName=Term\nCategories=System;TerminalEmulator;\n");
    // Categories are compared as whole items between semicolons. TerminalEmulatorTools merely
    // begins with TerminalEmulator, so this entry must not be flagged as a terminal.
    write(system / "org.example.TermTools.desktop",
          "[Desktop Entry]\nType=Application\nName=Tools\nCategories=TerminalEmulatorTools;\n");
    DesktopEntries entries({home, system});

    // The pairs are window instance and class. Matching ignores case but returns the id as the
    // file spells it: ORG.EXAMPLE.EDITOR gives org.example.editor. With an empty class, the
    // instance takes its place.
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
    // This lookup happens while the folder carries a time one hour old. Creating late.desktop then
    // moves that time by a clear step; without the backdating, both could fall into the same clock
    // tick and the change would go unseen.
    EXPECT_EQ(entries.resolve("late", "late").appId, "late");
    write(system / "late.desktop", "[Desktop Entry]\nType=Application\nName=Late\n");
    EXPECT_EQ(entries.resolve("late", "late").localizedName, "Late");
}

TEST_F(DesktopEntriesTest, AProcessIsKnownByTheFirstClueThatNamesAnEntry) {
    const fs::path program = root / "bin/quotes";
    fs::create_directories(program.parent_path());
    write(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
    write(system / "cn.example.Quotes.desktop",
          "[Desktop Entry]\nType=Application\nName=Quotes\nName[zh_CN]=行情\nExec=" +
              program.string() + " %U\n");
    write(system / "org.example.Other.desktop",
          "[Desktop Entry]\nType=Application\nName=Other\nStartupWMClass=shared\n");
    DesktopEntries entries({home, system});
    const fs::path quotesFile = system / "cn.example.Quotes.desktop";

    struct Case {
        const char* name;
        ProcessClues clues;
        ApplicationName expected;
    };
    // Clues stand in order of strength: desktop file, GTK application id, instance and class,
    // program. The first row gives conflicting weaker clues, so it passes only if the file wins.
    // The row with the unknown GTK id also carries the program of the Quotes entry, and must not
    // use it. The path with bin/../bin shows that programs are compared after the path is
    // normalised.
    const Case cases[] = {
        {"the launch's desktop file first",
         {quotesFile, "org.example.Other", "shared", "shared", {}},
         {"cn.example.Quotes", "行情"}},
        {"a desktop file that is no entry here counts for nothing",
         {root / "elsewhere.desktop", {}, "x", "shared", {}},
         {"org.example.Other", "Other"}},
        {"the GTK application id, with its entry",
         {{}, "cn.example.Quotes", "shared", "shared", {}},
         {"cn.example.Quotes", "行情"}},
        {"a GTK application id without an entry stands as it is",
         {{}, "org.gnome.Unknown", "x", "Unknown", program},
         {"org.gnome.Unknown", "Unknown"}},
        {"the window class", {{}, {}, "x", "shared", program}, {"org.example.Other", "Other"}},
        {"the program of the entry's Exec",
         {{}, {}, "python3", "Python3", root / "bin/../bin/quotes"},
         {"cn.example.Quotes", "行情"}},
        {"a window named after the entry's program, made by another one (a helper, Wine)",
         {{}, {}, "quotes", "Quotes", root / "bin/none"},
         {"cn.example.Quotes", "行情"}},
        {"nothing: the class", {{}, {}, "x", "Nothing", root / "bin/none"}, {"Nothing", "Nothing"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entries.identify(c.clues), c.expected) << c.name;
    }

    // A window is the entry's by its StartupWMClass where it has one, else by its program.
    const DesktopEntry quotes = *entries.find("cn.example.Quotes");
    const DesktopEntry other = *entries.find("org.example.Other");
    // This entry has no StartupWMClass, so the file name of its program, quotes, is compared
    // without regard to case. The folder name bin and the longer Quotes.exe do not match.
    EXPECT_TRUE(DesktopEntries::ownsWindow(quotes, "x", "QUOTES"));
    EXPECT_FALSE(DesktopEntries::ownsWindow(quotes, "bin", "Quotes.exe"));
    EXPECT_TRUE(DesktopEntries::ownsWindow(other, "Shared", ""));
    // Once an entry has a StartupWMClass, neither its id nor its name makes a window its own.
    EXPECT_FALSE(DesktopEntries::ownsWindow(other, "org.example.Other", "Other"));
    const DesktopEntry bare =
        *DesktopEntries::parse("[Desktop Entry]\nType=Application\nName=B\n", "b");
    // The entry has neither a class nor an Exec, and empty window names must not match those empty
    // fields.
    EXPECT_FALSE(DesktopEntries::ownsWindow(bare, "", ""));
}

TEST_F(DesktopEntriesTest, InstalledMeansAValidEntryWhoseProgramsAreFound) {
    const fs::path program = root / "bin/quotes";
    fs::create_directories(program.parent_path());
    write(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
    // The entries name the link, while installedProgram is expected to return the file it points
    // to.
    fs::create_symlink(program, root / "bin/quotes-link");
    // The file holds two backslashes before sb, and reading the entry reduces them to one, giving
    // --a\sb. Decoding twice would turn the remaining \s into a space.
    const std::string exec = "Exec=\"" + (root / "bin/quotes-link").string() + "\" --a\\\\sb %U\n";
    write(system / "ok.desktop", "[Desktop Entry]\nType=Application\nName=Ok\n" + exec +
                                     "Path=/tmp\nIcon=ok\nTerminal=true\n");
    // The Exec here is valid, so the missing TryExec tool alone makes the program count as not
    // installed. The entry itself can still be found.
    write(system / "tryexec.desktop",
          "[Desktop Entry]\nType=Application\nName=T\nTryExec=nerevo-missing-tool\n" + exec);
    write(system / "noprogram.desktop",
          "[Desktop Entry]\nType=Application\nName=N\nExec=nerevo-missing-tool %U\n");
    write(system / "hidden.desktop", "[Desktop Entry]\nType=Application\nName=H\n" + exec);
    write(home / "hidden.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
    // This file is valid and really lies one folder above system, so "../outside" would find it if
    // ids were joined to the folder unchecked. The same holds for "-x", which exists inside the
    // folder.
    write(root / "usr/outside.desktop", "[Desktop Entry]\nType=Application\nName=O\n" + exec);
    write(system / "-x.desktop", "[Desktop Entry]\nType=Application\nName=X\n" + exec);
    DesktopEntries entries({home, system});

    const auto ok = entries.find("ok");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->file, system / "ok.desktop");
    EXPECT_EQ(ok->exec, "\"" + (root / "bin/quotes-link").string() + "\" --a\\sb %U");
    EXPECT_EQ(ok->workingDirectory, "/tmp");
    EXPECT_EQ(ok->icon, "ok");
    EXPECT_TRUE(ok->terminal);
    EXPECT_EQ(DesktopEntries::installedProgram(*ok), fs::canonical(program));

    const auto tryExec = entries.find("tryexec");
    ASSERT_TRUE(tryExec);
    EXPECT_EQ(DesktopEntries::installedProgram(*tryExec), std::nullopt);
    EXPECT_EQ(DesktopEntries::installedProgram(*entries.find("noprogram")), std::nullopt);
    EXPECT_EQ(entries.find("hidden"), std::nullopt) << "hidden by the user's entry";
    for (const char* id : {"../outside", "..", "-x", "usr/outside", "", "ok/"}) {
        EXPECT_EQ(entries.find(id), std::nullopt) << id;
    }
}
