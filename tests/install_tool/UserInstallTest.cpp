// nerevo-install in a home of its own: the versions layout the updater recognises, a menu entry
// the desktop accepts, the icon and command through current, a reinstall that never leaves
// current without a program, and an uninstall that takes exactly what it made.

#include "core/BuildInfo.h"
#include "platform/LoginItem.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopExec.h"
#include "platform/linux/updater/UpdateInstall.h"
#include "support/Files.h"
#include "support/Tools.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace nerevo;
using nerevo::test::readAll;
using nerevo::test::runTool;
namespace fs = std::filesystem;

namespace {

// Doubles as the directory name under versions, so the tests build from it both the expected
// target of current and the listing of installed builds.
const std::string build(BuildInfo::build);
// Relative, because it is joined to two roots: the source tree, and ~/.local, where it gives the
// place in the user's icon theme.
constexpr const char* kIcon = "share/icons/hicolor/256x256/apps/dev.nerevo.Nerevo.png";

// Each test gets a fresh temporary directory holding a small source tree, and runs the real
// install tool on it as a separate process. SetUp installs nothing and leaves home uncreated, so
// every test begins with a user who has no files at all.
class UserInstallTest : public ::testing::Test {
protected:
    void SetUp() override { makeTree(tree, "first"); }

    // bin/nerevo says which tree it came from; the lexicon and the icon carry the same word.
    static void makeTree(const fs::path& at, const std::string& word) {
        fs::create_directories(at / "bin");
        fs::create_directories(at / "share/nerevo");
        fs::create_directories((at / kIcon).parent_path());
        // The stream is a temporary that closes at the end of the statement. Linux refuses to
        // execute a file still open for writing, so it must not be kept open.
        std::ofstream(at / "bin/nerevo") << "#!/bin/sh\necho " << word << "\n";
        fs::permissions(at / "bin/nerevo", fs::perms(0755));
        // No newline, so that a whole read compares equal to the bare word.
        std::ofstream(at / "share/nerevo/lexicon.json") << word;
        std::ofstream(at / kIcon) << "icon " << word;
    }

    // Puts env and the tool in front of the arguments, so {"uninstall"} becomes env … tool
    // uninstall. The two XDG variables are unset because inherited values could point outside the
    // test's home.
    test::ToolRun tool(std::vector<std::string> arguments, const std::string& path) const {
        arguments.insert(arguments.begin(),
                         {"env", "-u", "XDG_DATA_HOME", "-u", "XDG_CONFIG_HOME",
                          "HOME=" + home.string(), "PATH=" + path, NEREVO_INSTALL_TOOL});
        return runTool(arguments);
    }
    test::ToolRun install(const fs::path& from) const {
        return tool({"install", from.string()}, localBin().string() + ":/usr/bin:/bin");
    }
    // ~/.local/bin is left off PATH here, so removing the command may not depend on finding it
    // there.
    test::ToolRun uninstall() const { return tool({"uninstall"}, "/usr/bin:/bin"); }

    fs::path root() const { return home / ".local/share/Nerevo/app"; }
    // Goes through current, so the path stays the same whichever build is installed.
    fs::path program() const { return root() / "current/bin/nerevo"; }
    fs::path localBin() const { return home / ".local/bin"; }
    fs::path menuEntry() const {
        return home / ".local/share/applications/dev.nerevo.Nerevo.desktop";
    }
    fs::path iconLink() const { return home / ".local" / kIcon; }
    fs::path autostart() const { return home / ".config/autostart/dev.nerevo.Nerevo.desktop"; }

