// Whole runs into a market application on no accessibility bus, over fakes: its window from
// the desktop, its title and its page read from the screen for the sign-in check and the
// verification, which takes the code only beside the security's name.

#include "JumpRunFixtures.h"

#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using JumpProbe::FailureKind;
using JumpProbe::Outcome;
using test::OffTheBusDesktop;

namespace {

const std::string kCheckByHand =
    "已键入代码并回车，但页面里没有出现该代码；请人工确认是否跳转成功。";

std::vector<std::string> details(const Outcome& outcome) {
    std::vector<std::string> out;
    for (const auto& record : outcome.stepRecords) {
        out.push_back((record.ok ? "+ " : "- ") + record.detail);
    }
    return out;
}

} // namespace

TEST(JumpRunOffTheBus, TheCodeIsFoundBesideItsNameInTheWindowReadFromTheScreen) {
    OffTheBusDesktop d;
    const Outcome outcome = d.run("600519");
    EXPECT_TRUE(outcome.success) << outcome.problem.value_or("");
    EXPECT_EQ(outcome.road, "x11");
    // No focused element is known off the bus: no focus step, no guard.
    EXPECT_EQ(details(outcome), (std::vector<std::string>{
                                    "+ 代码校验：600519 · 市场 SH",
                                    "+ 主窗口：行情",
                                    "+ 已切到前台",
                                    "+ 已直接键入 600519",
                                    "+ 已发送 Enter",
                                    "+ 校验：页面里出现 600519",
                                }));
    EXPECT_EQ(d.typed(), test::k600519WithReturn);
    EXPECT_EQ(d.fake.workspace.windowActivations(),
              std::vector<std::uint32_t>{OffTheBusDesktop::kWindow});
    EXPECT_TRUE(d.fake.workspace.activations().empty());
    // The baseline and one verification read, each of the window's own pixels.
    const auto captures = d.fake.capture.captures();
    ASSERT_EQ(captures.size(), 2u);
    for (const auto& capture : captures) {
        EXPECT_EQ(capture.source, OffTheBusDesktop::kFrame);
        EXPECT_EQ(capture.width, 1280);
        EXPECT_EQ(capture.height, 800);
    }
}

TEST(JumpRunOffTheBus, TheTypedCodeAloneIsNoSuccess) {
    const std::pair<const char*, std::function<void(OffTheBusDesktop&)>> cases[] = {
        // Known to the lexicon but not to the application: the digits stay in its input line.
        {"601318", [](OffTheBusDesktop&) {}},
        // A code the lexicon has no name for proves nothing either.
        {"000001", [](OffTheBusDesktop& d) { d.fake.names.names.erase("000001"); }},
    };
    for (const auto& [code, arrange] : cases) {
        OffTheBusDesktop d;
        arrange(d);
        const Outcome outcome = d.run(code);
        EXPECT_FALSE(outcome.success) << code;
        EXPECT_EQ(outcome.failure, FailureKind::notAccepted) << code;
        EXPECT_EQ(outcome.problem, kCheckByHand) << code;
        EXPECT_EQ(outcome.steps.back(),
                  "校验：页面里没有出现 " + std::string(code) + "（内容有变化）");
    }
}

TEST(JumpRunOffTheBus, ASignInPageStopsTheRunBeforeAnyKey) {
    struct Case {
        const char* name;
        std::function<void(OffTheBusDesktop&)> arrange;
        std::string reason;
        bool activated;
    };
    const Case cases[] = {
        {"its title, seen before the window is brought to the front",
         [](OffTheBusDesktop& d) { d.showTitle("登录 - 行情"); }, "窗口标题「登录 - 行情」", false},
        {"what its page says, read once it is in front",
         [](OffTheBusDesktop& d) { d.extraLines = {"请输入交易密码"}; }, "页面有「交易密码」",
         true},
    };
    for (const Case& c : cases) {
        OffTheBusDesktop d;
        c.arrange(d);
        const Outcome outcome = d.run("600519");
        EXPECT_EQ(outcome.failure, FailureKind::loginPage) << c.name;
        EXPECT_EQ(outcome.problem,
                  "同花顺停在登录页（" + c.reason + "），没有发送按键。登录后再点「试一次」。")
            << c.name;
        EXPECT_EQ(outcome.steps.back(), "检测到登录页：" + c.reason) << c.name;
        EXPECT_TRUE(d.keyboard.postings().empty()) << c.name;
        EXPECT_EQ(d.fake.workspace.windowActivations().empty(), !c.activated) << c.name;
    }
}

