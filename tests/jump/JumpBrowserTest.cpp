/*
 * Checks how a quote address is built, handed to the default browser and reported, and how a
 * finished outcome becomes log records. The Browser fixture supplies callbacks in place of the
 * system and the log, and a clock that is moved by hand, so times are exact. An Outcome carries
 * step texts and timed step records side by side: openInBrowser fills both, and logOutcome turns
 * them into one record per step followed by a summary. The last test passes a refused outcome from
 * the first function to the second.
 */
#include "jump/JumpProbeBrowser.h"
#include "platform/fake/FakePlatform.h"
#include "recognition/StockCodeRules.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using JumpProbe::Outcome;

namespace {

// Notes what openInBrowser asks for. The callbacks capture this and are rebuilt on each open,
// while opened, logged and the clock carry over between calls on one Browser.
struct Browser {
    bool accepts = true;
    std::vector<std::string> opened;
    std::vector<LogRecord> logged;
    platform::fake::ManualClock clock;

    Outcome open(std::string_view code, QuoteSite site) {
        JumpProbe::BrowserDependencies deps{[this](const std::string& url) {
                                                opened.push_back(url);
                                                // The clock moves only here, so the address step is
                                                // recorded at 0 ms and the step after the hand-over
                                                // at 40 ms.
                                                clock.advance(40ms);
                                                return accepts;
                                            },
                                            [this](const LogRecord& r) { logged.push_back(r); }};
        return JumpProbe::openInBrowser(code, site, deps, clock);
    }
};

// Collects what logOutcome emits, in the order of emission. The default empty name leaves the name
// field out of the summary.
std::vector<LogRecord> logged(const Outcome& outcome, std::string_view name = {}) {
    std::vector<LogRecord> records;
    JumpProbe::logOutcome(outcome, name, [&](const LogRecord& r) { records.push_back(r); });
    return records;
}

} // namespace

TEST(OpenInBrowser, AcceptedAddress) {
    Browser browser;
    const Outcome outcome = browser.open(" sh600519 ", QuoteSite::xueqiu);
    // The expected address comes from the same rules, given the trimmed code, so the test pins the
    // trimming and the hand-over but not the form of the address.
    const std::string url =
        std::get<std::string>(StockCodeRules::quoteURL("sh600519", QuoteSite::xueqiu));
    EXPECT_EQ(browser.opened, std::vector<std::string>{url});
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.target, "浏览器 · 雪球");
    EXPECT_EQ(outcome.targetID, "");
    // The outcome keeps the bare code, without the spaces and the market prefix of the input.
    EXPECT_EQ(outcome.code, "600519");
    EXPECT_EQ(outcome.problem, std::nullopt);
    EXPECT_EQ(outcome.failure, std::nullopt);
    using Step = Outcome::StepRecord;
    EXPECT_EQ(outcome.stepRecords, (std::vector<Step>{{1, 0, true, "地址：" + url},
                                                      {2, 40, true, "已交给系统默认浏览器"}}));
    // A successful open logs one record of its own, with the address as a field instead of a
    // message.
    ASSERT_EQ(browser.logged.size(), 1u);
    EXPECT_EQ(browser.logged[0].event, "nv.jump.browser.ok");
    EXPECT_EQ(browser.logged[0].level, LogLevel::info);
    EXPECT_EQ(browser.logged[0].fields, (LogFields{{"url", url}}));
    EXPECT_EQ(browser.logged[0].message, std::nullopt);
}

TEST(OpenInBrowser, RefusedOrUnbuildableAddresses) {
    Browser refusing;
    refusing.accepts = false;
    const Outcome refused = refusing.open("00700", QuoteSite::tencent);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.target, "浏览器 · 腾讯自选股");
    EXPECT_EQ(refused.failure, std::nullopt);
    EXPECT_EQ(refused.problem, "系统没有接受这个地址。");
    EXPECT_EQ(refused.stepRecords.back(),
              (Outcome::StepRecord{2, 40, false, "系统没有接受这个地址"}));
    // A refusal logs nothing by itself; it shows up once the outcome goes through logOutcome, as
    // in the last test.
    EXPECT_TRUE(refusing.logged.empty());

    for (const char* code : {"1234", "830799"}) { // no market; a Beijing code on tencent
        Browser browser;
        const Outcome outcome = browser.open(code, QuoteSite::tencent);
        const auto error = std::get<QuoteError>(StockCodeRules::quoteURL(code, QuoteSite::tencent));
        // Without an address the opener must not be called. The one failed step repeats the
        // problem's text after a prefix.
        EXPECT_TRUE(browser.opened.empty()) << code;
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.failure, std::nullopt);
        EXPECT_EQ(outcome.problem, error.message);
        EXPECT_EQ(outcome.steps, std::vector<std::string>{"地址生成失败：" + error.message});
        EXPECT_FALSE(outcome.stepRecords[0].ok);
    }
}

