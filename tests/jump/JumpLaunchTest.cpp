#include "JumpFixtures.h"
#include "JumpPrinters.h"
#include "jump/JumpProbeInspection.h"
#include "jump/JumpProbeLaunch.h"

#include <cerrno>
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using JumpProbe::ChildExit;
using JumpProbe::LaunchDecision;
using JumpProbe::Readiness;
using JumpProbe::ReadinessReport;
using Kind = JumpProbe::LaunchDecision::Kind;
using test::Node;
namespace ax = platform::ax;

namespace {

constexpr int kApp = 901;

// A target application as the wait sees it through its dependencies. Each look (a call of
// running after the launch) takes the next scripted state: none while no process runs; the
// last one stays.
struct Script {
    std::optional<int> runningBefore;
    bool installed = true;
    JumpProbe::LaunchResult launched = JumpProbe::LaunchStarted{700};
    std::vector<std::optional<Readiness>> looks{std::optional(Readiness::starting)};
    // The launched process ends once this many sleeps have passed.
    std::optional<std::pair<int, ChildExit>> exit;
    double secondsPerSleep = 0.5;

    platform::fake::ManualClock clock;
    int launches = 0;
    int lookCount = 0;
    int readinessCalls = 0;
    int sleeps = 0;
    std::vector<LogRecord> logged;

    std::optional<Readiness> current() const {
        return looks[std::min<std::size_t>(std::size_t(lookCount - 1), looks.size() - 1)];
    }

    JumpProbe::LaunchDependencies dependencies() {
        JumpProbe::LaunchDependencies deps;
        deps.installed = [this](const JumpProbe::Target&) { return installed; };
        deps.running = [this](const JumpProbe::Target&) -> std::optional<int> {
            if (launches == 0) {
                return runningBefore;
            }
            ++lookCount;
            return current() ? std::optional(kApp) : std::nullopt;
        };
        deps.launch = [this](const JumpProbe::Target&) {
            ++launches;
            return launched;
        };
        deps.readiness = [this](const JumpProbe::Target& target, int processId) {
            EXPECT_EQ(target, JumpProbe::thsTarget);
            EXPECT_EQ(processId, kApp);
            ++readinessCalls;
            const Readiness state = *current();
            return ReadinessReport{state, "detail " + std::to_string(readinessCalls)};
        };
        deps.sleep = [this](double seconds) {
            EXPECT_EQ(seconds, 0.5);
            ++sleeps;
            clock.advance(std::chrono::duration_cast<platform::Duration>(
                std::chrono::duration<double>(secondsPerSleep)));
        };
        deps.log = [this](const LogRecord& record) { logged.push_back(record); };
        deps.childExit = [this](int processId) -> std::optional<ChildExit> {
            EXPECT_EQ(processId, 700);
            if (exit && sleeps >= exit->first) {
                return exit->second;
            }
            return std::nullopt;
        };
        return deps;
    }

    LaunchDecision wait(double timeout) {
        return JumpProbe::waitForLaunch(JumpProbe::thsTarget, dependencies(), timeout, clock);
    }
    const LogRecord& lastLog() const { return logged.back(); }
};

} // namespace

TEST(WaitForLaunch, ARunningApplicationIsReadyAtOnceAndNothingElseIsAsked) {
    Script script;
    script.runningBefore = 55;
    EXPECT_EQ(script.wait(60), LaunchDecision::ready(55));
    EXPECT_EQ(script.launches, 0);
    EXPECT_EQ(script.readinessCalls, 0);
    EXPECT_TRUE(script.logged.empty());

    Script missing;
    missing.installed = false;
    EXPECT_EQ(missing.wait(60), LaunchDecision::of(Kind::notInstalled));
    EXPECT_EQ(missing.launches, 0);

    Script refused;
    refused.launched = JumpProbe::LaunchFailure{"桌面文件的 Exec 无效"};
    EXPECT_EQ(refused.wait(60), LaunchDecision::launchFailed("桌面文件的 Exec 无效"));
    EXPECT_EQ(refused.sleeps, 0);
    EXPECT_TRUE(refused.logged.empty());
}