    // directory_iterator promises no order, hence the sort, which compares names as text and not
    // as numbers.
    static std::vector<std::string> entries(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay declared before home and tree: members are initialised in order of declaration,
    // and both paths are derived from it.
    platform::fake::TemporaryDirectory dir;
    // A home no desktop entry could name without quoting.
    const fs::path home = dir.path() / "home of 禾鸢 $USER";
    const fs::path tree = dir.path() / "tree";
};

TEST_F(UserInstallTest, InstallsTheLayoutTheUpdaterAndTheDesktopRead) {
    const auto run = install(tree);
    ASSERT_EQ(run.status, 0) << run.output;

    // read_symlink gives the link's stored text, so this also requires a target relative to
    // root().
    EXPECT_EQ(fs::read_symlink(root() / "current"), fs::path("versions") / build);
    const fs::path installed = root() / "versions" / build / "bin/nerevo";
    EXPECT_EQ(::access(installed.c_str(), X_OK), 0);
    // The updater takes it for a per-user installation and starts it through current.
    ASSERT_TRUE(platform::updater::InstallLayout::of(installed));
    const auto place = platform::updater::ProgramPlace::of(installed);
    EXPECT_EQ(place.program, program());
    EXPECT_FALSE(place.buildTree);

    const auto validated = runTool({"desktop-file-validate", menuEntry().string()});
    EXPECT_EQ(validated.status, 0) << validated.output;
    EXPECT_EQ(validated.output, "");
    const auto entry = platform::DesktopEntries::parse(readAll(menuEntry()), "dev.nerevo.Nerevo");
    ASSERT_TRUE(entry) << readAll(menuEntry());
    // The space, the dollar sign and the non-ASCII letters of home must survive quoting and
    // parsing and come back as a single argument.
    EXPECT_EQ(platform::execArguments(*entry), std::vector<std::string>{program().string()});
    EXPECT_NE(readAll(menuEntry()).find("\nIcon=dev.nerevo.Nerevo\n"), std::string::npos);

    EXPECT_EQ(readAll(iconLink()), "icon first");
    EXPECT_EQ(runTool({(localBin() / "nerevo").string()}).output, "first\n");
}

TEST_F(UserInstallTest, TheCommandComesOnlyWhereLocalBinIsOnPathAndReplacesNoOtherFile) {
    const fs::path command = localBin() / "nerevo";
    const auto away = tool({"install", tree.string()}, "/usr/bin:/bin");
    ASSERT_EQ(away.status, 0) << away.output;
    // symlink_status does not follow links, so a dangling link would count as present too; a plain
    // exists would miss it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(command)));
    EXPECT_NE(away.output.find("is not on PATH"), std::string::npos) << away.output;

    fs::create_directories(localBin());
    // A regular file already in the command's place: the install still succeeds, leaves it alone
    // and reports it.
    std::ofstream(command) << "someone else's";
    const auto taken = install(tree);
    ASSERT_EQ(taken.status, 0) << taken.output;
    EXPECT_EQ(readAll(command), "someone else's");
    EXPECT_NE(taken.output.find("another program's"), std::string::npos) << taken.output;
}

TEST_F(UserInstallTest, ReinstallingABuildNeverLeavesCurrentWithoutAProgramAndKeepsOlderBuilds) {
    // An older build an earlier install left, which only the updater's clean-up removes.
    fs::create_directories(root() / "versions/7");
    makeTree(root() / "versions/7", "older");
    const fs::path second = dir.path() / "second";
    makeTree(second, "second");
    // The first install comes before the reader starts, since until then current does not exist
    // and every look would count as a miss.
    ASSERT_EQ(install(tree).status, 0);

    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::thread reader([&] {
        while (!done) {
            const std::string lexicon = readAll(root() / "current/share/nerevo/lexicon.json");
            // Either word is right while installs alternate; an empty or half-written lexicon
            // matches neither and counts as a miss, as does a program that cannot be executed.
            if (::access(program().c_str(), X_OK) != 0 ||
                (lexicon != "first" && lexicon != "second")) {
                ++misses;
            }
        }
    });
    for (int i = 0; i < 12; ++i) {
        const auto run = install(i % 2 ? tree : second);
        // EXPECT and not ASSERT: an early return would destroy the reader while still joinable,
        // which ends the whole process.
        EXPECT_EQ(run.status, 0) << run.output;
    }
    done = true;
    reader.join();
    EXPECT_EQ(misses, 0);
    // The loop runs i = 0 to 11, even rounds installing second and odd ones tree, so the last
    // install is "first".
    EXPECT_EQ(readAll(root() / "current/share/nerevo/lexicon.json"), "first");
    // In text order a build beginning with 1 to 6 comes before "7", however many digits it has.
    EXPECT_EQ(entries(root() / "versions"), (std::vector<std::string>{build, "7"}));
    EXPECT_EQ(readAll(root() / "versions/7/share/nerevo/lexicon.json"), "older");
}

TEST_F(UserInstallTest, UninstallTakesWhatInstallWroteAndTheAutostartEntryButNothingElse) {
    ASSERT_EQ(install(tree).status, 0);
    // What the installed program made of the user's own: settings, log, a downloaded lexicon,
    // and its login item; beside them other programs' files.
    const fs::path config = home / ".config/Nerevo/preferences.json";
    const fs::path data = home / ".local/share/Nerevo";
    fs::create_directories(config.parent_path());
    fs::create_directories(data / "lexicon.d/1");
    fs::create_directories(autostart().parent_path());
    std::ofstream(config) << "{\"settings\":1}";
    std::ofstream(data / "log.txt") << "log";
    std::ofstream(data / "lexicon.d/1/lexicon.json") << "{}";
    const std::string ours =
        "[Desktop Entry]\nType=Application\nExec=" + platform::desktopExecValue(program()) + "\n";
    std::ofstream(autostart()) << ours;
    const fs::path otherAutostart = autostart().parent_path() / "org.example.Other.desktop";
    // The same Exec under another file name: pointing at the installed program is not enough for
    // an entry to be removed.
    std::ofstream(otherAutostart) << ours;
    std::ofstream(localBin() / "other") << "x";

    const auto run = uninstall();
    ASSERT_EQ(run.status, 0) << run.output;
    for (const fs::path& gone :
         {root(), menuEntry(), iconLink(), localBin() / "nerevo", autostart()}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
    }
    EXPECT_EQ(readAll(config), "{\"settings\":1}");
    EXPECT_EQ(readAll(data / "log.txt"), "log");
    EXPECT_TRUE(fs::exists(data / "lexicon.d/1/lexicon.json"));
    EXPECT_TRUE(fs::exists(otherAutostart));
    EXPECT_TRUE(fs::exists(localBin() / "other"));

    // An autostart entry of a program run from elsewhere (a build tree) is not the installation's.
    ASSERT_EQ(install(tree).status, 0);
    // The right file name, but an Exec outside the installation. Together with the case above, an
    // autostart entry goes only when both match.
    std::ofstream(autostart())
        << "[Desktop Entry]\nType=Application\nExec=/src/build/src/app/nerevo\n";
    ASSERT_EQ(uninstall().status, 0);
    EXPECT_TRUE(fs::exists(autostart()));
    EXPECT_FALSE(fs::exists(root()));

    // Uninstalling twice is no error, and the autostart entry that was kept does not count as
    // something installed.
    const auto again = uninstall();
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.output.find("nothing of 禾鸢 is installed"), std::string::npos) << again.output;
}

TEST_F(UserInstallTest, ATreeWithoutTheProgramInstallsNothing) {
    fs::remove(tree / "bin/nerevo");
    const auto run = install(tree);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("make build"), std::string::npos) << run.output;
    // Not even the parent directories may appear, so the tree has to be checked before anything is
    // written.
    EXPECT_FALSE(fs::exists(home / ".local/share"));
}

} // namespace
