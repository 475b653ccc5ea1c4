// A jump's standard operations on a desktop of their own: the fake market application started
// from its desktop entry and inspected over the accessibility bus, its sign-in page, a start
// that fails, a child that floods its outputs, ids that could name other files, and quote pages
// handed to the fake browser through mimeapps.list.

#include "jump/JumpPrinters.h"
#include "jump/JumpProbeBrowser.h"
#include "jump/JumpProbeInspection.h"
#include "jump/JumpProbeLaunch.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/x11/X11Desktop.h"
#include "recognition/StockCodeRules.h"
#include "support/ChildProcess.h"
#include "support/FakeApps.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace nerevo;
using namespace std::chrono_literals;
using JumpProbe::LaunchDecision;
using JumpProbe::Readiness;
using JumpProbe::Target;
using Kind = JumpProbe::LaunchDecision::Kind;
namespace fs = std::filesystem;
namespace x11 = platform::x11;

namespace {

using test::kBrowser;
using test::kMarket;

// XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR must be set before these three helpers run,
// as a path cannot be built from a null pointer. The fixture reaches them only past its check of
// NEREVO_TEST_DESKTOP.
fs::path dataHome() {
    return std::getenv("XDG_DATA_HOME");
}
fs::path configHome() {
    return std::getenv("XDG_CONFIG_HOME");
}
fs::path work() {
    return fs::path(std::getenv("XDG_RUNTIME_DIR")) / "jump";
}

// The folder is created first because ofstream does not create missing directories. The temporary
// stream closes at the end of its statement, so the entry is complete on disk when this returns.
// The exec text goes in verbatim, so the caller does the quoting.
void writeEntry(const fs::path& file, const std::string& name, const std::string& exec) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
                        << "\n";
}

// The quotes keep a program path with spaces as one argument of the Exec line. The arguments are
// appended as they are, so one with spaces needs its own quotes, as the --stderr text below has.
std::string market(const std::string& arguments) {
    return "\"" + std::string(kMarket) + "\" " + arguments;
}

// The id is used twice: "nerevo.fake.signin" gives the target "custom:nerevo.fake.signin", and its
// third argument is the name of a desktop entry written below without the ".desktop".
Target custom(const std::string& id) {
    return Target("custom:" + id, "假行情", id, "", false);
}