TEST(WaitForLaunch, PollsAtMostTwicePerSecondOfTheTimeoutThenLooksOnceMore) {
    struct Case {
        double timeout;
        double secondsPerSleep; // how far the clock moves while the wait sleeps
        int polls;
    };
    const Case cases[] = {
        {60, 0, 120}, {60, 0.5, 120}, {60, 1.0, 60}, {1.7, 0, 3},
        {0, 0.5, 1},  {-5, 0, 1},     {NAN, 0, 1},   {0.4, 0, 1},
    };
    for (const Case& c : cases) {
        Script script;
        script.secondsPerSleep = c.secondsPerSleep;
        EXPECT_EQ(script.wait(c.timeout), LaunchDecision::of(Kind::notReady)) << c.timeout;
        EXPECT_EQ(script.sleeps, c.polls) << c.timeout << " / " << c.secondsPerSleep;
        EXPECT_EQ(script.readinessCalls, c.polls + 1) << c.timeout;
        EXPECT_EQ(script.logged.size(), std::size_t(c.polls + 2));
        EXPECT_EQ(script.lastLog().event, "nv.jump.launch.fail");
        EXPECT_EQ(script.lastLog().fields,
                  (LogFields{{"code", "jump_launch_timeout"}, {"target", "同花顺"}}));
        EXPECT_EQ(script.lastLog().message, std::nullopt);
    }
}

TEST(WaitForLaunch, SignInPagesBeforeTheQuoteScreen) {
    using R = std::optional<Readiness>;
    struct Case {
        const char* name;
        std::vector<R> looks;
        double timeout;
        LaunchDecision decision;
        int readinessCalls;
    };
    const Case cases[] = {
        {"sign-in shown, then the quote screen",
         {Readiness::signingIn, Readiness::signingIn, Readiness::ready},
         60,
         LaunchDecision::ready(kApp),
         3},
        {"sign-in at the third poll, then nothing recognisable",
         {Readiness::starting, Readiness::starting, Readiness::signingIn, Readiness::starting},
         2,
         LaunchDecision::of(Kind::signInTimeout),
         5},
        {"still signing in at the final look",
         {Readiness::starting, Readiness::starting, Readiness::starting, Readiness::starting,
          Readiness::signingIn},
         2,
         LaunchDecision::of(Kind::signInTimeout),
         5},
        {"the quote screen only at the final look",
         {Readiness::signingIn, R(), R(), R(), Readiness::ready},
         2,
         LaunchDecision::ready(kApp),
         2},
        {"no process until the third poll",
         {R(), R(), Readiness::ready},
         60,
         LaunchDecision::ready(kApp),
         1},
    };
    for (const Case& c : cases) {
        Script script;
        script.looks = c.looks;
        EXPECT_EQ(script.wait(c.timeout), c.decision) << c.name;
        EXPECT_EQ(script.readinessCalls, c.readinessCalls) << c.name;
        if (c.decision.kind == Kind::signInTimeout) {
            EXPECT_EQ(script.lastLog().fields,
                      (LogFields{{"code", "jump_login_page"}, {"target", "同花顺"}}));
        } else {
            EXPECT_EQ(script.lastLog().event, "nv.jump.launch.state") << c.name;
        }
    }
}

TEST(WaitForLaunch, EachLookIsLoggedWithItsTime) {
    Script script;
    script.looks = {std::nullopt, Readiness::starting, Readiness::ready};
    EXPECT_EQ(script.wait(60), LaunchDecision::ready(kApp));
    ASSERT_EQ(script.logged.size(), 2u);
    const LogRecord& first = script.logged[0];
    EXPECT_EQ(first.level, LogLevel::info);
    EXPECT_EQ(first.event, "nv.jump.launch.state");
    EXPECT_EQ(first.fields,
              (LogFields{{"target", "同花顺"}, {"t_s", "0.5"}, {"state", "starting"}}));
    EXPECT_EQ(first.message, "detail 1");
    EXPECT_EQ(script.logged[1].fields,
              (LogFields{{"target", "同花顺"}, {"t_s", "1.0"}, {"state", "ready"}}));
}

