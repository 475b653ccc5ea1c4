// Whole jumps into a market application that only X11 knows of, on a desktop of their own: the
// Xlib program registered by a desktop entry, found by its windows (its process, or its class
// for a program a launcher script forked), typed into through XTest, and its page read from
// the screen by Tesseract for the check. Running or started from its entry; its sign-in title;
// a code it does not know; a recogniser that cannot finish in time.

#include "jump/JumpProbeInspection.h"
#include "jump/JumpProbeLaunch.h"
#include "jump/JumpProbeRun.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/tesseract/TesseractRecognizer.h"
#include "platform/linux/x11/X11Capture.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "support/ChildProcess.h"
#include "support/Files.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using JumpProbe::FailureKind;
using JumpProbe::Outcome;
namespace fs = std::filesystem;
namespace x11 = platform::x11;

namespace {

constexpr const char* kApp = NEREVO_X11_MARKET;
constexpr const char* kEntryId = "nerevo.x11.market";
const JumpProbe::Target kTarget{"custom:nerevo.x11.market", "行情", kEntryId, "", false};
const std::string kCheckByHand =
    "已键入代码并回车，但页面里没有出现该代码；请人工确认是否跳转成功。";

struct Names final : JumpProbe::SecurityNames {
    std::vector<std::string> namesOf(std::string_view code) const override {
        static const std::map<std::string, std::vector<std::string>, std::less<>> names{
            {"600519", {"贵州茅台"}}, {"601318", {"中国平安"}}};
        const auto it = names.find(code);
        return it == names.end() ? std::vector<std::string>{} : it->second;
    }
};

// Waits, up to the time given, for the read to be called off; as a recogniser far too slow for
// the inspection budget would, which a read must not wait out.
class StalledRecognizer final : public platform::TextRecognizer {
public:
    std::optional<std::vector<platform::TextObservation>>
    perform(const platform::Image&, const platform::TextRecognitionRequest& request) override {
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!request.isCancelled() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }
    std::optional<std::vector<platform::TextObservation>>
    performOnEncoded(std::string_view, const platform::TextRecognitionRequest&) override {
        return std::nullopt;
    }
};

bool hasStep(const Outcome& outcome, const std::string& prefix) {
    return std::any_of(outcome.steps.begin(), outcome.steps.end(),
                       [&](const std::string& step) { return step.starts_with(prefix); });
}

class JumpX11DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs scripts/with-test-service.sh desktop";
        }
        const fs::path data = platform::tesseract::installedDataFolder();
        if (data.empty() || !fs::exists(data / "chi_sim.traineddata") ||
            !fs::exists(data / "eng.traineddata")) {
            GTEST_SKIP() << "no Tesseract data (packages tesseract-ocr-chi-sim, -eng)";
        }
        JumpCoordinator::shared().reset();
        folder = fs::path(std::getenv("XDG_RUNTIME_DIR")) /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
        keylog = folder / "market.keys";
        // The entry starts the program through a script that forks it, as a launcher script
        // or Wine would: its window is known by the class the entry names, not by the process
        // the launch started.
        const fs::path script = folder / "market-launcher";
        std::ofstream(script) << "#!/bin/sh\n\"" << kApp << "\" \"$@\" &\nwait\n";
        fs::permissions(script, fs::perms::owner_all);
        const fs::path entry = fs::path(std::getenv("XDG_DATA_HOME")) / "applications" /
                               (std::string(kEntryId) + ".desktop");
        fs::create_directories(entry.parent_path());
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=行情\nExec="
                             << script.string() << " --keylog " << keylog.string()
                             << "\nStartupWMClass=NerevoX11Market\n";
        deps = JumpProbe::standardLaunchDependencies(desktop);
        ASSERT_FALSE(JumpProbe::runningProcess(desktop, kTarget));
    }

    void TearDown() override {
        if (!launcher) {
            return;
        }
        for (const auto& app : launcher->runningApplications()) {
            ::kill(-app.processId, SIGTERM); // the script and what it forked
            launcher->waitForExit(app.processId, 5s);
        }
    }

    // The program started by the test, as the user would have it running.
    std::unique_ptr<test::ChildProcess> start(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), {kApp, "--stdin", "--keylog", keylog.string()});
        auto app = std::make_unique<test::ChildProcess>(arguments);
        EXPECT_TRUE(app->waitForLine("ready", 20s));
        // Known as the entry's application by its class once the workspace has seen it, and
        // shown once the window manager has framed it.
        for (int i = 0; i < 200 && (!JumpProbe::runningProcess(desktop, kTarget) ||
                                    workspace->windowsOf(app->pid(), kEntryId).empty());
             ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(JumpProbe::runningProcess(desktop, kTarget), app->pid());
        return app;
    }

    fs::path folder;
    fs::path keylog;
    platform::fake::ManualMainQueue main;
    std::unique_ptr<platform::ProcessLauncher> launcher = platform::ProcessLauncher::create();
    std::unique_ptr<platform::Workspace> workspace = x11::createWorkspace(main, launcher.get());
    std::unique_ptr<platform::Accessibility> accessibility = x11::createAccessibility(main);
    std::unique_ptr<platform::Applications> applications =
        platform::Applications::create(*launcher);
    std::unique_ptr<platform::Screens> screens = x11::createScreens();
    std::unique_ptr<platform::ScreenCapture> capture = x11::createScreenCapture();
    std::unique_ptr<platform::TextRecognizer> tesseract =
        platform::tesseract::createTextRecognizer();
    Names names;
    std::unique_ptr<platform::KeyPoster> keys = x11::createKeyPoster();
    JumpProbe::Desktop desktop{*workspace,
                               *accessibility,
                               *applications,
                               *launcher,
                               *screens,
                               *capture,
                               *tesseract,
                               names,
                               platform::systemClock(),
                               [](const LogRecord&) {},
                               {},
                               keys.get()};
    JumpProbe::LaunchDependencies deps;
};

} // namespace