TEST(LogOutcome, OneEventPerStepAndASummary) {
    Outcome jump{"同花顺", "ths", "600519", true, {}, {}, {}, false, {}};
    jump.road = "x11";
    jump.recordStep("代码校验：600519 · 市场 SH", true, 3);
    jump.recordStep("已发送 Enter", true, 2100);
    jump.recordStep("校验：页面里出现 600519", true, 3375);
    const auto records = logged(jump, "贵州茅台");
    ASSERT_EQ(records.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].event, "nv.jump.step");
        EXPECT_EQ(records[i].level, LogLevel::info);
        EXPECT_EQ(records[i].message, jump.steps[i]);
    }
    // idx counts from 1, and elapsed_ms is the time the step was recorded with, not the gap to the
    // step before, which would be 2100 - 3 = 2097.
    EXPECT_EQ(records[1].fields, (LogFields{{"idx", "2"}, {"ok", "1"}, {"elapsed_ms", "2100"}}));
    EXPECT_EQ(records[3].event, "nv.jump.ok");
    EXPECT_EQ(records[3].level, LogLevel::info);
    // The order of the fields counts in this comparison; name and road come last and appear only
    // when set. The time is the last record's 3375, not a sum over the steps.
    EXPECT_EQ(records[3].fields, (LogFields{{"code", "jump_ok"},
                                            {"target", "同花顺"},
                                            {"market_code", "600519"},
                                            {"steps", "3"},
                                            {"elapsed_ms", "3375"},
                                            {"name", "贵州茅台"},
                                            {"road", "x11"}}));
    EXPECT_EQ(records[3].message, "校验：页面里出现 600519");
}

TEST(LogOutcome, FailuresAndOutcomesBuiltElsewhere) {
    Outcome guarded{"同花顺", "ths", "600519", false, {}, {}, {}, true, {}};
    guarded.recordStep("代码校验：600519 · 市场 SH", true, 1);
    guarded.recordStep("焦点在输入框，已中止键入", false, 812);
    guarded.failure = JumpProbe::FailureKind::typingBlocked;
    guarded.problem = "焦点停在一个输入框里（可能是登录页），不确定会敲到哪里，已中止。";
    auto records = logged(guarded, "");
    ASSERT_EQ(records.size(), 3u);
    // A failed step is a warning; the error level is left to the summary.
    EXPECT_EQ(records[1].level, LogLevel::warn);
    EXPECT_EQ(records[1].fields, (LogFields{{"idx", "2"}, {"ok", "0"}, {"elapsed_ms", "812"}}));
    EXPECT_EQ(records[2].event, "nv.jump.fail");
    EXPECT_EQ(records[2].level, LogLevel::error);
    EXPECT_EQ(records[2].fields, (LogFields{{"code", "jump_typing_blocked"},
                                            {"target", "同花顺"},
                                            {"market_code", "600519"},
                                            {"steps", "2"},
                                            {"elapsed_ms", "812"}}));
    // A problem text goes before the last step's text, which a successful jump ends with.
    EXPECT_EQ(records[2].message, guarded.problem);

    Browser refusing;
    refusing.accepts = false;
    records = logged(refusing.open("600519", QuoteSite::xueqiu));
    EXPECT_EQ(records.back().event, "nv.jump.fail");
    // A refused open sets no failure kind, so the summary has no code field and target comes
    // first.
    EXPECT_EQ(records.back().fields.front(), (LogField{"target", "浏览器 · 雪球"}));
    EXPECT_EQ(records.back().message, "系统没有接受这个地址。");

    // Steps without records: logged as succeeded at 0 ms, before the records.
    Outcome bare{"东方财富", "em", "000001", false, {"换一家"}, {}, {}, false, {}};
    // recordStep numbers by the records, not by the texts: 换一家 has no record, so this step gets
    // idx 1 too.
    bare.recordStep("目标未安装", false, 5);
    records = logged(bare);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].fields, (LogFields{{"idx", "1"}, {"ok", "1"}, {"elapsed_ms", "0"}}));
    EXPECT_EQ(records[0].message, "换一家");
    EXPECT_EQ(records[1].fields, (LogFields{{"idx", "1"}, {"ok", "0"}, {"elapsed_ms", "5"}}));
    EXPECT_EQ(records[2].message, "目标未安装") << "no problem: the last step";
    Outcome unrecorded{"东方财富", "em", "000001", false, {"换一家", "再试"}, {}, {}, false, {}};
    // With no code field the order is target, market_code, steps, elapsed_ms, so index 3 is the
    // time, which is 0 when no step has a record.
    EXPECT_EQ(logged(unrecorded).back().fields[3], (LogField{"elapsed_ms", "0"}));

    // With neither a problem nor a step the message is a fixed text, one for failure and another
    // for success.
    EXPECT_EQ(logged(Outcome{}).back().message, "未知原因");
    Outcome sent;
    sent.success = true;
    EXPECT_EQ(logged(sent).back().message, "已发送");
}
