// The program as make install leaves it, on a real desktop: a private X server with openbox,
// Debian's trayer as the system tray, the accessibility bus as the user's hands. The installed
// copy starts from its menu entry, docks its icon, registers itself to start with the session
// and goes again with make uninstall; with a test feed it downloads a signed build over HTTPS,
// installs it and switches current, and refuses an archive with one byte changed.

#include "core/BuildInfo.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopExec.h"
#include "platform/linux/atspi/AtSpiClient.h"
#include "platform_updater/UpdaterFixtures.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/HttpsTestServer.h"
#include "support/Poll.h"
#include "support/QtTestApp.h"
#include "support/Tools.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace nerevo;
using namespace std::chrono_literals;
using nerevo::test::readAll;
using nerevo::test::runTool;
using nerevo::test::waitFor;
namespace fs = std::filesystem;
namespace atspi = nerevo::platform::atspi;

namespace {

const std::string build(BuildInfo::build);

// The whole screen, for review: build/screenshots/installed-<name>.png.
void screenshot(const std::string& name) {
    std::filesystem::create_directories(NEREVO_SCREENSHOT_DIR);
    const QString file =
        QStringLiteral(NEREVO_SCREENSHOT_DIR "/installed-%1.png").arg(QString::fromStdString(name));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file)) << name;
}

// The program's accessible objects, found by name.
class AccessibleApp {
public:
    explicit AccessibleApp(int processId)
        : processId_(processId) {}

    bool connected() { return bus_->waitUntilConnected(5s); }

    // Presses the first object of that name that can be pressed, once it shows up.
    bool press(const std::string& name, std::chrono::milliseconds wait = 15s) {
        std::optional<atspi::ObjectRef> found;
        if (!waitFor([&] { return bool(found = find(name, true)); }, wait)) {
            return false;
        }
        const auto pressed = bus_->doAction(*found, 0, 5s);
        return pressed.ok() && pressed.value;
    }
    // Clicks the middle of the first object of that name with the pointer, as the user does
    // where there is nothing to press (a section's header).
    bool click(const std::string& name) {
        std::optional<atspi::ObjectRef> found;
        if (!waitFor([&] { return bool(found = find(name, false)); }, 15s)) {
            return false;
        }
        const auto place = bus_->extents(*found, 5s);
        // A synchronous move waits for motion: never start where the object is.
        return place.ok() && runTool({"xdotool", "mousemove", "0", "0"}).status == 0 &&
               runTool({"xdotool", "mousemove", "--sync", std::to_string(int(place.value.midX())),
                        std::to_string(int(place.value.midY())), "click", "1"})
                       .status == 0;
    }
    bool shows(const std::string& name) { return bool(find(name, true)); }

private:
    // A row that only names its control has the interface of actions, but not one to press.
    bool canBePressed(const atspi::ObjectRef& object, const std::vector<std::string>& interfaces) {
        if (std::find(interfaces.begin(), interfaces.end(), "org.a11y.atspi.Action") ==
            interfaces.end()) {
            return false;
        }
        const auto actions = bus_->actionNames(object, 5s);
        return actions.ok() && !actions.value.empty() && actions.value.front() == "Press";
    }

    std::optional<atspi::ObjectRef> find(const std::string& name, bool pressable) {
        const auto app = bus_->application(processId_, 2s);
        if (!app.ok() || !app.value) {
            return std::nullopt;
        }
        std::vector<atspi::ObjectRef> level{*app.value};
        for (int depth = 0; depth < 40 && !level.empty(); ++depth) {
            const auto summaries = bus_->summaries(level, 5s);
            std::vector<atspi::ObjectRef> next;
            for (std::size_t i = 0; i < summaries.size(); ++i) {
                const atspi::Summary& s = summaries[i].value;
                const auto& interfaces = s.interfaces;
                if (s.name == name && (!pressable || canBePressed(level[i], interfaces))) {
                    return level[i];
                }
                next.insert(next.end(), s.children.begin(), s.children.end());
            }
            level = std::move(next);
        }
        return std::nullopt;
    }

