// Jump outcomes: logged, counted, recorded and refreshed; the failure notice and its retries;
// the jump notification; not-this marks and jumping again from the history.

#include "ShellFixture.h"

namespace nerevo::test {
namespace {

using namespace std::chrono_literals;

class JumpFlowTest : public ::testing::Test {
protected:
    JumpFlowTest() {
        f.accessibility.setTrusted(true);
        f.defaults.setData(AppSettingsStore::kDefaultsKey, R"({"notifyOnJump":false})");
        f.start();
        f.runMain();
    }
    StockHit hit(const std::string& text) {
        return f.delegate->recognition().recognize(text).at(0);
    }
    static JumpProbe::Outcome outcome(bool success, std::vector<std::string> steps = {},
                                      std::optional<std::string> problem = {}) {
        JumpProbe::Outcome o;
        o.target = "同花顺";
        o.targetID = "ths";
        o.success = success;
        o.steps = std::move(steps);
        o.problem = std::move(problem);
        return o;
    }
    void change(const AppSettingsStore::Change& edit) { f.delegate->settingsStore().update(edit); }
    const ShellState& state() { return f.delegate->state(); }

    ShellFixture f;
};

TEST_F(JumpFlowTest, ACardJumpIsLoggedCountedRecordedAndNotifiedWhenAsked) {
    ASSERT_TRUE(f.card->onJumped);
    f.card->onJumped(hit("贵州茅台"), "同花顺", outcome(true, {"打开同花顺", "已输入代码"}));
    EXPECT_TRUE(f.notifications.posted.empty()) << "notifyOnJump is off";
    EXPECT_EQ(state().lastJumpSummary, "贵州茅台 600519 → 同花顺");
    ASSERT_EQ(state().history.size(), 1u);
    EXPECT_EQ(state().history[0].lastSucceeded, true);
    EXPECT_EQ(f.delegate->usage().today().jumps, 1);
    // The outcome, then the jump's own step record.
    const auto ok = f.journal.logLines("nv.jump.ok");
    ASSERT_EQ(ok.size(), 2u);
    EXPECT_NE(ok[0].find("code=jump_ok  target=同花顺  stock=600519"), std::string::npos) << ok[0];
    EXPECT_NE(ok[0].find("贵州茅台 已输入代码"), std::string::npos);

    change([](AppSettings& s) { s.notifyOnJump = true; });
    f.card->onJumped(hit("平安银行"), "同花顺", outcome(true));
    ASSERT_EQ(f.notifications.posted.size(), 1u);
    EXPECT_EQ(f.notifications.posted[0].title, "已跳转");
    EXPECT_EQ(f.notifications.posted[0].body, "平安银行 000001 → 同花顺");
    EXPECT_TRUE(f.notifications.posted[0].userInfo.empty());
    EXPECT_EQ(f.notifications.posted[0].identifier.size(), 36u);
    EXPECT_NE(f.journal.logLines("nv.jump.ok").at(2).find("平安银行 已发送"), std::string::npos);
}

TEST_F(JumpFlowTest, ACardJumpThatFailedIsCountedOnceAndShowsNoNotice) {
    f.card->onJumpFailed(hit("贵州茅台"), "同花顺", outcome(false));
    EXPECT_EQ(f.delegate->usage().today().failures, 1);
    EXPECT_TRUE(f.card->notices.empty());
    EXPECT_EQ(state().history.at(0).lastSucceeded, false);
    EXPECT_NE(f.journal.logLines("nv.jump.fail").at(0).find("code=jump_failed"), std::string::npos);
    EXPECT_NE(f.journal.logLines("nv.jump.fail").at(0).find("贵州茅台 未知原因"),
              std::string::npos);
}

TEST_F(JumpFlowTest, AFailedDirectJumpOffersTheBrowserAndAnotherRunningApplication) {
    struct Case {
        std::set<std::string> running;
        bool offersAnother;
    };
    for (const Case& c : {Case{{"ths"}, false}, Case{{"ths", "em"}, true}}) {
        ShellFixture g;
        g.start();
        g.runningTargets = c.running;
        g.nextJump = outcome(false, {"打开同花顺", "没有找到输入框"});
        g.delegate->jumps().jumpDirectly(g.delegate->recognition().recognize("贵州茅台").at(0));
        EXPECT_EQ(g.card->dismissals, 1);
        g.workers.runAll();
        g.runMain();
        ASSERT_EQ(g.card->notices.size(), 1u);
        const CardNotice notice = g.card->notices[0];
        EXPECT_EQ(notice.title, "没能跳到 贵州茅台");
        EXPECT_TRUE(notice.isError);
        EXPECT_EQ(notice.message, "打开同花顺\n没有找到输入框");
        EXPECT_EQ(notice.buttonTitle, "改用浏览器");
        EXPECT_EQ(notice.secondButtonTitle.has_value(), c.offersAnother);
        EXPECT_EQ(g.delegate->usage().today().failures, 1);
        EXPECT_EQ(g.delegate->state().history.at(0).lastSucceeded, false);
        if (!c.offersAnother) {
            notice.action();
            EXPECT_EQ(g.jumpedCodes.back(), "browser 600519");
            EXPECT_EQ(g.delegate->state().lastJumpSummary, "贵州茅台 600519 → 浏览器 · 雪球");
            continue;
        }
        // The other application fails as well: the notice again, no second history entry.
        notice.secondAction();
        g.workers.runAll();
        g.runMain();
        EXPECT_EQ(g.card->notices.size(), 2u);
        EXPECT_EQ(g.delegate->usage().today().failures, 2);
        EXPECT_EQ(g.delegate->state().history.size(), 1u);
        // And succeeds: the summary only.
        g.nextJump = outcome(true, {"已输入代码"});
        g.nextJump.target = "东方财富";
        notice.secondAction();
        g.workers.runAll();
        g.runMain();
        EXPECT_EQ(g.delegate->state().lastJumpSummary, "贵州茅台 600519 → 东方财富");
        EXPECT_EQ(g.delegate->usage().today().jumps, 0);
        EXPECT_EQ(g.delegate->state().history.size(), 1u);
    }
}

TEST_F(JumpFlowTest, AJumpFinishedAfterTheShellWentIsDropped) {
    f.runningTargets = {"ths"};
    f.delegate->jumps().jumpDirectly(hit("贵州茅台"));
    f.delegate.reset();
    EXPECT_EQ(f.workers.runAll(), 1);
    EXPECT_TRUE(f.jumpedCodes.empty());
    f.runMain();
}

TEST_F(JumpFlowTest, NotThisAddsAMarkThroughTheSettings) {
    f.card->onNotThis(hit("平安银行"));
    const auto marks = f.delegate->settings()->falsePositiveMarks;
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].code, "000001");
    EXPECT_EQ(f.journal.logLines("nv.ui.settings.apply").size(), 1u);
}

