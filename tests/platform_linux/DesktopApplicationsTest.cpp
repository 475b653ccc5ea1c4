/*
 * Starts real child processes through DesktopApplications and checks what reached them. The
 * fixture writes entries and shell scripts into a temporary folder, and the recorder script dumps
 * its arguments, environment and working folder into one file. A test writes an entry, calls
 * launch or openURL, then reads the result with started(), which also deletes the file so that the
 * next launch can be told apart. Where no launch is expected, the test waits briefly and checks
 * that the file is absent.
 */
#include "platform/linux/DesktopApplications.h"

#include "platform/fake/FakePlatform.h"

#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Entries in a folder of their own; their programs are small scripts that write down how they
// were started.
class DesktopApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(applications);
        fs::create_directories(root / "bin");
        // The order of these values is what the tests index: program path, arguments, desktop
        // file, its PID variable, working folder, then three accessibility variables. The
        // ${X-none} form prints none for an unset variable but an empty line for an empty one, so
        // the two can be told apart.
        recorder = script("recorder", "printf '%s\\n' \"$0\" \"$@\" \"$GIO_LAUNCHED_DESKTOP_FILE\" "
                                      "\"${GIO_LAUNCHED_DESKTOP_FILE_PID-none}\" \"$(pwd)\" "
                                      "\"${QT_LINUX_ACCESSIBILITY_ALWAYS_ON-none}\" "
                                      "\"${QT_ACCESSIBILITY-none}\" \"${NO_AT_BRIDGE-none}\" > '" +
                                          record.string() + "'\n");
    }

    fs::path script(const std::string& name, const std::string& body) {
        const fs::path file = root / "bin" / name;
        // The temporary stream closes at the end of this statement. Linux can refuse to execute a
        // file that is still open for writing, so the script must be closed before it is launched.
        std::ofstream(file) << "#!/bin/sh\n" << body;
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }
    void entry(const std::string& id, const std::string& keys) {
        std::ofstream(applications / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << id << "\n"
            << keys;
    }
    void handler(const std::string& id) {
        // Opening the file truncates it, so a second call replaces the handler instead of adding
        // another one.
        std::ofstream(mimeApps) << "[Default Applications]\nx-scheme-handler/https=" << id
                                << ".desktop\nx-scheme-handler/http=" << id << ".desktop\n";
    }
    // The lines the recorder wrote, once it has.
    std::vector<std::string> started() {
        // Polls up to 500 times at 10 ms, about five seconds. If nothing was recorded the result
        // is empty, so callers check the size before they index into it.
        for (int i = 0; i < 500 && !fs::exists(record); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        // The shell creates the file for the redirection before printf fills it, so its existence
        // does not yet mean the lines are there.
        std::this_thread::sleep_for(20ms);
        std::vector<std::string> lines;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        fs::remove(record);
        return lines;
    }

    // Members are built in the order they are declared: the folder before the paths derived from
    // it, and the launcher before apps, which is constructed from it. Destruction runs the other
    // way, so the folder goes last.
    fake::TemporaryDirectory folder;
    const fs::path root = folder.path();
    const fs::path applications = root / "applications";
    const fs::path record = root / "started.txt";
    const fs::path mimeApps = root / "mimeapps.list";
    fs::path recorder;
    std::unique_ptr<ProcessLauncher> launcher = ProcessLauncher::create();
    DesktopApplications apps{*launcher, {applications}, std::vector<fs::path>{mimeApps}};
};

} // namespace

TEST_F(DesktopApplicationsTest, AnApplicationStartsByItsExecAsArguments) {
    // With no addresses to pass, %U disappears, while %k inside a word is replaced by the entry's
    // file path. The quoted "a b" has to arrive as one argument.
    entry("org.example.Quotes", "Exec=\"" + recorder.string() + "\" --name \"a b\" %U --k=%k\n" +
                                    "Path=" + root.string() + "\n");
    EXPECT_EQ(apps.location("org.example.Quotes"), fs::canonical(recorder));
    // What this process has does not keep the toolkit off the accessibility bus.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    const AppLaunchResult result = apps.launch("org.example.Quotes");
    ::unsetenv("NO_AT_BRIDGE");
    ASSERT_TRUE(result.ok());
    const fs::path file = applications / "org.example.Quotes.desktop";
    // The first none shows that the PID variable is not set for the child. The last one shows that
    // NO_AT_BRIDGE was removed, although this process had it set to 1 during the launch.
    EXPECT_EQ(started(),
              (std::vector<std::string>{recorder.string(), "--name", "a b", "--k=" + file.string(),
                                        file.string(), "none", fs::canonical(root).string(), "1",
                                        "1", "none"}));
    EXPECT_EQ(launcher->waitForExit(result.processId, 10s)->exit, (ProcessExit{0, 0}));
}

