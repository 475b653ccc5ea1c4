// What this computer does with an open or hint the paired one handed over, run through the real
// jump into the fake market application of the jump tests (同花顺 behind a notes application).

#include "app/shell/RemoteServing.h"

#include "core/NerevoLog.h"
#include "jump/JumpRunFixtures.h"
#include "platform/fake/FakeUserNotifications.h"
#include "remote/RemoteValidation.h"
#include "support/Tools.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace nerevo::test {
namespace {

using namespace std::chrono_literals;
using JumpProbe::FailureKind;

constexpr const char* kRequestId = "6f1c2b9a-4d3e-4f10-9a8b-7c6d5e4f3a21";

RemoteOpenRequest request(std::string action, std::optional<std::string> name = "贵州茅台") {
    RemoteOpenRequest r;
    r.id = kRequestId;
    r.from.name = "客厅电脑";
    r.code = "600519";
    r.market = "cn";
    r.name = std::move(name);
    r.action = std::move(action);
    return r;
}

// The services of one received open: the settings' custom applications, which applications the
// desktop reports installed and running, the notifications and the test log.
struct Served {
    Served() {
        jumps.launch = desk.deps;
        jumps.isRunning = [this](const JumpProbe::Target& target) {
            return running.count(target.id) > 0;
        };
        jumps.status = [this](const JumpProbe::Target& target) {
            const bool runs = running.count(target.id) > 0;
            return JumpProbe::AppStatus{target.title, target.bundleIdentifier,
                                        runs || installed.count(target.id) > 0, runs};
        };
    }
    RemoteOpenOutcome execute(const RemoteOpenRequest& r) {
        const RemoteOpenOutcome outcome = serving->executeRemoteOpen(r);
        desk.fake.main.runPending();
        return outcome;
    }
    // Instead of the real run: one that takes 1.5 s and ends as given.
    void scriptJump(JumpProbe::Outcome outcome) {
        jumps.runJump = [this, outcome](const std::string& code, const JumpProbe::Target&,
                                        const JumpProbe::LaunchDependencies&, double) {
            ran.push_back(code);
            desk.fake.clock.advance(1500ms);
            return outcome;
        };
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex);
        return testLog;
    }
    std::string logText() const {
        std::ifstream in(folder.path() / "log.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    RunDesktop desk;
    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log.txt"};
    platform::fake::MemoryPreferences defaults;
    AppSettingsStore settings{defaults, log};
    std::set<std::string> running{"ths"};
    std::set<std::string> installed;
    std::vector<std::string> ran;
    JumpDispatch::Dependencies jumps;
    platform::fake::ManualSerialQueue workers;
    platform::fake::FakeUserNotifications notifications;
    std::mutex mutex;
    std::vector<std::string> testLog;
    std::shared_ptr<RemoteServing> serving = RemoteServing::create(
        {settings, &jumps, desk.fake.workspace, desk.fake.main, workers, &notifications, nullptr,
         desk.fake.clock, log, [this](std::string_view line) {
             std::lock_guard lock(mutex);
             testLog.emplace_back(line);
         }});
};

TEST(RemoteServing, AnOpenTypesTheCodeAndBringsTheUserBackAQuarterSecondLater) {
    Served s;
    // Without a name the code stands in for it.
    const RemoteOpenOutcome outcome = s.execute(request("open", std::nullopt));
    ASSERT_TRUE(outcome.ok) << s.lines().front();
    EXPECT_EQ(outcome.effectiveAction, "open");
    ASSERT_TRUE(outcome.opened);
    EXPECT_EQ(outcome.opened->app, "同花顺");
    EXPECT_EQ(outcome.opened->windowTitle, "600519 600519");
    EXPECT_FALSE(outcome.reason);
    EXPECT_EQ(s.desk.typed(), k600519WithReturn);
    EXPECT_TRUE(s.notifications.posted.empty());

    // The notes application the user was in comes back, not before 0.25 s.
    EXPECT_EQ(s.desk.fake.workspace.activations(), std::vector<int>{kMarketPid});
    s.desk.fake.main.advance(249ms);
    EXPECT_EQ(s.desk.fake.workspace.activations(), std::vector<int>{kMarketPid});
    s.desk.fake.main.advance(1ms);
    EXPECT_EQ(s.desk.fake.workspace.activations(), (std::vector<int>{kMarketPid, kOtherPid}));

    const std::vector<std::string> lines = s.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string("[执行详情] id=") + kRequestId +
                            " target=cn.com.10jqka.macstockPro success=true elapsed=2.0s "
                            "problem=- steps=代码校验：600519 · 市场 SH | 主窗口：同花顺 | "
                            "已切到前台 | 键入前焦点：role=AXTextField title=代码/名称 | "
                            "已直接键入 600519 | 已发送 Enter | 校验：页面里出现 600519");
    EXPECT_EQ(lines[1], std::string("[执行] open id=") + kRequestId + " code#" +
                            RemoteValidation::codeHash("cn", "600519") +
                            " ok=true action=open reason=-");
}

TEST(RemoteServing, NothingComesBackWhenThisProgramWasInFront) {
    Served s;
    s.desk.fake.workspace.bringToFront(s.desk.fake.workspace.currentApplication());
    ASSERT_TRUE(s.execute(request("open")).ok);
    s.desk.fake.main.advance(1s);
    EXPECT_EQ(s.desk.fake.workspace.activations(), std::vector<int>{kMarketPid});
}

TEST(RemoteServing, AHintOrAFullScreenApplicationOnlyNotifiesAndNothingIsTyped) {
    {
        Served s;
        const RemoteOpenOutcome outcome = s.execute(request("hint", std::nullopt));
        EXPECT_EQ(outcome, (RemoteOpenOutcome{true, "hint", std::nullopt, std::nullopt}));
        ASSERT_EQ(s.notifications.posted.size(), 1u);
        const auto& posted = s.notifications.posted[0];
        EXPECT_EQ(posted.title, "另一台电脑发来：600519");
        EXPECT_EQ(posted.body, "客厅电脑 让你看 600519（600519），点开在本机打开。");
        EXPECT_EQ(posted.userInfo, (platform::UserNotifications::UserInfo{
                                       {"code", "600519"}, {"market", "cn"}, {"name", "600519"}}));
        EXPECT_FALSE(posted.identifier.empty());
        EXPECT_TRUE(s.desk.typed().empty());
        EXPECT_TRUE(s.desk.fake.workspace.activations().empty());
        EXPECT_EQ(s.lines().back(), std::string("[执行] hint id=") + kRequestId + " code#" +
                                        RemoteValidation::codeHash("cn", "600519") +
                                        " ok=true action=hint reason=-");
    }
    {
        Served s;
        s.desk.fake.accessibility.set(platform::AXElement::application(kMarketPid),
                                      platform::ax::fullScreen, true);
        const RemoteOpenOutcome outcome = s.execute(request("open"));
        EXPECT_EQ(outcome, (RemoteOpenOutcome{true, "hint", std::nullopt, std::nullopt}));
        ASSERT_EQ(s.notifications.posted.size(), 1u);
        EXPECT_EQ(s.notifications.posted[0].title, "另一台正在全屏：贵州茅台");
        EXPECT_EQ(s.notifications.posted[0].body, "点这条通知在本机打开 600519");
        EXPECT_EQ(s.notifications.posted[0].userInfo.at("name"), "贵州茅台");
        EXPECT_TRUE(s.desk.typed().empty());
        EXPECT_TRUE(s.desk.fake.workspace.activations().empty());
        EXPECT_EQ(s.lines().size(), 1u) << "no jump ran";
    }
}

TEST(RemoteServing, PeerTextIsCleanedBeforeItReachesTheNotification) {
    Served s;
    RemoteOpenRequest r = request("hint", "贵州\x1b茅台\n" + std::string(70, 'x'));
    r.from.name = "客厅\x07电脑\r\n";
    s.execute(r);
    ASSERT_EQ(s.notifications.posted.size(), 1u);
    const std::string shown = "贵州茅台" + std::string(60, 'x');
    EXPECT_EQ(s.notifications.posted[0].title, "另一台电脑发来：" + shown);
    EXPECT_EQ(s.notifications.posted[0].body,
              "客厅电脑 让你看 " + shown + "（600519），点开在本机打开。");

    // Nothing left of the name: the code stands in.
    s.execute(request("hint", "\t\x01"));
    EXPECT_EQ(s.notifications.posted.back().title, "另一台电脑发来：600519");
}

TEST(RemoteServing, WithoutAMarketApplicationTheAnswerSaysWhetherOneIsInstalled) {
    Served s;
    s.running.clear();
    const RemoteOpenOutcome none = s.execute(request("open"));
    EXPECT_FALSE(none.ok);
    ASSERT_TRUE(none.reason);
    EXPECT_EQ(none.reason->code, "E_QUOTE_APP_NOT_INSTALLED");
    EXPECT_FALSE(none.reason->retryable);
    EXPECT_EQ(s.serving->localQuoteState(), (RemoteQuoteState{"app", false, false, std::nullopt}));

    // A custom application that is installed but was never tried is no target, yet counts.
    s.settings.update([](AppSettings& settings) {
        settings.customApps.push_back({"org.example.quotes", "看盘", "/opt/quotes", false, false});
    });
    s.installed.insert("custom:org.example.quotes");
    EXPECT_EQ(s.execute(request("open")).reason->code, "E_QUOTE_APP_NOT_RUNNING");
    EXPECT_TRUE(s.desk.typed().empty());
    EXPECT_EQ(s.lines().back().substr(s.lines().back().find(" ok=")),
              " ok=false action=- reason=E_QUOTE_APP_NOT_RUNNING");

    // The state the peer's probe reads: the best application, installed or running.
    s.installed.insert("em");
    EXPECT_EQ(s.serving->localQuoteState(), (RemoteQuoteState{"app", false, true, "东方财富"}));
    s.running.insert("ths");
    EXPECT_EQ(s.serving->localQuoteState(), (RemoteQuoteState{"app", true, true, "同花顺"}));
}

TEST(RemoteServing, AFailedJumpAnswersWithItsCodeAndSaysWhyInTheTestLog) {
    Served s;
    s.desk.showWindow(marketWindow("登录 - 同花顺"));
    const RemoteOpenOutcome outcome = s.execute(request("open"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.opened);
    EXPECT_FALSE(outcome.effectiveAction);
    EXPECT_EQ(outcome.reason, RemoteReason::make("E_NO_TARGET_WINDOW"));
    EXPECT_TRUE(s.desk.typed().empty());
    s.desk.fake.main.advance(1s);
    EXPECT_TRUE(s.desk.fake.workspace.activations().empty()) << "nothing to bring back";
    EXPECT_NE(s.lines()[0].find(" success=false "), std::string::npos) << s.lines()[0];
    EXPECT_NE(s.lines()[0].find(" problem=同花顺停在登录页"), std::string::npos) << s.lines()[0];

    const std::pair<std::optional<FailureKind>, std::string_view> table[] = {
        {FailureKind::notInstalled, "E_QUOTE_APP_NOT_INSTALLED"},
        {FailureKind::launchFailed, "E_QUOTE_APP_LAUNCH_FAILED"},
        {FailureKind::notReady, "E_QUOTE_APP_NOT_READY"},
        {FailureKind::noWindow, "E_NO_TARGET_WINDOW"},
        {FailureKind::loginPage, "E_NO_TARGET_WINDOW"},
        {FailureKind::timeout, "E_TIMEOUT"},
        {FailureKind::notAccepted, "E_CODE_NOT_ACCEPTED"},
        {FailureKind::typingBlocked, "E_CODE_NOT_ACCEPTED"},
        {FailureKind::activationFailed, "E_OPEN_FAILED"},
        {FailureKind::cancelled, "E_OPEN_FAILED"},
        {std::nullopt, "E_OPEN_FAILED"},
    };
    for (const auto& [kind, code] : table) {
        EXPECT_EQ(RemoteServing::failureCode(kind), code)
            << (kind ? JumpProbe::toRaw(*kind) : "none");
    }
}

// Switches the process to a locale that writes a decimal comma while it lives; inactive where
// none can be made here.
class CommaLocale {
public:
    explicit CommaLocale(const std::filesystem::path& folder) {
        runTool({"localedef", "-i", "de_DE", "-f", "UTF-8", (folder / "de_DE.UTF-8").string()});
        previous_ = std::setlocale(LC_ALL, nullptr);
        ::setenv("LOCPATH", folder.c_str(), 1);
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
                  std::string_view(std::localeconv()->decimal_point) == ",";
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, previous_.c_str());
        ::unsetenv("LOCPATH");
    }
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

TEST(RemoteServing, TimesAreWrittenWithAPointWhateverTheLocale) {
    Served s;
    const CommaLocale comma(s.folder.path());
    if (!comma.active()) {
        GTEST_SKIP() << "no locale with a decimal comma can be made here (localedef)";
    }
    JumpProbe::Outcome done;
    done.target = "同花顺";
    done.success = true;
    done.steps = {"主窗口：同花顺", "已发送 Enter"};
    s.scriptJump(done);
    ASSERT_TRUE(s.execute(request("open")).ok);
    JumpProbe::Outcome refused = done;
    refused.success = false;
    refused.steps = {"焦点在输入框，已中止键入"};
    refused.problem = "焦点停在输入框里";
    refused.failure = FailureKind::typingBlocked;
    s.scriptJump(refused);
    EXPECT_EQ(s.execute(request("open")).reason->code, "E_CODE_NOT_ACCEPTED");

    const std::string id = kRequestId;
    const std::string hash = RemoteValidation::codeHash("cn", "600519");
    EXPECT_EQ(s.lines(),
              (std::vector<std::string>{
                  "[执行详情] id=" + id +
                      " target=cn.com.10jqka.macstockPro success=true elapsed=1.5s "
                      "problem=- steps=主窗口：同花顺 | 已发送 Enter",
                  "[执行] open id=" + id + " code#" + hash + " ok=true action=open reason=-",
                  "[执行详情] id=" + id +
                      " target=cn.com.10jqka.macstockPro success=false elapsed=1.5s "
                      "problem=焦点停在输入框里 steps=焦点在输入框，已中止键入",
                  "[执行] open id=" + id + " code#" + hash +
                      " ok=false action=- reason=E_CODE_NOT_ACCEPTED",
              }));
    const std::string log = s.logText();
    EXPECT_NE(log.find("nv.remote.execute.start  request=" + id + "  code_hash=" + hash +
                       "  action=open  target=ths"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("nv.remote.execute.done  request=" + id +
                       "  success=true  elapsed_s=1.50  msg=\"problem=-\""),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("600519"), std::string::npos) << "the code is named by its hash";
}

} // namespace
} // namespace nerevo::test