TEST(WaitForLaunch, ALaunchedProcessThatFailsEndsTheWait) {
    std::string noisy = "\x1b[1mfatal\x1b[0m:";
    for (int i = 0; i < 300; ++i) {
        noisy += static_cast<char>('a' + i % 26);
    }
    struct Case {
        const char* name;
        ChildExit exit;
        LaunchDecision decision;
    };
    const Case cases[] = {
        {"its error line, trimmed",
         {1, "  qt.qpa.xcb: could not connect to display\n"},
         LaunchDecision::launchFailed("qt.qpa.xcb: could not connect to display")},
        {"no error output", {1, " \n"}, LaunchDecision::launchFailed("系统拒绝启动（退出码 1）")},
        {"ended by a signal",
         {137, ""},
         LaunchDecision::launchFailed("系统拒绝启动（退出码 137）")},
        {"outside text: the last 200 characters on one line",
         {2, noisy},
         LaunchDecision::launchFailed(JumpProbe::outsideText(noisy, true))},
        {"exit 0 hands on to the application: the wait goes on",
         {0, "handing on"},
         LaunchDecision::of(Kind::notReady)},
    };
    for (const Case& c : cases) {
        Script script;
        script.exit = std::pair{2, c.exit};
        EXPECT_EQ(script.wait(5), c.decision) << c.name;
        if (c.decision.kind == Kind::launchFailed) {
            EXPECT_EQ(script.sleeps, 2) << c.name;
        }
    }
    EXPECT_EQ(JumpProbe::outsideText(noisy, true).find('\x1b'), std::string::npos);

    // Ready at the same poll: the application counts, not the process that started it.
    Script ready;
    ready.looks = {Readiness::ready};
    ready.exit = std::pair{0, ChildExit{1, "late"}};
    EXPECT_EQ(ready.wait(5), LaunchDecision::ready(kApp));
}

namespace {

class StandardLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = folder.path() / "ths";
        std::ofstream(program) << "#!/bin/sh\n";
    }
    void install() {
        fake.applications.setLocation(JumpProbe::thsTarget.bundleIdentifier, program);
    }

    platform::fake::TemporaryDirectory folder;
    std::filesystem::path program;
    test::FakeDesktop fake;
};

} // namespace

TEST_F(StandardLaunchTest, LaunchAppStartsOnlyWhatIsInstalled) {
    EXPECT_EQ(JumpProbe::launchApp(fake.desktop, JumpProbe::thsTarget),
              JumpProbe::LaunchResult(JumpProbe::LaunchFailure{"没有找到应用包"}));
    EXPECT_TRUE(fake.applications.launches().empty());

    using E = platform::AppLaunchError;
    struct Case {
        platform::AppLaunchResult result;
        JumpProbe::LaunchResult expected;
    };
    const Case cases[] = {
        {{321, E::none, {}}, JumpProbe::LaunchStarted{321}},
        {{0, E::notFound, {}}, JumpProbe::LaunchFailure{"没有找到应用包"}},
        {{0, E::invalidEntry, {}}, JumpProbe::LaunchFailure{"桌面文件的 Exec 无效"}},
        {{0, E::needsTerminal, {}},
         JumpProbe::LaunchFailure{"桌面文件要求在终端中运行，无法直接启动"}},
        {{0, E::spawnFailed, EACCES}, JumpProbe::LaunchFailure{"无法调用系统启动命令：没有权限"}},
    };
    install();
    fake.clock.advance(3s); // past the cached answer
    for (const Case& c : cases) {
        fake.applications.setLaunchResult(JumpProbe::thsTarget.bundleIdentifier, c.result);
        EXPECT_EQ(JumpProbe::launchApp(fake.desktop, JumpProbe::thsTarget), c.expected);
    }
    EXPECT_EQ(fake.applications.launches().size(), std::size(cases));
}