    int processId_;
    std::unique_ptr<atspi::AtSpiClient> bus_ = atspi::AtSpiClient::create();
};

class InstalledProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs the desktop test service (scripts/with-test-service.sh)";
        }
        test::qtApp<QGuiApplication>();
        fs::create_directories(home);
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        const auto run = tool("install");
        ASSERT_EQ(run.status, 0) << run.output;
    }
    void TearDown() override {
        if (program) {
            ::kill(program->pid(), SIGTERM);
            program->wait(10s);
        }
    }

    // A user of the test's own, with ~/.local/bin on PATH as Debian's profile puts it.
    std::vector<std::string> userEnvironment() const {
        const char* path = std::getenv("PATH");
        return {"env",
                "HOME=" + home.string(),
                "XDG_DATA_HOME=" + (home / ".local/share").string(),
                "XDG_CONFIG_HOME=" + (home / ".config").string(),
                "XDG_CACHE_HOME=" + (home / ".cache").string(),
                "XDG_STATE_HOME=" + (home / ".local/state").string(),
                "XDG_RUNTIME_DIR=" + runtime.string(),
                "PATH=" + (home / ".local/bin").string() + ":" + (path ? path : "/usr/bin:/bin")};
    }
    test::ToolRun tool(const std::string& command) const {
        std::vector<std::string> arguments = userEnvironment();
        arguments.insert(arguments.end(), {NEREVO_INSTALL_TOOL, command});
        return runTool(arguments);
    }

    // Starts what the menu entry starts, as the desktop would.
    void startFromMenu(std::vector<std::string> extraEnvironment = {}) {
        const auto entry =
            platform::DesktopEntries::parse(readAll(menuEntry()), "dev.nerevo.Nerevo");
        ASSERT_TRUE(entry);
        const auto exec = platform::execArguments(*entry);
        ASSERT_TRUE(exec && !exec->empty());
        std::vector<std::string> arguments = userEnvironment();
        // Qt offers its widgets to the accessibility bus only when asked to.
        arguments.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        arguments.insert(arguments.end(), extraEnvironment.begin(), extraEnvironment.end());
        arguments.insert(arguments.end(), exec->begin(), exec->end());
        program = std::make_unique<test::ChildProcess>(arguments, /*quiet=*/true);
        ASSERT_TRUE(
            waitFor([&] { return log().find("nv.app.start.ok") != std::string::npos; }, 20s))
            << log();
        ui = std::make_unique<AccessibleApp>(program->pid());
        ASSERT_TRUE(ui->connected()) << "no accessibility bus answers here (at-spi2-core)";
    }
    // The first run greets with the welcome window; its link opens the settings, where the
    // section of this computer opens with a click on its header.
    void openThisComputer() {
        ASSERT_TRUE(ui->press("先看看设置")) << "no welcome window";
        ASSERT_TRUE(ui->click("这台电脑"));
    }

    int stop() {
        ::kill(program->pid(), SIGTERM);
        const int status = program->wait(10s).value_or(-1);
        program.reset();
        return status;
    }

    std::string log() const { return readAll(home / ".local/share/Nerevo/log.txt"); }
    fs::path root() const { return home / ".local/share/Nerevo/app"; }
    fs::path installed() const { return root() / "current/bin/nerevo"; }
    fs::path menuEntry() const {
        return home / ".local/share/applications/dev.nerevo.Nerevo.desktop";
    }
    fs::path autostart() const { return home / ".config/autostart/dev.nerevo.Nerevo.desktop"; }

    platform::fake::TemporaryDirectory dir;
    const fs::path home = dir.path() / "home";
    const fs::path runtime = dir.path() / "run";
    std::unique_ptr<test::ChildProcess> program;
    std::unique_ptr<AccessibleApp> ui;
};