TEST_F(JumpX11DesktopTest, TheRunningProgramGetsTheCodeAndItsPageShowsTheNameBesideIt) {
    const auto app = start();
    const auto windows = workspace->windowsOf(app->pid(), kEntryId);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].title, "行情");
    EXPECT_EQ(windows[0].processId, app->pid());
    EXPECT_EQ(windows[0].frame.width, 900);
    EXPECT_EQ(workspace->windowsOf(0, kEntryId), windows) << "by its class as well";

    const Outcome outcome = JumpProbe::runJump("600519", kTarget, deps, 30);
    EXPECT_TRUE(outcome.success) << outcome.problem.value_or("");
    EXPECT_EQ(outcome.road, "x11");
    EXPECT_EQ(outcome.steps[1], "主窗口：行情");
    EXPECT_EQ(outcome.steps.back(), "校验：页面里出现 600519");
    EXPECT_FALSE(hasStep(outcome, "键入前焦点")) << "no focus is known off the bus";
    EXPECT_EQ(test::readLines(keylog),
              (std::vector<std::string>{"key 6", "key 0", "key 0", "key 5", "key 1", "key 9",
                                        "key Return", "return text=600519"}));
}

TEST_F(JumpX11DesktopTest, ACodeThePageDoesNotShowIsNoSuccess) {
    const auto app = start();
    // The program knows no 601318: after Return only the typed digits are on its page.
    const Outcome outcome = JumpProbe::runJump("601318", kTarget, deps, 30);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.failure, FailureKind::notAccepted);
    EXPECT_EQ(outcome.problem, kCheckByHand);
    EXPECT_EQ(test::readLines(keylog).back(), "return text=601318");
}

TEST_F(JumpX11DesktopTest, NotRunningItIsStartedFromItsEntryAndTypedInto) {
    const Outcome outcome = JumpProbe::runJump("600519", kTarget, deps, 30);
    EXPECT_TRUE(outcome.success) << outcome.problem.value_or("");
    EXPECT_TRUE(hasStep(outcome, "冷启动：已启动并就绪")) << outcome.steps[1];
    EXPECT_EQ(outcome.road, "x11");
    EXPECT_EQ(test::readLines(keylog).back(), "return text=600519");
}

TEST_F(JumpX11DesktopTest, ASignInTitleStopsTheRunBeforeAnyKey) {
    const auto app = start({"--title", "登录 - 行情"});
    const Outcome outcome = JumpProbe::runJump("600519", kTarget, deps, 30);
    EXPECT_EQ(outcome.failure, FailureKind::loginPage);
    EXPECT_EQ(outcome.problem,
              "行情停在登录页（窗口标题「登录 - 行情」），没有发送按键。登录后再点「试一次」。");
    EXPECT_EQ(outcome.steps.back(), "检测到登录页：窗口标题「登录 - 行情」");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(test::readLines(keylog).empty());
}

TEST_F(JumpX11DesktopTest, AReadThatCannotFinishInTimeLeavesItToTheUser) {
    StalledRecognizer stalled;
    JumpProbe::Desktop slow{*workspace,
                            *accessibility,
                            *applications,
                            *launcher,
                            *screens,
                            *capture,
                            stalled,
                            names,
                            platform::systemClock(),
                            [](const LogRecord&) {},
                            {},
                            keys.get()};
    auto slowDeps = JumpProbe::standardLaunchDependencies(slow);
    const auto app = start();
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = JumpProbe::runJump("600519", kTarget, slowDeps, 30);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << "bounded by the budget";
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.problem, kCheckByHand);
    EXPECT_EQ(test::readLines(keylog).back(), "return text=600519");
}
