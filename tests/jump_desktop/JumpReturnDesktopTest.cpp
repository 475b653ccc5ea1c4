// The way back after a jump on a desktop of its own: the fake browser as the application the user
// was in, the fake market application as the one a jump went to, the return hot key and mouse
// button grabbed on the display and pressed through XTest, the browser's tab switch, and
// combinations another client holds.

#include "core/SyntheticInput.h"
#include "jump/JumpReturnMonitor.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "support/ChildProcess.h"
#include "support/FakeApps.h"
#include "support/X11Client.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace nerevo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace x11 = platform::x11;

using nerevo::test::kBrowser;
using nerevo::test::kMarket;

namespace {

// The browser is known by its desktop id, as a user's Firefox would be.
constexpr const char* kBrowserID = "firefox";
constexpr const char* kMarketID = "nerevo.return.market";

// XDG_RUNTIME_DIR has to be set, because its value goes into the path without a check. The callers
// run only after NEREVO_TEST_DESKTOP has been found.
fs::path work() {
    return fs::path(std::getenv("XDG_RUNTIME_DIR")) / "return";
}

// A file that does not exist reads as empty text, so a search in a key log that nobody has written
// yet finds nothing instead of failing.
std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return test::runProgram(std::move(arguments));
}

// The first line a program prints.
std::string firstLine(const std::vector<std::string>& arguments) {
    test::ChildProcess child(arguments, true);
    return child.readLine(5s).value_or("");
}

// The process of the window _NET_ACTIVE_WINDOW names, as the window manager says; 0 for none.
int activeWindowProcess() {
    // The output looks like "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x1e00007"; without the "# "
    // there is no window to ask about.
    const std::string active = firstLine({"xprop", "-root", "_NET_ACTIVE_WINDOW"});
    const auto hash = active.find("# ");
    if (hash == std::string::npos) {
        return 0;
    }
    const std::string window = active.substr(hash + 2);
    const std::string pid = firstLine({"xprop", "-id", window, "_NET_WM_PID"});
    const auto equals = pid.find("= ");
    // "_NET_WM_PID(CARDINAL) = 4242" gives 4242. A window without the property has no "= " in its
    // answer and counts as 0, like no window at all.
    return equals == std::string::npos ? 0 : std::atoi(pid.c_str() + equals + 2);
}

class JumpReturnDesktopTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, and returns quietly in the two cases in which
    // SetUp skips. The entries must exist before start() launches an application by its id, which
    // is the entry's file name without ".desktop".
    static void SetUpTestSuite() {
        if (!std::getenv("NEREVO_TEST_DESKTOP") || !*kMarket) {
            return;
        }
        const fs::path apps = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
        fs::create_directories(apps);
        fs::create_directories(work());
        // The stream is a temporary, so the entry is flushed and closed at the end of this
        // statement, before anything can look it up.
        std::ofstream(apps / (std::string(kBrowserID) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Firefox\nExec=\"" << kBrowser
            << "\" --keylog " << (work() / "browser.keys").string() << "\n";
        std::ofstream(apps / (std::string(kMarketID) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=假行情\nExec=\"" << kMarket
            << "\" --title 假行情 --keylog " << (work() / "market.keys").string() << "\n";
    }

    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs scripts/with-test-service.sh desktop";
        }
        if (!*kMarket) {
            GTEST_SKIP() << "the fake applications are not built here";
        }
        // The tests share one folder, and keys left over from an earlier test would answer this
        // one's searches. Removing a file that is not there is no error.
        fs::remove(work() / "browser.keys");
        fs::remove(work() / "market.keys");
    }

    void TearDown() override {
        // The monitor goes first, while the services it was given still exist and before the
        // applications it may bring to the front are ended.
        monitor.reset();
        for (const auto& app : launcher->runningApplications()) {
            ::kill(app.processId, SIGTERM);
            // The next test launches the same two ids, so each process is waited for and does not
            // overlap with its successor.
            launcher->waitForExit(app.processId, 5s);
        }
    }

    // Steps the main queue, its timers with it, until the condition holds.
    template <typename Done>
    bool runUntil(Done done, std::chrono::milliseconds timeout = 10s) {
        const auto limit = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < limit) {
            // The queue's clock and the real one both move on by 5 ms a round: the queue runs
            // callbacks and timers here, and the sleep below gives the X server and the
            // applications time to act.
            main.advance(5ms);
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // No application in front counts as "not this one".
    bool frontmostIs(int processId) {
        const auto front = workspace->frontmostApplication();
        return front && front->processId == processId;
    }
    // Starts the application from its entry and waits until its window is in front.
    int start(const char* id) {
        // A failed launch is recorded with EXPECT and not ASSERT, since ASSERT needs a function
        // that returns void.
        const platform::AppLaunchResult started = applications->launch(id);
        EXPECT_TRUE(started.ok()) << id;
        EXPECT_TRUE(runUntil([&] { return frontmostIs(started.processId); })) << id;
        return started.processId;
    }
    // A failing ASSERT leaves only this helper, not the test that called it; the same holds for
    // enable().
    void bringToFront(int processId) {
        workspace->activate(processId);
        ASSERT_TRUE(runUntil([&] { return frontmostIs(processId); }));
    }
    void enable(const char* binding) {
        // The binding is set before the monitor is enabled, so that this combination is the one
        // registered and not the one the monitor starts with. A text that does not parse makes
        // value() throw, which fails the test.
        monitor->setBinding(HotkeyBinding::parse(binding).value());
        monitor->setEnabled(true);
        ASSERT_EQ(monitor->lastError(), std::nullopt);
    }
    int registrations() const {
        return int(std::count_if(logged.begin(), logged.end(), [](const LogRecord& r) {
            return r.event == "nv.hotkey.register";
        }));
    }

    // The order of the members matters: the workspace takes the queue and the launcher, and the
    // monitor takes references to nearly everything above it. Being last, it is built last and
    // destroyed first.
    platform::fake::ManualMainQueue main;
    std::unique_ptr<platform::ProcessLauncher> launcher = platform::ProcessLauncher::create();
    std::unique_ptr<platform::Workspace> workspace = x11::createWorkspace(main, launcher.get());
    std::unique_ptr<platform::Applications> applications =
        platform::Applications::create(*launcher);
    std::unique_ptr<platform::GlobalHotkeys> hotkeys = x11::createGlobalHotkeys(main);
    std::unique_ptr<platform::GlobalMouseButtons> buttons = x11::createGlobalMouseButtons(main);
    // Shared by the poster below and the key monitor of the browser test, so that both work with
    // one record of the posted keys.
    std::shared_ptr<x11::PostedKeyJournal> journal = std::make_shared<x11::PostedKeyJournal>();
    std::unique_ptr<platform::KeyPoster> keys = x11::createKeyPoster(journal);
    std::vector<LogRecord> logged;
    std::shared_ptr<JumpReturnMonitor> monitor =
        JumpReturnMonitor::create({*hotkeys, *buttons, *workspace, *keys, main,
                                   [this](const LogRecord& record) { logged.push_back(record); }});
};

} // namespace

TEST_F(JumpReturnDesktopTest, AltQAfterAJumpActivatesTheOriginAgain) {
    enable("Alt+Q");
    const int browser = start(kBrowserID);
    // Has to come before the market application starts: the origin is the application in front at
    // this moment, here the browser.
    monitor->rememberOrigin(false);
    EXPECT_EQ(monitor->originBundleID(), kBrowserID);
    const int market = start(kMarketID);
    // Asked through xprop, so the check does not lean on the workspace that the monitor itself
    // uses.
    ASSERT_EQ(activeWindowProcess(), market);

    ASSERT_EQ(xdotool({"key", "alt+q"}), 0);
    EXPECT_TRUE(runUntil([&] { return activeWindowProcess() == browser; }));

    // A jump started while this program's own window is in front keeps the old origin.
    bringToFront(market);
    test::OtherClient own; // a window of this process
    const xcb_window_t window = own.showWindow(200, 150);
    ASSERT_EQ(xdotool({"windowactivate", "--sync", std::to_string(window)}), 0);
    ASSERT_TRUE(runUntil([&] { return frontmostIs(::getpid()); }));
    monitor->rememberOrigin(false);
    EXPECT_EQ(monitor->originBundleID(), kBrowserID);
    // The origin outlives the first return: a second press leads to the browser again, this time
    // from the test's own window.
    ASSERT_EQ(xdotool({"key", "alt+q"}), 0);
    EXPECT_TRUE(runUntil([&] { return activeWindowProcess() == browser; }));
}

TEST_F(JumpReturnDesktopTest, ControlMiddleButtonReturnsAndNoWindowGetsIt) {
    enable("Ctrl+MouseMiddle");
    const int browser = start(kBrowserID);
    monitor->rememberOrigin(false);
    const int market = start(kMarketID);

    // One xdotool command, so that Ctrl stays down over the click. "%1" is the window
    // getactivewindow found, and 80, 80 is a point inside it.
    ASSERT_EQ(xdotool({"getactivewindow", "mousemove", "--window", "%1", "80", "80", "keydown",
                       "ctrl", "click", "2", "keyup", "ctrl"}),
              0);
    EXPECT_TRUE(runUntil([&] { return activeWindowProcess() == browser; }));
    // A click that slipped through would be logged by another process a little later, so an
    // immediate look would prove nothing.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(readFile(work() / "market.keys").find("mouse"), std::string::npos)
        << readFile(work() / "market.keys");
    EXPECT_EQ(readFile(work() / "browser.keys").find("mouse"), std::string::npos);

    // With Shift held too the press is not the binding: it reaches the window under the pointer.
    bringToFront(market);
    ASSERT_EQ(
        xdotool({"getactivewindow", "mousemove", "--window", "%1", "80", "80", "keydown", "ctrl",
                 "keydown", "shift", "click", "2", "keyup", "shift", "keyup", "ctrl"}),
        0);
    // The release comes after the press, so once it is in the log the press can be checked below
    // without waiting.
    EXPECT_TRUE(runUntil([&] {
        return readFile(work() / "market.keys")
                   .find("mouse release button=middle mods=shift,ctrl") != std::string::npos;
    })) << readFile(work() / "market.keys");
    EXPECT_NE(readFile(work() / "market.keys").find("mouse press button=middle mods=shift,ctrl"),
              std::string::npos);
    EXPECT_TRUE(frontmostIs(market));
}

TEST_F(JumpReturnDesktopTest, BrowserJumpFromTheBrowserSwitchesItBackATab) {
    auto monitorOfKeys = x11::createKeyMonitor(main, journal);
    std::vector<bool> tabs; // own, for each Tab event seen
    ASSERT_TRUE(monitorOfKeys->start([&](const platform::ReceivedKeyEvent& event) {
        if (event.keyCode == JumpReturnMonitor::kTabKeyCode) {
            tabs.push_back(SyntheticInput::isOwnEvent(event));
        }
    }));
    enable("Alt+Q");
    const int browser = start(kBrowserID);
    monitor->rememberOrigin(true);
    ASSERT_TRUE(monitor->originWasBrowserJump());

    // The quote page opened as a tab: the browser is still in front.
    ASSERT_EQ(xdotool({"key", "alt+q"}), 0);
    // Shift turns Tab into Backtab, so this is Ctrl+Shift+Tab. Waiting for the release means that
    // the press is in the log as well.
    EXPECT_TRUE(runUntil([&] {
        return readFile(work() / "browser.keys").find("release key=Backtab") != std::string::npos;
    })) << readFile(work() / "browser.keys");
    EXPECT_TRUE(std::regex_search(readFile(work() / "browser.keys"),
                                  std::regex("press key=Backtab text=\\S* mods=shift,ctrl")));
    // One press and one release of Tab make two events, and both have to be marked as own.
    EXPECT_TRUE(runUntil([&] { return tabs.size() == 2; }));
    EXPECT_EQ(tabs, (std::vector<bool>{true, true})) << "marked as this program's own";

    // Another window in front: the browser is activated and gets no key.
    const int market = start(kMarketID);
    fs::remove(work() / "browser.keys");
    ASSERT_EQ(xdotool({"key", "alt+q"}), 0);
    EXPECT_TRUE(runUntil([&] { return activeWindowProcess() == browser; }));
    // The condition never holds, so this just steps the queue for half a second, time for an
    // unwanted key to show up.
    runUntil([] { return false; }, 500ms);
    EXPECT_EQ(readFile(work() / "browser.keys").find("Tab"), std::string::npos);
    EXPECT_EQ(tabs.size(), 2u);
    EXPECT_NE(market, browser);
}

TEST_F(JumpReturnDesktopTest, CombinationsHeldElsewhereAndTheSameBindingAgain) {
    test::OtherClient other;
    // X lets one client hold a given key and modifier combination and refuses the next one, so
    // these grabs must be in place before the monitor is enabled.
    ASSERT_EQ(other.grab(XK_q, XCB_MOD_MASK_1), 0);
    ASSERT_EQ(other.grabButton(2, XCB_MOD_MASK_CONTROL), 0);

    // No binding has been set, so the monitor tries the one it starts with, which collides with
    // the grab on Alt and q.
    monitor->setEnabled(true);
    EXPECT_EQ(monitor->lastError(), "注册失败（10）");
    EXPECT_EQ(logged.back().fields.front(), (LogField{"code", "hotkey_register_failed"}));
    // The monitor is already enabled, so a new binding is tried at once. The message is the same
    // for a key and a button; only the logged code tells them apart.
    monitor->setBinding(HotkeyBinding::parse("Ctrl+MouseMiddle").value());
    EXPECT_EQ(monitor->lastError(), "注册失败（10）");
    EXPECT_EQ(logged.back().fields.front(), (LogField{"code", "hotkey_tap_failed"}));
    EXPECT_EQ(registrations(), 0);

    monitor->setBinding(HotkeyBinding::parse("Ctrl+Alt+J").value());
    EXPECT_EQ(monitor->lastError(), std::nullopt);
    EXPECT_EQ(registrations(), 1);
    // Differs from the binding above only in case and spaces, so it parses to the same combination
    // and the count stays at 1.
    monitor->setBinding(HotkeyBinding::parse("ctrl + alt + j").value());
    EXPECT_EQ(registrations(), 1) << "the same binding does not register again";
    // Still registered: the combination is ours, not free for another client.
    EXPECT_EQ(other.grab(XK_j, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), XCB_ACCESS);
}