// Debian's XEmbed tray along the top edge, and the place of the program's icon in it.
std::unique_ptr<test::ChildProcess> startTray() {
    return std::make_unique<test::ChildProcess>(
        std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                 "pixel", "--width", "96", "--height", "28", "--SetDockType",
                                 "true"},
        /*quiet=*/true);
}

bool iconDocked() {
    // "… ("nerevo" "Nerevo")  22x22+0+0  +1230+3": the icon's window in the tray's corner.
    const std::string tree = runTool({"xwininfo", "-root", "-tree"}).output;
    for (std::size_t at = tree.find("(\"nerevo\" \"Nerevo\")"); at != std::string::npos;
         at = tree.find("(\"nerevo\" \"Nerevo\")", at + 1)) {
        const std::string line = tree.substr(at, tree.find('\n', at) - at);
        int width = 0, height = 0, x = 0, y = 0;
        const std::size_t size = line.find("  ", line.find(')'));
        if (size != std::string::npos &&
            std::sscanf(line.c_str() + size, " %dx%d+%*d+%*d +%d+%d", &width, &height, &x, &y) ==
                4 &&
            width <= 28 && y < 28) {
            return true;
        }
    }
    return false;
}

TEST_F(InstalledProgramTest, StartsFromItsMenuEntryWithItsIconStartsWithTheSessionAndUninstalls) {
    const auto validated = runTool({"desktop-file-validate", menuEntry().string()});
    EXPECT_EQ(validated.status, 0) << validated.output;
    EXPECT_EQ(validated.output, "");
    // The entry's icon, found as the desktop looks it up in the hicolor theme.
    const std::string entry = readAll(menuEntry());
    ASSERT_NE(entry.find("\nIcon=dev.nerevo.Nerevo\n"), std::string::npos) << entry;
    const fs::path icon = home / ".local/share/icons/hicolor/256x256/apps/dev.nerevo.Nerevo.png";
    EXPECT_EQ(readAll(icon).substr(0, 8), "\x89PNG\r\n\x1a\n");

    auto tray = startTray();
    ASSERT_NO_FATAL_FAILURE(startFromMenu());
    EXPECT_TRUE(waitFor(iconDocked, 10s)) << runTool({"xwininfo", "-root", "-tree"}).output;
    // It knows where it is installed: the start-up record names the copy current starts.
    EXPECT_NE(log().find("exe " + installed().string()), std::string::npos) << log();

    ASSERT_NO_FATAL_FAILURE(openThisComputer());
    ASSERT_TRUE(ui->press("开机就启动禾鸢"));
    ASSERT_TRUE(waitFor([&] { return fs::exists(autostart()); }, 5s));
    const auto login = platform::DesktopEntries::parse(readAll(autostart()), "dev.nerevo.Nerevo");
    ASSERT_TRUE(login) << readAll(autostart());
    EXPECT_EQ(platform::execArguments(*login), std::vector<std::string>{installed().string()});
    std::this_thread::sleep_for(300ms);
    screenshot("settings-light");
    ASSERT_TRUE(ui->press("深色"));
    std::this_thread::sleep_for(300ms);
    screenshot("settings-dark");
    EXPECT_EQ(stop(), 0);

    const fs::path preferences = home / ".config/Nerevo/preferences.json";
    const std::string settings = readAll(preferences);
    ASSERT_NE(settings, "");
    const auto run = tool("uninstall");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const fs::path& gone :
         {menuEntry(), icon, autostart(), home / ".local/bin/nerevo", root()}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
    }
    EXPECT_EQ(readAll(preferences), settings);
    EXPECT_NE(log(), "");
}

