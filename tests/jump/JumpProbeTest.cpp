#include "jump/JumpProbe.h"

#include "JumpFixtures.h"
#include "appsettings/AppSettings.h"

#include <fstream>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using JumpProbe::FailureKind;
using JumpProbe::Target;
namespace fs = std::filesystem;

TEST(JumpProbeModel, FailureKindsByNameAndLogCode) {
    const std::pair<FailureKind, const char*> codes[] = {
        {FailureKind::notInstalled, "jump_not_installed"},
        {FailureKind::launchFailed, "jump_launch_failed"},
        {FailureKind::notReady, "jump_not_ready"},
        {FailureKind::noWindow, "jump_no_window"},
        {FailureKind::loginPage, "jump_login_page"},
        {FailureKind::timeout, "jump_timeout"},
        {FailureKind::notAccepted, "jump_not_accepted"},
        {FailureKind::typingBlocked, "jump_typing_blocked"},
        {FailureKind::activationFailed, "jump_activation_failed"},
        {FailureKind::cancelled, "jump_cancelled"},
    };
    for (const auto& [kind, code] : codes) {
        EXPECT_EQ(JumpProbe::logCode(kind), code);
        EXPECT_EQ(JumpProbe::failureKindFromRaw(JumpProbe::toRaw(kind)), kind) << code;
        EXPECT_EQ(JumpProbe::failureKindFromRaw(code), std::nullopt) << "a log code is no name";
    }
    EXPECT_EQ(JumpProbe::failureKindFromRaw("activationFailed"), FailureKind::activationFailed);
    for (const char* text : {"activationfailed", "ActivationFailed", "timeout ", ""}) {
        EXPECT_EQ(JumpProbe::failureKindFromRaw(text), std::nullopt) << text;
    }
}

TEST(JumpProbeModel, StepsAreNumberedInOrderWithTruncatedTimes) {
    JumpProbe::Outcome outcome;
    const auto start = std::chrono::steady_clock::time_point(10s);
    outcome.recordStep("代码校验：600519 · 市场 SH", true,
                       JumpProbe::elapsedMilliseconds(start, start + 999us));
    outcome.recordStep("主窗口：同花顺", true,
                       JumpProbe::elapsedMilliseconds(start, start + 1999999ns));
    outcome.recordStep("没有可用主窗口", false, JumpProbe::elapsedMilliseconds(start, start + 2s));
    using Step = JumpProbe::Outcome::StepRecord;
    EXPECT_EQ(outcome.stepRecords, (std::vector<Step>{{1, 0, true, "代码校验：600519 · 市场 SH"},
                                                      {2, 1, true, "主窗口：同花顺"},
                                                      {3, 2000, false, "没有可用主窗口"}}));
    EXPECT_EQ(outcome.steps, (std::vector<std::string>{"代码校验：600519 · 市场 SH",
                                                       "主窗口：同花顺", "没有可用主窗口"}));
}

TEST(JumpProbeModel, OutsideTextIsOneBoundedLine) {
    EXPECT_EQ(JumpProbe::outsideText("Error:\tcannot\nconnect\x1b[31m\x7f"),
              "Error: cannot connect\xEF\xBF\xBD[31m\xEF\xBF\xBD");
    const std::string long250 = std::string(50, 'a') + std::string(200, 'b');
    EXPECT_EQ(JumpProbe::outsideText(long250), std::string(50, 'a') + std::string(150, 'b'));
    EXPECT_EQ(JumpProbe::outsideText(long250, true), std::string(200, 'b'));
    // Characters, not bytes: 201 Han characters keep 200.
    std::string han;
    for (int i = 0; i < 201; ++i) {
        han += "登";
    }
    EXPECT_EQ(JumpProbe::outsideText(han).size(), 200u * 3);
    EXPECT_EQ(JumpProbe::outsideText("ok\xff"), "ok\xEF\xBF\xBD");
}

namespace {

class AppStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        installed = folder.path() / "apps" / "ths";
        file(installed);
    }
    static void file(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
    }

    platform::fake::TemporaryDirectory folder;
    Target target = JumpProbe::thsTarget;
    fs::path installed;
};

} // namespace