// The desktop entries are written once for the suite, while googletest builds a new fixture object
// for each test, so log records and launcher start fresh every time.
class JumpDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without the test desktop nothing is written into the data folder; SetUp repeats both
        // conditions and skips the tests.
        if (!std::getenv("NEREVO_TEST_DESKTOP") || !*kMarket) {
            return;
        }
        const fs::path apps = dataHome() / "applications";
        fs::create_directories(work());
        // On the bus only because the launch asks its toolkit to be.
        writeEntry(apps / "cn.com.10jqka.macstockPro.desktop", "同花顺",
                   market("--title 同花顺 --accessibility-from-environment --keylog " +
                          (work() / "ths.keys").string()));
        writeEntry(apps / "com.eastmoney.explore.desktop", "东方财富",
                   market("--title 东方财富 --fullscreen"));
        writeEntry(apps / "nerevo.fake.signin.desktop", "假行情", market("--signin password"));
        writeEntry(apps / "nerevo.fake.exit1.desktop", "假行情",
                   market("--exit 1 --stderr \"无法连接行情服务器：连接被拒绝\""));
        writeEntry(apps / "nerevo.fake.flood.desktop", "假行情",
                   market("--flood 1048576 --exit 3"));
        // 600000 ms is ten minutes, far beyond the 3 seconds the flood test waits for this
        // application.
        writeEntry(apps / "nerevo.fake.floodlate.desktop", "假行情",
                   market("--flood 1048576 --late-ms 600000"));
        // What an id must never reach: a file beside the folder, and one named like an option.
        writeEntry(dataHome() / "x.desktop", "x",
                   market("--keylog " + (work() / "x.keys").string()));
        writeEntry(apps / "-x.desktop", "x", market("--keylog " + (work() / "x.keys").string()));
        // The launching side replaces %u with the address, which therefore arrives as the last
        // argument, after "--exit" and "0".
        writeEntry(apps / "nerevo-fake-browser.desktop", "假浏览器",
                   "\"" + std::string(kBrowser) + "\" --exit 0 %u");
        ::setenv("NEREVO_FAKE_BROWSER_LOG", (work() / "browser.log").c_str(), 1);
    }

    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs scripts/with-test-service.sh desktop";
        }
        if (!*kMarket) {
            GTEST_SKIP() << "the fake market application is not built here";
        }
        // Written again before each test because the test without a handler deletes it.
        std::ofstream(configHome() / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/https=nerevo-fake-browser.desktop\n";
    }

    // googletest also calls this for a skipped test, where nothing has been launched and the loop
    // has nothing to do.
    void TearDown() override {
        // Nothing launched is ever killed by the code under test; the test ends its own.
        if (!launcher) {
            return;
        }
        for (const auto& app : launcher->runningApplications()) {
            ::kill(app.processId, SIGTERM);
            // Waiting up to 5 seconds for each process keeps an application that is still closing
            // from showing up on the desktop of the next test.
            launcher->waitForExit(app.processId, 5s);
        }
    }

    // Returns a copy made under the lock, so a caller can walk the records while the log callback
    // appends more from another thread.
    std::vector<LogRecord> logged() {
        std::lock_guard lock(logMutex);
        return records;
    }
    // Matches the event exactly but the message by substring, so a test can name just the part it
    // cares about. A record without a message is passed over before it is dereferenced.
    bool loggedMessageContaining(const std::string& event, const std::string& text) {
        for (const LogRecord& record : logged()) {
            if (record.event == event && record.message &&
                record.message->find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Declaration order matters from here on: members are initialised top to bottom, and the
    // workspace and applications take the launcher created just above them. Destruction runs in
    // reverse, so the launcher outlives both.
    platform::fake::ManualMainQueue main;
    std::unique_ptr<platform::ProcessLauncher> launcher = platform::ProcessLauncher::create();
    std::unique_ptr<platform::Workspace> workspace = x11::createWorkspace(main, launcher.get());
    std::unique_ptr<platform::Accessibility> accessibility = x11::createAccessibility(main);
    std::unique_ptr<platform::Applications> applications =
        platform::Applications::create(*launcher);
    std::unique_ptr<platform::Screens> screens = x11::createScreens();
    // The fake market application is on the bus: nothing is read from the screen.
    platform::fake::FakeScreenCapture capture;
    platform::fake::FakeTextRecognizer recognizer;
    JumpProbe::LexiconNames names;
    std::mutex logMutex;
    std::vector<LogRecord> records;
    // Comes last because it is built from the members above, and its log callback uses logMutex
    // and records; being destroyed first, it is gone before they are.
    JumpProbe::Desktop desktop{*workspace,
                               *accessibility,
                               *applications,
                               *launcher,
                               *screens,
                               capture,
                               recognizer,
                               names,
                               platform::systemClock(),
                               [this](const LogRecord& record) {
                                   std::lock_guard lock(logMutex);
                                   records.push_back(record);
                               }};
};

} // namespace

TEST_F(JumpDesktopTest, TheMarketApplicationColdStartsFromItsEntryAndIsReady) {
    const auto deps = JumpProbe::standardLaunchDependencies(desktop);
    EXPECT_TRUE(JumpProbe::appStatus(desktop, JumpProbe::thsTarget).installed);
    const LaunchDecision decision = JumpProbe::waitForLaunch(JumpProbe::thsTarget, deps, 30);
    // Must stop the test on failure, since the process id compared below has a meaning only for a
    // launch that became ready.
    ASSERT_EQ(decision.kind, Kind::ready) << decision.message;
    // Its quote table seen over the bus it joined for the launch.
    EXPECT_TRUE(loggedMessageContaining("nv.jump.launch.state", "title=同花顺 quote=table"));

    // Known by its entry through the launch, though its window class names no entry; running
    // now, the wait takes it at once.
    bool listed = false;
    for (const auto& app : workspace->runningApplications()) {
        // One and the same application has to match on all three: the launched process, the
        // entry's file name without ".desktop", and the entry's Name.
        listed =
            listed || (app.processId == decision.processId &&
                       app.appId == "cn.com.10jqka.macstockPro" && app.localizedName == "同花顺");
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(JumpProbe::waitForLaunch(JumpProbe::thsTarget, deps, 30), decision);
    // The counterpart of the next test: this entry is started without --fullscreen.
    EXPECT_FALSE(JumpProbe::hasFullScreenWindow(desktop, JumpProbe::thsTarget));
}

TEST_F(JumpDesktopTest, AFullScreenWindowIsSeen) {
    const auto decision = JumpProbe::waitForLaunch(
        JumpProbe::emTarget, JumpProbe::standardLaunchDependencies(desktop), 30);
    ASSERT_EQ(decision.kind, Kind::ready);
    bool full = false;
    // The window may turn full screen a little after the launch counts as ready, so the state is
    // polled up to 50 times, 100 ms apart, about 5 seconds.
    for (int i = 0; i < 50 && !full; ++i) {
        full = JumpProbe::hasFullScreenWindow(desktop, JumpProbe::emTarget);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(full);
}

TEST_F(JumpDesktopTest, ASignInPageThatStaysEndsInSignInTimeout) {
    const auto started = std::chrono::steady_clock::now();
    const LaunchDecision decision = JumpProbe::waitForLaunch(
        custom("nerevo.fake.signin"), JumpProbe::standardLaunchDependencies(desktop), 2);
    EXPECT_EQ(decision, LaunchDecision::of(Kind::signInTimeout));
    // The time-out is 2 seconds; the other 2 are slack for starting the application and probing
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    EXPECT_TRUE(loggedMessageContaining("nv.jump.launch.state", "login=有密码输入框"));
    EXPECT_EQ(logged().back().fields,
              (LogFields{{"code", "jump_login_page"}, {"target", "假行情"}}));
    EXPECT_EQ(launcher->runningApplications().size(), 1u) << "still running: never killed";
}

TEST_F(JumpDesktopTest, SignInPagesAsTheProbeSeesThem) {
    const std::pair<const char*, const char*> pages[] = {
        {"title", "title=登录 - 同花顺 login=窗口标题「登录 - 同花顺」"},
        {"password", "title=同花顺 login=有密码输入框"},
        {"button", "title=同花顺 login=页面有登录表单"},
    };
    for (const auto& [page, detail] : pages) {
        // Started directly and not through the launcher, so the probe below gets the process id,
        // with a target for which no entry was written.
        test::ChildProcess app({kMarket, "--signin", page}, true);
        ASSERT_TRUE(app.waitForLine("ready", 20s)) << page;
        JumpProbe::ReadinessReport report;
        // Keeps the last report even when the 40 tries run out, so a failed comparison shows what
        // the probe saw instead.
        for (int i = 0; i < 40 && report.state != Readiness::signingIn; ++i) {
            report = JumpProbe::probeReadiness(desktop, custom("nerevo.fake.none"), app.pid());
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(report, (JumpProbe::ReadinessReport{Readiness::signingIn, detail})) << page;
    }
}

TEST_F(JumpDesktopTest, AStartThatFailsGivesItsErrorLine) {
    const LaunchDecision decision = JumpProbe::waitForLaunch(
        custom("nerevo.fake.exit1"), JumpProbe::standardLaunchDependencies(desktop), 20);
    EXPECT_EQ(decision, LaunchDecision::launchFailed("无法连接行情服务器：连接被拒绝"));
}

TEST_F(JumpDesktopTest, AChildFloodingItsOutputsIsDecidedInTimeAndReaped) {
    auto deps = JumpProbe::standardLaunchDependencies(desktop);
    int child = 0;
    // The original function is copied out before it is replaced; calling deps.launch inside the
    // lambda would make it call itself.
    const auto launch = deps.launch;
    deps.launch = [&](const Target& target) {
        const auto result = launch(target);
        // For a result that is not a start, get_if gives null and child keeps its earlier value.
        if (const auto* started = std::get_if<JumpProbe::LaunchStarted>(&result)) {
            child = started->processId;
        }
        return result;
    };
    const double timeout = 5;
    auto started = std::chrono::steady_clock::now();
    const LaunchDecision failed =
        JumpProbe::waitForLaunch(custom("nerevo.fake.flood"), deps, timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
    ASSERT_EQ(failed.kind, Kind::launchFailed);
    EXPECT_EQ(failed.message, std::string(200, 'x'));
    // Saved now because the second launch through the same wrapper overwrites child.
    const int flooding = child;
    // Zero would mean that no start was seen, and waitpid takes 0 as any child in the process
    // group.
    ASSERT_GT(flooding, 0);
    // waitpid returns -1 once the child has been collected; an uncollected one would give its id
    // or 0.
    EXPECT_EQ(::waitpid(flooding, nullptr, WNOHANG), -1) << "reaped by the launcher";
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(flooding))) << "no zombie";

    // Flooding and never showing a window: the wait ends at its time-out all the same.
    started = std::chrono::steady_clock::now();
    const LaunchDecision late = JumpProbe::waitForLaunch(custom("nerevo.fake.floodlate"), deps, 3);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(late, LaunchDecision::of(Kind::notReady));
    EXPECT_LT(waited, 4s);
    EXPECT_TRUE(loggedMessageContaining("nv.jump.launch.state", "window=none"));
    // The exit code 3 comes from the entry's --exit 3 and can still be asked for after the process
    // was reaped.
    EXPECT_EQ(launcher->status(flooding)->exit, (platform::ProcessExit{3, 0}));
    EXPECT_EQ(launcher->status(child)->exit, std::nullopt) << "still running: never killed";
}

TEST_F(JumpDesktopTest, IdsThatCouldNameOtherFilesStartNothing) {
    // Seen from the applications folder, "../x" and "applications/../../x" both lead to x.desktop
    // beside it, while "-x" names a file inside it that reads like an option.
    for (const char* id : {"../x", "-x", "applications/../../x"}) {
        const Target target = custom(id);
        EXPECT_FALSE(JumpProbe::appStatus(desktop, target).installed) << id;
        EXPECT_EQ(
            JumpProbe::waitForLaunch(target, JumpProbe::standardLaunchDependencies(desktop), 2),
            LaunchDecision::of(Kind::notInstalled))
            << id;
        EXPECT_EQ(applications->launch(id).error, platform::AppLaunchError::notFound) << id;
    }
    // Gives an application started by mistake time to appear and to create its key log, which both
    // x entries place at x.keys.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(launcher->runningApplications().empty());
    EXPECT_FALSE(fs::exists(work() / "x.keys")) << "the fake application never started";
}

TEST_F(JumpDesktopTest, TheBrowserGetsExactlyTheQuoteAddress) {
    // Without this, lines left by an earlier run would be read as this one's.
    fs::remove(work() / "browser.log");
    const auto outcome = JumpProbe::openInBrowser("600519", QuoteSite::xueqiu,
                                                  JumpProbe::standardBrowserDependencies(desktop));
    EXPECT_TRUE(outcome.success) << outcome.problem.value_or("");
    std::ifstream in(work() / "browser.log");
    std::string line;
    std::getline(in, line);
    const std::string url =
        std::get<std::string>(StockCodeRules::quoteURL("600519", QuoteSite::xueqiu));
    EXPECT_EQ(line, "[\"" + std::string(kBrowser) + "\",\"--exit\",\"0\",\"" + url + "\"]");
    // Each start adds a line, so a second line would mean a second browser.
    EXPECT_FALSE(std::getline(in, line)) << "started once";
}

TEST_F(JumpDesktopTest, WithNoHandlerAndNoOpenerTheAddressIsRefused) {
    fs::remove(configHome() / "mimeapps.list");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string path = std::getenv("PATH");
    // With PATH naming an empty folder, no opener program can be found by name once the handler is
    // gone.
    const fs::path empty = work() / "empty-path";
    fs::create_directories(empty);
    ::setenv("PATH", empty.c_str(), 1);
    const auto outcome = JumpProbe::openInBrowser("600519", QuoteSite::xueqiu,
                                                  JumpProbe::standardBrowserDependencies(desktop));
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.problem, "系统没有接受这个地址。");
    EXPECT_EQ(outcome.failure, std::nullopt);
}
