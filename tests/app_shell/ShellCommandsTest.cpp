// The demonstration card, clearing the history, the diagnostics export and notification clicks.

#include "ShellFixture.h"
#include "maintenance/DiagnosticBundle.h"
#include "support/Tools.h"

#include <cerrno>
#include <cstring>

namespace nerevo::test {
namespace {

using namespace std::chrono_literals;

// Starts the shell without a lexicon and leaves start-up's deferred work queued, so a test that
// needs the main queue runs it itself.
class ShellCommandsTest : public ::testing::Test {
protected:
    ShellCommandsTest() { f.start(); }
    ShellCommands& commands() { return f.delegate->commands(); }
    // Built before the constructor's body calls start(), so the missing lexicon is already settled
    // by then.
    ShellFixture f{false};
};

TEST_F(ShellCommandsTest, TheDemonstrationShowsBothRowsWithoutALexicon) {
    // Makes sure the two rows below can't have come from a loaded lexicon.
    ASSERT_FALSE(f.delegate->recognition().lexiconEntryCount());
    commands().previewCard({300, 400});
    ASSERT_EQ(f.card->shown.size(), 1u);
    const auto& shown = f.card->shown[0];
    ASSERT_EQ(shown.hits.size(), 2u);
    EXPECT_EQ(shown.hits[0].entry->code, "600519");
    EXPECT_EQ(shown.hits[0].entry->pinyin, "GZMT");
    EXPECT_EQ(shown.hits[1].entry->code, "06030");
    EXPECT_EQ(shown.hits[1].entry->market, QuoteMarket::hk);
    EXPECT_EQ(shown.hits[1].position, 8);
    EXPECT_EQ(shown.selection, std::nullopt);
    EXPECT_EQ(shown.pointer, (platform::Point{300, 400}));
    // The demonstration must not be logged as a recognition, or it would look like a real hit.
    EXPECT_TRUE(f.journal.logLines("nv.recog.hit").empty());
}

TEST_F(ShellCommandsTest, ClearingTheHistoryForgetsTheLastJump) {
    JumpProbe::Outcome done;
    done.success = true;
    // Stands for the card reporting a finished jump; the double itself doesn't jump or report.
    f.card->onJumped(ShellCommands::demoHits()[0], "同花顺", done);
    ASSERT_EQ(f.delegate->state().history.size(), 1u);
    commands().clearHistory();
    EXPECT_TRUE(f.delegate->state().history.empty());
    EXPECT_EQ(f.delegate->state().lastJumpSummary, "还没有跳转过");
    // A new store over the same preferences reads what was saved, so the history must be gone from
    // there and not just from the state in memory.
    EXPECT_TRUE(JumpHistoryStore(f.defaults).load().empty());
}

TEST(ShellCommandsNames, TheExportIsNamedByTheLocalMinute) {
    // 2027-01-05 09:30 in Shanghai is 01:30 UTC.
    const auto moment = std::chrono::sys_days{std::chrono::year{2027} / 1 / 5} + 1h + 30min + 59s;
    EXPECT_EQ(ShellCommands::exportFileName(moment, "Asia/Shanghai"),
              "nerevo-diagnostics-20270105-0930.zip");
    EXPECT_EQ(ShellCommands::exportFileName(moment, "UTC"), "nerevo-diagnostics-20270105-0130.zip");
}

TEST_F(ShellCommandsTest, AnExportIsAZipAndAFailureIsSaid) {
    // An empty answer is the save dialog being cancelled, which must end without an alert.
    f.saveAnswer = std::nullopt;
    commands().exportDiagnostics();
    EXPECT_TRUE(f.alerts.shown.empty()) << "cancelled";

    f.saveAnswer = f.folder.path() / "out.zip";
    commands().exportDiagnostics();
    ASSERT_EQ(f.alerts.shown.size(), 1u);
    EXPECT_EQ(f.alerts.shown[0].message, "诊断包已导出");
    EXPECT_EQ(f.alerts.shown[0].informativeText, f.saveAnswer->string());
    EXPECT_EQ(f.alerts.shown[0].buttons, std::vector<std::string>{"好"});
    // unzip -t reads the archive through and checks it, so status 0 means more than that a file
    // exists.
    EXPECT_EQ(runTool({"unzip", "-tq", f.saveAnswer->string()}).status, 0);

    // A folder nobody can write into, even the superuser the tests may run as: a file stands
    // where the folder should be.
    const auto notAFolder = f.folder.path() / "not-a-folder";
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // export tries to use it as a folder.
    std::ofstream(notAFolder) << "x";
    f.saveAnswer = notAFolder / "out.zip";
    commands().exportDiagnostics();
    ASSERT_EQ(f.alerts.shown.size(), 2u);
    EXPECT_EQ(f.alerts.shown[1].message, "导出失败");
    EXPECT_EQ(f.alerts.shown[1].informativeText, "所选的文件夹不存在。");
    EXPECT_FALSE(std::filesystem::exists(*f.saveAnswer));
    // The system's own words are kept for the log.
    const auto failed = f.journal.logLines("nv.diag.export.fail");
    ASSERT_EQ(failed.size(), 1u);
    // The alert speaks plainly to the user while the log carries the system's reason, here the
    // text for ENOTDIR.
    EXPECT_NE(failed[0].find(std::strerror(ENOTDIR)), std::string::npos) << failed[0];
}

TEST_F(ShellCommandsTest, TheReportSaysThePermissionsAsThePlatformHasThem) {
    // Exports a bundle under the given name and returns the body of the report's permissions
    // section. Each call uses a new file name, so a report can't be mistaken for an earlier one.
    const auto permissions = [this](const std::string& name) {
        f.saveAnswer = f.folder.path() / name;
        commands().exportDiagnostics();
        const ToolRun report = runTool(
            {"unzip", "-p", f.saveAnswer->string(), std::string(DiagnosticBundle::reportFileName)});
        EXPECT_EQ(report.status, 0) << report.output;
        const std::string section = "[权限]\n";
        const std::size_t from = report.output.find(section);
        const std::size_t to = report.output.find("\n选区读取");
        // If either heading is missing the whole report is returned, so the failed comparison
        // shows what was written instead. Otherwise the cut runs from after the heading to the
        // line break before "选区读取", which leaves no trailing newline.
        return from == std::string::npos || to == std::string::npos
                   ? report.output
                   : report.output.substr(from + section.size(), to - from - section.size());
    };
    f.accessibility.setTrusted(false);
    f.screenCapture.setPreflight(false);
    EXPECT_EQ(permissions("1.zip"), "辅助功能：未开启\n屏幕录制：preflight=false · 实际=未探测");

    // A capture that worked in this run counts whatever the quick test says.
    std::optional<bool> probed;
    // The probe runs on the capture's serial queue and its answer comes back over the main queue,
    // so both are run, in that order, before `probed` is read.
    f.delegate->regionCapture().probeAccess([&probed](bool ok) { probed = ok; });
    // at() throws if the shell has made no queue under this name, so renaming the queue shows up
    // here.
    f.queues.at("dev.nerevo.region.capture")->runAll();
    f.runMain();
    ASSERT_EQ(probed, true);
    f.accessibility.setTrusted(true);
    EXPECT_EQ(permissions("2.zip"), "辅助功能：已开启\n屏幕录制：preflight=false · 实际=可用");
    f.screenCapture.setPreflight(true);
    EXPECT_EQ(permissions("3.zip"), "辅助功能：已开启\n屏幕录制：preflight=true · 实际=可用");
}

// The security another computer sent opens here when its notification is clicked.
TEST_F(ShellCommandsTest, ANotificationWithACodeOpensItsSecurityOnTheMainQueue) {
    f.notifications.click({{"code", "600519"}, {"market", "sh"}, {"name", "贵州茅台"}});
    // A click without a code must start nothing; the single jump expected below covers both
    // clicks.
    f.notifications.click({});
    // The workers are run before the main queue to show that the click itself starts no jump.
    f.workers.runAll();
    EXPECT_TRUE(f.jumpedCodes.empty());
    f.runMain();
    f.workers.runAll();
    // No market application runs: the settings' jump ends in the browser.
    EXPECT_EQ(f.jumpedCodes, std::vector<std::string>{"browser 600519"});

    // Left waiting on the main queue while the delegate is destroyed. The queued task must notice
    // that and do nothing, so the count stays at the one jump from above.
    f.notifications.click({{"code", "000001"}});
    f.delegate.reset();
    f.runMain();
    f.workers.runAll();
    EXPECT_EQ(f.jumpedCodes.size(), 1u) << "dropped once the shell is gone";
}

} // namespace
} // namespace nerevo::test
