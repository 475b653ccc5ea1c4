#include "windows/ConsoleWindowController.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

using namespace nerevo;
using Kind = ConsoleWindowController::StatusKind;
using namespace std::chrono_literals;

namespace {

// Local time eight hours ahead of UTC for the test's length; no time zone data needed.
class ConsoleModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            savedTZ_ = tz;
        }
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
    }
    void TearDown() override {
        if (savedTZ_) {
            ::setenv("TZ", savedTZ_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

    static ConsoleModelInputs watching() {
        ConsoleModelInputs inputs;
        inputs.trusted = true;
        inputs.week = {"12-28 → 01-03", 7, 2, 1};
        return inputs;
    }

    static JumpHistoryEntry entry(std::string name, std::chrono::system_clock::time_point date) {
        JumpHistoryEntry e;
        e.name = std::move(name);
        e.date = date;
        return e;
    }

    // 2026-12-20 01:05 UTC, a Sunday of an earlier week.
    static std::chrono::system_clock::time_point earlierWeek() {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1797728700));
    }

private:
    std::optional<std::string> savedTZ_;
};

} // namespace

// The first rule that holds decides the whole status block; the pause caption follows the pause
// flag alone, so a paused program without the permission still offers to resume.
TEST_F(ConsoleModelTest, StatusBlockByFirstRuleThatHolds) {
    struct Case {
        bool trusted;
        bool paused;
        const char* label;
        const char* title;
        Kind kind;
        bool enabled;
        const char* pauseLabel;
    };
    const char* blockedTitle = "辅助功能未开启，取词已暂停";
    for (const Case& c : std::vector<Case>{
             {false, true, "停用", blockedTitle, Kind::blocked, false, "接着盯"},
             {false, false, "停用", blockedTitle, Kind::blocked, false, "歇一会"},
             {true, true, "歇着", "取词已暂停", Kind::paused, false, "接着盯"},
             {true, false, "在盯", "正在盯着你选中的字", Kind::watching, true, "歇一会"},
         }) {
        ConsoleModelInputs inputs = watching();
        inputs.trusted = c.trusted;
        inputs.paused = c.paused;
        const ConsoleModel model = makeConsoleModel(inputs);
        SCOPED_TRACE(std::string(c.label) + (c.paused ? " paused" : ""));
        EXPECT_EQ(model.statusLabel, c.label);
        EXPECT_EQ(model.statusTitle, c.title);
        EXPECT_EQ(model.statusKind, c.kind);
        EXPECT_EQ(model.enabled, c.enabled);
        EXPECT_EQ(model.pauseLabel, c.pauseLabel);
    }
    ConsoleModelInputs blocked = watching();
    blocked.trusted = false;
    EXPECT_EQ(makeConsoleModel(blocked).statusDetail,
              "到系统设置的「辅助功能」里勾选禾鸢，授权后自动恢复。");
    ConsoleModelInputs paused = watching();
    paused.paused = true;
    EXPECT_EQ(makeConsoleModel(paused).statusDetail, "点右上角开关，或下面「接着盯」继续。");
}

// While watching, the detail counts the week's jumps and names the newest entry of the history
// with its local time of day, however long ago it was.
TEST_F(ConsoleModelTest, WatchingDetailNamesNewestJump) {
    ConsoleModelInputs empty = watching();
    empty.week = {};
    EXPECT_EQ(makeConsoleModel(empty).statusDetail, "本周跳了 0 次 · 还没有可再跳的记录");

    ConsoleModelInputs inputs = watching();
    inputs.history = {entry("贵州茅台", earlierWeek()), entry("腾讯控股", earlierWeek() - 3h)};
    EXPECT_EQ(makeConsoleModel(inputs).statusDetail, "本周跳了 7 次 · 最近 贵州茅台 09:05");

    inputs.history.front().date = earlierWeek() + 14h + 55min; // 00:00 the next day
    EXPECT_EQ(makeConsoleModel(inputs).statusDetail, "本周跳了 7 次 · 最近 贵州茅台 00:00");
}