class InstalledUpdateTest : public InstalledProgramTest {
protected:
    // Publishes build `next` signed with the key, its archive changed by `corrupt` after
    // signing, and starts the installed copy pointed at that feed.
    void publishAndStart(const std::function<void(std::string&)>& corrupt) {
        ASSERT_TRUE(certificates.ok()) << certificates.error();
        ASSERT_TRUE(server.started()) << server.error();
        std::string archive = test::makeArchive(dir.path(), next);
        const std::string url = server.url("/nerevo-" + next + ".tar.gz");
        const std::string feed =
            test::signedFeed(key, {test::itemFor(key, "9.9", next, url, archive)});
        corrupt(archive);
        std::ofstream(server.folder() / "archive", std::ios::binary) << archive;
        std::ofstream(server.folder() / "feed.json", std::ios::binary) << feed;
        server.setRoutes({{"/feed.json", {{"body_file", (server.folder() / "feed.json").string()}}},
                          {"/nerevo-" + next + ".tar.gz",
                           {{"body_file", (server.folder() / "archive").string()}}}});
        ASSERT_NO_FATAL_FAILURE(
            startFromMenu({"NEREVO_TEST_UPDATE_FEED=" + server.url("/feed.json"),
                           "NEREVO_TEST_UPDATE_PUBLIC_KEY=" + key.publicBase64(),
                           "NEREVO_TEST_TRUSTED_CA=" + certificates.authority().string(),
                           "NEREVO_TEST_ARGV_FILE=" + relaunched.string()}));
        ASSERT_NO_FATAL_FAILURE(openThisComputer());
        ASSERT_TRUE(ui->press("更新")); // the update row's "看看 →"
        ASSERT_TRUE(ui->press("立即检查"));
    }

    std::size_t archiveRequests() const {
        std::size_t n = 0;
        for (const auto& request : server.requests()) {
            n += request["path"].get<std::string>().ends_with(".tar.gz");
        }
        return n;
    }

    const std::string next = std::to_string(std::stoll(build) + 1);
    const test::TestCertificates& certificates = test::TestCertificates::shared();
    test::HttpsTestServer server{certificates};
    const test::UpdateKey key = test::UpdateKey::make();
    const fs::path relaunched = dir.path() / "relaunched-argv";
};

TEST_F(InstalledUpdateTest, DownloadsVerifiesInstallsAndSwitchesCurrentToTheNewBuild) {
    ASSERT_NO_FATAL_FAILURE(publishAndStart([](std::string&) {}));
    // The question of a check the user asked for; the answer installs and starts the new build.
    ASSERT_TRUE(waitFor([&] { return ui->shows("现在安装"); }, 30s)) << log();
    screenshot("update-ready");
    ASSERT_TRUE(ui->press("现在安装"));
    EXPECT_EQ(program->wait(20s), 0) << log();
    program.reset();
    EXPECT_EQ(fs::read_symlink(root() / "current"), fs::path("versions") / next);
    EXPECT_EQ(readAll(root() / "versions" / next / "share/nerevo/build"), next);
    ASSERT_TRUE(waitFor([&] { return fs::exists(relaunched); }, 10s));
    const std::string argv = readAll(relaunched);
    EXPECT_EQ(argv.substr(0, argv.find('\0')), installed().string());
    EXPECT_EQ(archiveRequests(), 1u);
}

TEST_F(InstalledUpdateTest, AFlippedByteInTheArchiveLeavesCurrentWhereItWas) {
    ASSERT_NO_FATAL_FAILURE(
        publishAndStart([](std::string& archive) { archive[archive.size() / 2] ^= 0x01; }));
    ASSERT_TRUE(
        waitFor([&] { return log().find("update_download_failed") != std::string::npos; }, 30s))
        << log();
    EXPECT_NE(log().find("更新包的签名不对，已丢弃。"), std::string::npos) << log();
    EXPECT_FALSE(ui->shows("现在安装"));
    EXPECT_EQ(fs::read_symlink(root() / "current"), fs::path("versions") / build);
    EXPECT_EQ(test::entriesOf(root() / "versions"), std::vector<std::string>{build});
    EXPECT_TRUE(test::entriesOf(home / ".local/share/Nerevo/updates").empty());
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(fs::read_symlink(root() / "current"), fs::path("versions") / build);
    EXPECT_FALSE(fs::exists(relaunched));
}

} // namespace