TEST_F(JumpFlowTest, AJumpAgainKeepsTheEntryAndItsDate) {
    f.card->onJumped(hit("贵州茅台"), "同花顺", outcome(true));
    f.clock.advance(1h);
    f.card->onJumped(hit("平安银行"), "同花顺", outcome(true));
    const JumpHistoryEntry moutai = state().history.at(1);
    f.runningTargets = {"ths"};
    f.delegate->jumps().rejump(moutai);
    f.workers.runAll();
    f.runMain();
    ASSERT_EQ(state().history.size(), 2u);
    EXPECT_EQ(state().history[0], moutai);
    EXPECT_EQ(JumpHistoryStore(f.defaults).load().at(0), moutai);
    EXPECT_EQ(f.delegate->usage().today().jumps, 2);

    f.nextJump = outcome(false);
    f.clock.advance(1h);
    f.delegate->jumps().rejump(state().history[1]);
    f.workers.runAll();
    f.runMain();
    EXPECT_EQ(state().history[0].code, "000001");
    EXPECT_EQ(state().history[0].lastSucceeded, false);
    EXPECT_EQ(f.card->notices.size(), 1u);
}

TEST_F(JumpFlowTest, WhereAJumpLeavesFor) {
    struct Case {
        JumpPreference preference;
        std::set<std::string> running;
        bool browser;
    };
    const Case cases[] = {
        {JumpPreference::auto_, {}, true},       {JumpPreference::auto_, {"em"}, false},
        {JumpPreference::ths, {"ths"}, false},   {JumpPreference::ths, {"em"}, false},
        {JumpPreference::ths, {}, true},         {JumpPreference::custom, {}, true},
        {JumpPreference::xueqiu, {"ths"}, true}, {JumpPreference::tencent, {}, true},
        {JumpPreference::peer, {}, false},
    };
    for (const Case& c : cases) {
        f.runningTargets = c.running;
        EXPECT_EQ(f.delegate->jumps().jumpLeavesForBrowser(c.preference), c.browser)
            << toRaw(c.preference) << " with " << c.running.size() << " running";
    }
}

} // namespace
} // namespace nerevo::test