TEST_F(AppStatusTest, AnswersFromTheCacheForLessThanThreeSeconds) {
    const JumpProbe::AppStatus first{"同花顺", "cn.com.10jqka.macstockPro", true, true};
    const std::pair<std::chrono::milliseconds, bool> ages[] = {
        {0ms, true}, {2900ms, true}, {2999ms, true}, {3000ms, false}, {3100ms, false}};
    for (const auto& [age, cached] : ages) {
        test::FakeDesktop fake; // a cache of its own
        fake.applications.setLocation(target.bundleIdentifier, installed);
        fake.workspace.setRunning({{77, target.bundleIdentifier, "同花顺", false}});
        EXPECT_EQ(JumpProbe::appStatus(fake.desktop, target), first);
        // The application quits and is removed: the cached answer stands until it is 3 s old.
        fake.workspace.setRunning({});
        fake.applications.setLocation(target.bundleIdentifier, std::nullopt);
        fake.clock.advance(age);
        EXPECT_EQ(JumpProbe::appStatus(fake.desktop, target) == first, cached) << age.count();
        EXPECT_EQ(fake.applications.locationQueries(), cached ? 1 : 2) << age.count() << " ms";
        // Each bundle identifier has an entry of its own.
        EXPECT_FALSE(JumpProbe::appStatus(fake.desktop, JumpProbe::emTarget).installed);
    }
}

TEST_F(AppStatusTest, ALocationInATrashCountsOnlyThroughTheTargetsPath) {
    const fs::path root = folder.path();
    struct Case {
        fs::path location;
        bool appPathExists;
        bool installed;
    };
    const Case cases[] = {
        {installed, false, true},
        {root / "home/.Trash/同花顺.app", false, false},
        {root / "home/.Trash/同花顺.app", true, true},
        {root / "mnt/.Trash-1000/files/ths", false, false},
        {root / "home/.local/share/Trash/files/ths", false, false},
        {root / "home/Trash/ths", false, true}, // a folder merely called Trash
        {root / "missing/ths", false, false},
        {root / "missing/ths", true, true},
    };
    const fs::path appPath = root / "Applications/同花顺.app";
    for (const Case& c : cases) {
        test::FakeDesktop desktop;
        if (!fs::exists(c.location) && c.location.parent_path().filename() != "missing") {
            file(c.location);
        }
        fs::remove(appPath);
        if (c.appPathExists) {
            file(appPath);
        }
        Target withPath = target;
        withPath.appPath = appPath.string();
        desktop.applications.setLocation(target.bundleIdentifier, c.location);
        EXPECT_EQ(JumpProbe::appStatus(desktop.desktop, withPath).installed, c.installed)
            << c.location << (c.appPathExists ? " with appPath" : "");
    }
    // The built-in targets' own paths never exist here: only the location decides.
    test::FakeDesktop desktop;
    EXPECT_FALSE(JumpProbe::appStatus(desktop.desktop, JumpProbe::emTarget).installed);
}

TEST(JumpProbeTargets, BestTargetRunningFirstThenInstalled) {
    const Target custom = CustomJumpApp{"org.example.Quotes", "行情", "", true, false}.jumpTarget();
    using Ids = std::vector<std::string>;
    struct Case {
        Ids running;
        Ids installed;
        std::optional<std::string> best;
    };
    const Case cases[] = {
        {{}, {"com.eastmoney.explore"}, "em"},
        {{"cn.com.10jqka.macstockPro", "org.example.Quotes"}, {}, "ths"},
        {{"org.example.Quotes"}, {"cn.com.10jqka.macstockPro"}, "custom:org.example.Quotes"},
        {{}, {"org.example.Quotes", "com.eastmoney.explore"}, "em"},
        {{}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto in = [](const Ids& ids) {
            return [ids](const Target& t) {
                return std::find(ids.begin(), ids.end(), t.bundleIdentifier) != ids.end();
            };
        };
        const auto best = JumpProbe::bestTarget({custom}, in(c.running), in(c.installed));
        EXPECT_EQ(best ? std::optional(best->id) : std::nullopt, c.best);
    }
    // The desktop's running list, asked anew each time; the extra targets come last.
    test::FakeDesktop fake;
    EXPECT_EQ(JumpProbe::firstTarget(fake.desktop, {custom}), std::nullopt);
    fake.workspace.setRunning({{9, "org.example.Quotes", "行情", false}});
    EXPECT_EQ(JumpProbe::firstTarget(fake.desktop, {custom}), custom);
    fake.workspace.setRunning(
        {{9, "org.example.Quotes", "行情", false}, {8, "com.eastmoney.explore", "", false}});
    EXPECT_EQ(JumpProbe::bestTarget(fake.desktop, {custom}), JumpProbe::emTarget);
}
