#include "maintenance/AppUpdateCheckState.h"
#include "maintenance/AppUpdateInstallProgress.h"
#include "maintenance/AppUpdateRecord.h"
#include "maintenance/AppUpdateSummary.h"

#include <gtest/gtest.h>

using namespace nerevo;
using Resolution = AppUpdateRecordResolution;

namespace {

AppUpdateRecord record(std::string result, std::string version, std::string build,
                       std::optional<std::string> foundVersion = std::nullopt,
                       std::optional<std::string> foundBuild = std::nullopt) {
    return {std::chrono::system_clock::time_point(std::chrono::seconds(1'766'667'174)),
            std::move(result),
            std::move(version),
            std::move(build),
            std::move(foundVersion),
            std::move(foundBuild)};
}

} // namespace

TEST(AppUpdateVersion, ComparesBuildNumbersOnly) {
    const struct {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        {" \t12\t ", "11", true},
        {"12", "12", false},
        {"10", "9", true}, // numbers, not texts
        {"9", "10", false},
        {"+12", "11", true},
        {"-1", "-2", true},
        {"\u300012\u00A0", "11", true}, // space separators are trimmed too
        {"12\n", "11", false},          // line breaks are not
        {"1.2", "1", false},
        {"", "1", false},
        {"12", "abc", false},
        {"12", " ", false},
        {"+", "1", false},
        {"+-5", "-6", false},
        {"0x1F", "1", false},
        {"1e3", "1", false},
        {"１２", "11", false}, // full-width digits are not decimal digits here
        {"9223372036854775807", "9223372036854775806", true},
        {"9223372036854775808", "1", false}, // beyond the 64-bit range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppUpdateVersion::isNewer(c.candidate, c.current), c.newer)
            << '"' << c.candidate << "\" vs \"" << c.current << '"';
    }
}

TEST(AppUpdateRecord, ResolvesAgainstTheRunningVersion) {
    const struct {
        AppUpdateRecord record;
        const char* version;
        const char* build;
        Resolution expected;
    } cases[] = {
        // Written by this version.
        {record("发现新版本 1.1", "1.0", "41", "1.1", "40"), "1.0", "41", Resolution::stale()},
        {record("发现新版本 1.1", "1.0", "39", "1.1", "40"), "1.0", "39",
         Resolution::current("发现新版本 1.1")},
        {record("发现新版本 1.1", "1.0", "39"), "1.0", "39", Resolution::stale()},
        {record("已是最新", "1.0", "10"), "1.0", "10", Resolution::current("已是最新")},
        {record("检查失败，可重试", "1.0", "10"), "1.0", "10",
         Resolution::current("检查失败，可重试")},
        // Written by another version.
        {record("发现新版本 1.1", "1.0", "10", "1.1", "11"), "1.1", "11",
         Resolution::upgraded("1.1", "11")},
        {record("发现新版本 1.1", "1.0", "10", "1.1", "11"), "1.2", "12", Resolution::stale()},
        {record("发现新版本 1.1", "1.0", "10", "1.1", "11"), "1.1", "12", Resolution::stale()},
        {record("已是最新", "1.0", "10"), "1.1", "11", Resolution::stale()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.record.resolution(c.version, c.build), c.expected)
            << c.record.result << " checked by " << c.record.checkedBuild << ", running "
            << c.build;
    }
}

TEST(AppUpdateCheckState, HandsOutOneResultPerCycle) {
    AppUpdateCheckState state;
    ASSERT_TRUE(state.begin(false, 100));
    state.recordFound("1.1", "11");
    state.markNoUpdate(); // a later "no update" keeps what was found
    EXPECT_EQ(state.settle("已是最新"), "发现新版本 1.1");
    EXPECT_FALSE(state.isChecking);
    EXPECT_EQ(state.settle("已是最新"), std::nullopt);
    EXPECT_EQ(state.foundBuild, "11") << "the record of the check still needs what was found";
    state.resetCycle();
    EXPECT_EQ(state, (AppUpdateCheckState{false, 100, {}, {}, {}, false}));

    // A cycle without an answer settles with the caller's fallback.
    ASSERT_TRUE(state.begin(false, 200));
    EXPECT_EQ(state.settle(AppUpdateCheckState::failureText), "检查失败，可重试");

    // While the framework checks by itself nothing changes.
    const AppUpdateCheckState before = state;
    EXPECT_FALSE(state.begin(true, 300));
    EXPECT_EQ(state, before);
}

TEST(AppUpdateCheckState, TimesOutAfterThirtySeconds) {
    AppUpdateCheckState state;
    state.begin(false, 100);
    EXPECT_EQ(state.timeoutIfNeeded(129.9), std::nullopt);
    EXPECT_TRUE(state.isChecking);
    EXPECT_EQ(state.timeoutIfNeeded(130), "检查超时，可重试");
    EXPECT_FALSE(state.isChecking);
    EXPECT_EQ(state.settle("已是最新"), std::nullopt) << "the time-out has answered already";

    // A found update that has not settled yet is the answer of the time-out.
    state.resetCycle();
    state.begin(false, 500);
    state.recordFound("2.0", "20");
    EXPECT_EQ(state.timeoutIfNeeded(531), "发现新版本 2.0");

    // Beginning again, even while checking, starts a fresh cycle from that moment.
    state.begin(false, 600);
    state.recordFound("2.1", "21");
    ASSERT_TRUE(state.begin(false, 610));
    EXPECT_EQ(state.timeoutIfNeeded(639), std::nullopt);
    EXPECT_EQ(state.timeoutIfNeeded(640), "检查超时，可重试");
}

TEST(AppUpdateInstallProgress, TextsAndPhases) {
    using P = AppUpdateInstallProgress;
    const struct {
        P progress;
        const char* raw;
        bool showsProgress;
        std::optional<std::string> text;
    } cases[] = {
        {P::reset(), "idle", false, std::nullopt},
        {P::checking(), "checking", false, "正在检查…"},
        {P::found("2.0", "20"), "found", false, "发现新版本 2.0"},
        {P::downloading("2.0", "20"), "downloading", true, "正在下载 2.0…"},
        {P::readyToInstall("2.0", "20"), "readyToInstall", true, "新版本 2.0 已下载，空闲时安装"},
        {P::readyToInstallOnQuit("2.0", "20"), "readyToInstall", true,
         "新版本 2.0 已下载，退出时安装"},
        {P::installing("2.0", "20"), "installing", true, "正在安装 2.0…"},
        {P::installed("2.0", "20"), "installed", true, "已安装 2.0（构建 20）"},
        {P::failed(), "failed", true, "更新没完成，可重试"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toRaw(c.progress.phase), c.raw);
        EXPECT_EQ(appUpdateInstallPhaseFromRaw(c.raw), c.progress.phase);
        EXPECT_EQ(c.progress.showsProgress(), c.showsProgress) << c.raw;
        EXPECT_EQ(c.progress.text(), c.text) << c.raw;
    }
    EXPECT_EQ(P::failed(), (P{AppUpdateInstallPhase::failed, "", ""}));
    EXPECT_NE(P::readyToInstall("2.0", "20"), P::readyToInstallOnQuit("2.0", "20"));
    EXPECT_EQ(appUpdateInstallPhaseFromRaw("ReadyToInstall"), std::nullopt);
}

TEST(AppUpdateSummary, FirstRuleThatApplies) {
    using P = AppUpdateInstallProgress;
    const auto current = record("已是最新", "1.0", "10");
    const auto upgraded = record("发现新版本 1.1", "0.9", "9", "1.0", "10");
    const auto stale = record("已是最新", "0.9", "9");
    const struct {
        std::optional<AppUpdateRecord> record;
        P progress;
        bool isChecking;
        std::optional<std::string> expected;
    } cases[] = {
        {current, P::readyToInstall("2.0", "20"), true, "正在检查…"},
        {current, P::readyToInstall("2.0", "20"), false, "新版本 2.0 已下载，空闲时安装"},
        {std::nullopt, P::failed(), false, "更新没完成，可重试"},
        {std::nullopt, P::found("2.0", "20"), false, std::nullopt},
        {current, P::checking(), false, "上次检查：2025-12-25 20:52 · 已是最新"},
        {current, P::reset(), false, "上次检查：2025-12-25 20:52 · 已是最新"},
        {upgraded, P::reset(), false, "已安装 1.0（构建 10）· 已是最新"},
        {stale, P::reset(), false, "版本已变化，待重新检查"},
    };
    const auto formatDate = [&current](std::chrono::system_clock::time_point date) {
        return date == current.checkedAt ? std::string("2025-12-25 20:52") : std::string("?");
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            AppUpdateSummary::text(c.record, "1.0", "10", c.progress, c.isChecking, formatDate),
            c.expected)
            << toRaw(c.progress.phase) << (c.isChecking ? " checking" : "");
    }
}