TEST_F(DesktopApplicationsTest, WhatCannotStartSaysWhy) {
    entry("terminal", "Exec=" + recorder.string() + "\nTerminal=true\n");
    entry("badcode", "Exec=" + recorder.string() + " %z\n");
    entry("missing", "Exec=/nonexistent/quotes\n");
    // This entry and x.desktop one folder up both exist with a working Exec, so notFound for "-x"
    // and "../x" comes from refusing the id, not from a missing file.
    entry("-x", "Exec=" + recorder.string() + "\n");
    std::ofstream(root / "x.desktop")
        << "[Desktop Entry]\nType=Application\nExec=" << recorder.string() << "\n";
    const std::pair<const char*, AppLaunchError> cases[] = {
        {"terminal", AppLaunchError::needsTerminal},
        {"badcode", AppLaunchError::invalidEntry},
        {"missing", AppLaunchError::notFound},
        {"nothing", AppLaunchError::notFound},
        {"-x", AppLaunchError::notFound},
        {"../x", AppLaunchError::notFound},
        {"applications/../x", AppLaunchError::notFound},
    };
    for (const auto& [id, error] : cases) {
        EXPECT_EQ(apps.launch(id).error, error) << id;
    }
    EXPECT_TRUE(apps.location("badcode")) << "installed, though its Exec cannot be run";
    EXPECT_FALSE(apps.location("missing"));
    EXPECT_FALSE(apps.location("-x"));
    EXPECT_FALSE(apps.location("../x"));
    // A started script writes its file a little later, so checking at once could miss a launch
    // that should not have happened.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(record)) << "nothing was started";
}

TEST_F(DesktopApplicationsTest, AddressesGoToTheDefaultHandlerAsOneArgument) {
    entry("browser", "Exec=" + recorder.string() + " --new-tab %u\n");
    handler("browser");
    // A shell would split this at the ampersand and run $(id). Arriving unchanged as one argument
    // shows that no shell interprets it, and the desktop file in the next line shows that nothing
    // followed it.
    const std::string url = "https://xueqiu.com/S/SH600519?from=nerevo&x=$(id)";
    EXPECT_TRUE(apps.openURL(url));
    const auto lines = started();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "--new-tab");
    EXPECT_EQ(lines[2], url);
    EXPECT_EQ(lines[3], (applications / "browser.desktop").string());

    // Not a web address, or not one argument: nothing is started.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)",
                                "https://a.example/x y", "https://a.example/\nx", "--help"}) {
        EXPECT_FALSE(apps.openURL(refused)) << refused;
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(DesktopApplicationsTest, AHandlerThatFailsAtOnceRefusesOneStillRunningAccepts) {
    entry("failing", "Exec=" + script("failing", "exit 4").string() + " %u\n");
    handler("failing");
    // The script exits with 4 straight away, within the time openURL watches the handler, so the
    // failure is reported.
    EXPECT_FALSE(apps.openURL("https://example.com/"));

    entry("slow", "Exec=" + script("slow", "sleep 3; exit 1").string() + " %u\n");
    handler("slow");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(apps.openURL("https://example.com/"));
    const auto waited = std::chrono::steady_clock::now() - before;
    // The script would fail too, but after three seconds. The lower bound shows that openURL did
    // watch it, the upper one that it stopped watching before the sleep ended and took a running
    // handler as success.
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 2900ms);
}

TEST_F(DesktopApplicationsTest, WithoutAHandlerTheOpenerOfThePathIsAsked) {
    // The default names an entry that is not installed: xdg-open, found in PATH, takes it.
    handler("not-installed");
    const fs::path opener = root / "opener";
    fs::create_directories(opener);
    // The recorder prints its own path as the first line, so a copy named xdg-open reveals which
    // opener was picked from PATH.
    fs::copy_file(recorder, opener / "xdg-open");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (opener.string() + ":/usr/bin:/bin").c_str(), 1);
    EXPECT_TRUE(apps.openURL("https://example.com/q?a=1"));
    const auto lines = started();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], (opener / "xdg-open").string());
    EXPECT_EQ(lines[1], "https://example.com/q?a=1");

    ::setenv("PATH", root.c_str(), 1); // no opener anywhere
    // The opener's folder lies below root, but PATH names root itself, so the lookup finds no
    // xdg-open there.
    EXPECT_FALSE(apps.openURL("https://example.com/"));
    ::setenv("PATH", path.c_str(), 1);
}