TEST_F(StandardLaunchTest, StandardDependenciesFollowTheLaunchedChild) {
    install();
    fake.applications.setLaunchResult(JumpProbe::thsTarget.bundleIdentifier,
                                      {0, platform::AppLaunchError::none, {}});
    const auto deps = JumpProbe::standardLaunchDependencies(fake.desktop);
    EXPECT_TRUE(deps.installed(JumpProbe::thsTarget));
    EXPECT_EQ(deps.running(JumpProbe::thsTarget), std::nullopt);
    fake.workspace.setRunning({{66, "cn.com.10jqka.macstockPro", "同花顺", false}});
    EXPECT_EQ(deps.running(JumpProbe::thsTarget), 66);

    const int child = fake.launcher.launch({{"ths"}, {}, {}, {}, true, {}}).processId;
    EXPECT_EQ(deps.childExit(child), std::nullopt) << "still running";
    EXPECT_EQ(deps.childExit(12345), std::nullopt) << "not ours";
    fake.launcher.end(child, {3, 0}, "no display\n");
    EXPECT_EQ(deps.childExit(child), (ChildExit{3, "no display\n"}));
    fake.launcher.end(child, {0, 9}, "");
    EXPECT_EQ(deps.childExit(child), (ChildExit{137, ""}));

    deps.log({LogLevel::info, "nv.jump.launch.state", {}, std::nullopt});
    EXPECT_EQ(fake.logged.size(), 1u);
}

TEST_F(StandardLaunchTest, ReadinessFromTheMainWindow) {
    const Node quote{"AXWindow", "同花顺", "", "", {{"AXTable"}, {"AXTextField", "代码/名称"}}};
    const Node search{"AXWindow",
                      "同花顺",
                      "",
                      "",
                      {{"AXGroup", "", "", "", {{"AXTextField", "", "", "代码/名称"}}}}};
    const Node signIn{"AXWindow", "登录 - 同花顺", "", "", {{"AXTable"}}};
    const Node empty{"AXWindow", "", "", "", {{"AXStaticText", "", "加载中"}}};
    // Off the bus: a window of the desktop, of the process or (its class) of the application.
    auto shown = [](const char* title, int processId = kApp) {
        return test::desktopWindow(11, processId, title, {0, 0, 800, 600},
                                   "cn.com.10jqka.macstockPro");
    };
    struct Case {
        std::optional<Node> window;
        std::optional<platform::fake::FakeWorkspace::Window> desktopWindow;
        ReadinessReport report;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, {Readiness::starting, "window=none"}},
        {quote, std::nullopt, {Readiness::ready, "title=同花顺 quote=table"}},
        {search, std::nullopt, {Readiness::ready, "title=同花顺 quote=search"}},
        {signIn,
         std::nullopt,
         {Readiness::signingIn, "title=登录 - 同花顺 login=窗口标题「登录 - 同花顺」"}},
        {empty, std::nullopt, {Readiness::starting, "quote=none"}},
        {empty, shown("行情"), {Readiness::starting, "quote=none"}}, // the bus goes first
        {std::nullopt, shown("行情"), {Readiness::ready, "title=行情 road=x11"}},
        {std::nullopt, shown("行情", 4321), {Readiness::ready, "title=行情 road=x11"}},
        {std::nullopt,
         shown("登录 - 行情"),
         {Readiness::signingIn, "title=登录 - 行情 login=窗口标题「登录 - 行情」"}},
    };
    for (const Case& c : cases) {
        test::FakeDesktop desktop;
        const platform::AXElement app = JumpProbe::applicationElement(kApp);
        if (c.window) {
            const auto w = test::install(desktop.accessibility, kApp, "w", *c.window);
            desktop.accessibility.set(app, ax::windows, platform::AXElements{w});
        }
        if (c.desktopWindow) {
            desktop.workspace.setWindows({*c.desktopWindow});
        }
        EXPECT_EQ(JumpProbe::probeReadiness(desktop.desktop, JumpProbe::thsTarget, kApp), c.report)
            << c.report.detail;
        for (const auto& read : desktop.accessibility.reads()) {
            const bool window = read.element.path() == "w";
            EXPECT_EQ(read.timeout, window ? 1000ms : 300ms) << read.attribute;
        }
    }
}