// The paired computer's row is there only while that target is enabled; its hint says it is the
// current jump while it is the preference, else how it can be reached.
TEST_F(ConsoleModelTest, PeerRowHintAndTitle) {
    struct Case {
        PeerTargetAvailability availability;
        std::optional<std::string> name;
        JumpPreference preference;
        std::optional<TrayTargetOption> row;
    };
    const std::string peerTitle(title(JumpPreference::peer));
    for (const Case& c : std::vector<Case>{
             {PeerTargetAvailability::hidden(), "书房", JumpPreference::peer, std::nullopt},
             {PeerTargetAvailability::disabled("先打开远程跳转"), "书房", JumpPreference::auto_,
              std::nullopt},
             {PeerTargetAvailability::enabled(), "书房", JumpPreference::peer,
              TrayTargetOption{"peer", "书房", "当前跳转"}},
             {PeerTargetAvailability::enabled(), "书房", JumpPreference::auto_,
              TrayTargetOption{"peer", "书房", "已发现未响应"}},
             {PeerTargetAvailability::enabled(), std::nullopt, JumpPreference::xueqiu,
              TrayTargetOption{"peer", peerTitle, "已发现未响应"}},
         }) {
        ConsoleModelInputs inputs = watching();
        inputs.peerAvailability = c.availability;
        inputs.peerName = c.name;
        inputs.peerPresence = PeerPresence::discoveredNoResponse;
        inputs.settings.jumpPreference = c.preference;
        const ConsoleModel model = makeConsoleModel(inputs);
        std::optional<TrayTargetOption> row;
        for (const TrayTargetOption& option : model.targets) {
            if (option.id == "peer") {
                row = option;
            }
        }
        SCOPED_TRACE(c.name.value_or("(no name)") + " " + std::string(toRaw(c.preference)));
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(model.targets.front().id, "auto");
    }
}

// Chips, selection, week and cards are taken from the inputs as they are.
TEST_F(ConsoleModelTest, ChipsSelectionWeekAndCardsCopied) {
    ConsoleModelInputs inputs = watching();
    inputs.settings.enableCommandCTrigger = true;
    inputs.settings.ocrRegionEnabled = false;
    inputs.settings.ocrClipboardImageEnabled = true;
    inputs.settings.jumpPreference = JumpPreference::xueqiu;
    inputs.pinnedCards = {{"b", "贵州茅台", "600519", true, std::nullopt},
                          {"a", "腾讯控股", "00700", false, std::nullopt}};
    const ConsoleModel model = makeConsoleModel(inputs);
    EXPECT_TRUE(model.commandCEnabled);
    EXPECT_FALSE(model.regionOCREnabled);
    EXPECT_TRUE(model.clipboardImageEnabled);
    EXPECT_EQ(model.selectedTargetID, "xueqiu");
    EXPECT_EQ(model.week, inputs.week);
    ASSERT_EQ(model.pinnedCards.size(), 2u);
    EXPECT_EQ(model.pinnedCards[0].id, "b");

    inputs.pinnedCards.clear();
    EXPECT_TRUE(makeConsoleModel(inputs).pinnedCards.empty());
}

// Refreshes after recognitions are held to one each half second; every other refresh goes
// ahead and restarts the interval.
TEST(ConsoleRefreshThrottleTest, NonImmediateAtMostOncePerHalfSecond) {
    struct Step {
        std::chrono::milliseconds at;
        bool immediate;
        bool admitted;
    };
    ConsoleRefreshThrottle throttle;
    const auto start = std::chrono::steady_clock::time_point(100s);
    int i = 0;
    for (const Step& step : std::vector<Step>{{0ms, false, true},
                                              {300ms, false, false},
                                              {310ms, true, true},
                                              {320ms, true, true},
                                              {800ms, false, false},
                                              {820ms, false, true},
                                              {1319ms, false, false},
                                              {1320ms, false, true}}) {
        EXPECT_EQ(throttle.admit(step.immediate, start + step.at), step.admitted) << "step " << i;
        ++i;
    }
}