TEST(JumpRunOffTheBus, AReadThatOutlastsTheInspectionBudgetGivesNothing) {
    OffTheBusDesktop d;
    // Every read takes the rest of the budget and then some, until it is called off.
    d.whileReading = [&](const platform::TextRecognitionRequest& request) {
        d.fake.clock.advance(9s);
        const auto limit = std::chrono::steady_clock::now() + 5s;
        while (!request.isCancelled() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(request.isCancelled());
    };
    const Outcome outcome = d.run("600519");
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.problem, kCheckByHand);
    EXPECT_EQ(outcome.steps.back(), "校验：页面里没有出现 600519（内容未变化）");
    EXPECT_EQ(d.typed(), test::k600519WithReturn) << "what was in front was typed into";
}

TEST(JumpRunOffTheBus, TheKeysStopWhenAnotherWindowBecomesActive) {
    OffTheBusDesktop d;
    d.keys.hook = [&](int posts) {
        if (posts == 3) {
            d.fake.workspace.setActiveWindow(OffTheBusDesktop::kOtherWindow);
        }
    };
    const Outcome outcome = d.run("600519");
    EXPECT_EQ(outcome.failure, FailureKind::activationFailed);
    EXPECT_EQ(outcome.steps.back(), "焦点已离开同花顺");
    EXPECT_EQ(d.keys.typedText(), "6");

    OffTheBusDesktop stuck;
    stuck.fake.workspace.setIgnoresActivation(true);
    EXPECT_EQ(stuck.run("600519").failure, FailureKind::activationFailed);
    EXPECT_TRUE(stuck.keyboard.postings().empty());
}

TEST(JumpRunOffTheBus, AWindowOnTheBusIsReadOverIt) {
    test::RunDesktop d; // the same desktop windows, and a window on the bus as well
    d.fake.workspace.setWindows(
        {test::desktopWindow(OffTheBusDesktop::kWindow, test::kMarketPid, "行情",
                             OffTheBusDesktop::kFrame, JumpProbe::thsTarget.bundleIdentifier)});
    const Outcome outcome = d.run("600519");
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.road, "atspi");
    EXPECT_TRUE(d.fake.recognizer.runs().empty());
    EXPECT_TRUE(d.fake.workspace.windowActivations().empty());
}

TEST(JumpRunOffTheBus, TheLineCheck) {
    const std::vector<std::string> names{"贵州茅台", "茅台"};
    const std::pair<const char*, bool> lines[] = {
        {"贵州茅台 600519", true},
        {"600519 贵 州 茅 台 1688.00", true}, // the recogniser's spaces between characters
        {"茅台600519", true},
        {"代码 600519", false},
        {"贵州茅台 60051", false},
        {"贵州茅台", false},
    };
    for (const auto& [line, shows] : lines) {
        EXPECT_EQ(JumpProbe::lineShowsSecurity(line, "600519", names), shows) << line;
    }
    // A name that is the code itself, or a part of it, is no name here.
    EXPECT_FALSE(JumpProbe::lineShowsSecurity("AAPL", "AAPL", {"AAPL", "A"}));
    EXPECT_TRUE(JumpProbe::lineShowsSecurity("Apple Inc. aapl", "AAPL", {"AAPL", "Apple Inc."}));
}
