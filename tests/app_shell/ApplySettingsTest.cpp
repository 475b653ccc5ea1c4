// Settings records into the services: the region binding rule, the scale event, the history
// trim, writes of the store's other owners, and the pause switch with and without trust.

#include "ShellFixture.h"

#include <numeric>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;

// Drives a delegate started on the shell fixture: a test changes the record through applySettings
// or straight in the store, then reads the outcome from the stored JSON, the journal and the
// running services. A change made straight in the store reaches the services only after a
// main-queue turn, so runMain has to come before those checks. The history trim is tested on plain
// vectors, without a delegate.
TEST(ApplySettingsTest, TheRegionHotkeyNeverTakesTheReturnHotkeysCombination) {
    struct Case {
        const char* returnBinding;
        bool returnOn;
        const char* region;
        const char* stored;
    };
    // A region binding that equals the return one, or cannot be read, gives way to Alt+S, or to
    // Ctrl+Alt+Shift+S where Alt+S is the return binding itself. Switching the return hot key off
    // does not free its combination: Alt+Q against a switched-off Alt+Q still ends as Alt+S. With
    // an unreadable return binding Alt+Q is refused too, while the free Ctrl+Alt+R is kept.
    const Case cases[] = {
        {"Alt+Q", true, "Alt+Q", "Alt+S"},    {"Alt+S", true, "Alt+S", "Ctrl+Alt+Shift+S"},
        {"Alt+Q", false, "Alt+Q", "Alt+S"},   {"Alt+S", false, "Alt+S", "Ctrl+Alt+Shift+S"},
        {"Alt+Q", true, "Alt+", "Alt+S"},     {"Alt+S", true, "nonsense", "Ctrl+Alt+Shift+S"},
        {"nonsense", true, "Alt+Q", "Alt+S"}, {"Alt+Q", true, "Ctrl+Alt+R", "Ctrl+Alt+R"},
    };
    test::ShellFixture shell;
    AppDelegate& delegate = shell.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.returnBinding) + " / " + c.region);
        // The rows share one delegate, so each writes all three fields and takes nothing over from
        // the row before.
        delegate.applySettings([&c](AppSettings& record) {
            record.returnHotkeyBinding = c.returnBinding;
            record.returnHotkey = c.returnOn;
            record.ocrRegionHotkeyBinding = c.region;
        });
        EXPECT_EQ(delegate.settings()->ocrRegionHotkeyBinding, c.stored);
        EXPECT_EQ(delegate.regionOCR().binding.storedText(), c.stored);
        const auto json = shell.defaults.data(AppSettingsStore::kDefaultsKey).value_or("");
        EXPECT_NE(json.find(std::string("\"ocrRegionHotkeyBinding\":\"") + c.stored + "\""),
                  std::string::npos);
    }
}

TEST(ApplySettingsTest, AnotherScaleIsLoggedOnceWithBothFactors) {
    test::ShellFixture shell;
    AppDelegate& delegate = shell.start();
    delegate.applySettings([](AppSettings& record) { record.uiScale = 2; });
    delegate.applySettings([](AppSettings& record) { record.uiScale = 2; });

    // The second call brings no new scale, so it adds no scale line, yet it writes its own
    // settings line: one against two. The value 2 is a step, not a factor, and is logged as 125%.
    const auto scale = shell.journal.logLines("nv.ui.fontscale.apply");
    ASSERT_EQ(scale.size(), 1u);
    EXPECT_NE(scale[0].find("from=100%  to=125%  windows="), std::string::npos) << scale[0];
    const auto applied = shell.journal.logLines("nv.ui.settings.apply");
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_NE(
        applied[1].find("jump=自动（行情软件优先）  site=雪球  ui_scale=125  appearance=跟随系统"),
        std::string::npos)
        << applied[1];
}

TEST(ApplySettingsTest, TheHistoryKeepsAtLeastOneEntry) {
    // The values all differ, so comparing with the front of the list shows a trim at the wrong end
    // as well as a changed order.
    std::vector<int> fifty(50);
    std::iota(fifty.begin(), fifty.end(), 1);
    struct Case {
        std::size_t entries;
        std::int64_t limit;
        std::size_t kept;
    };
    // A limit of 0 or -4 counts as 1, a limit of 20 keeps all three entries, and an empty history
    // stays empty in spite of the minimum.
    for (const Case& c : {Case{50, 10, 10}, Case{50, 0, 1}, Case{50, -4, 1}, Case{50, 50, 50},
                          Case{3, 20, 3}, Case{0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries, limit " + std::to_string(c.limit));
        const std::vector<int> history(fifty.begin(), fifty.begin() + std::ptrdiff_t(c.entries));
        const std::vector<int> kept = trimmedHistory(history, c.limit);
        ASSERT_EQ(kept.size(), c.kept);
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), history.begin())); // the newest stay
    }
}

TEST(ApplySettingsTest, AnotherOwnersChangeSurvivesAndReachesTheServices) {
    test::ShellFixture shell;
    AppDelegate& delegate = shell.start();
    AppSettingsStore& store = delegate.settingsStore();

    // applySettings has to edit the store's present record; if it wrote back an older copy, this
    // name would be lost.
    store.update([](AppSettings& record) { record.remoteDeviceName = "书房"; });
    delegate.applySettings([](AppSettings& record) { record.enableCommandCTrigger = true; });
    EXPECT_EQ(delegate.settings()->remoteDeviceName, "书房");
    EXPECT_TRUE(delegate.settings()->enableCommandCTrigger);
    const auto json = shell.defaults.data(AppSettingsStore::kDefaultsKey).value_or("");
    EXPECT_NE(json.find("\"remoteDeviceName\":\"书房\""), std::string::npos);
    EXPECT_NE(json.find("\"enableCommandCTrigger\":true"), std::string::npos);

    // Pushed one main-queue turn later, like a record of the delegate's own.
    ASSERT_TRUE(delegate.regionOCR().isRegistered());
    const std::size_t applied = shell.journal.logLines("nv.ui.settings.apply").size();
    store.update([](AppSettings& record) { record.ocrRegionEnabled = false; });
    EXPECT_TRUE(delegate.regionOCR().isRegistered());
    shell.runMain();
    EXPECT_FALSE(delegate.regionOCR().isRegistered());
    EXPECT_EQ(shell.journal.logLines("nv.ui.settings.apply").size(), applied + 1);
    shell.runMain();
    EXPECT_EQ(shell.journal.logLines("nv.ui.settings.apply").size(), applied + 1);

    // What another owner stores is stored normalised too.
    store.update([](AppSettings& record) {
        // The region gets the return hot key's own combination, so it falls back to Alt+S as in
        // the first test.
        record.ocrRegionEnabled = true;
        record.ocrRegionHotkeyBinding = record.returnHotkeyBinding;
    });
    shell.runMain();
    EXPECT_EQ(delegate.settings()->ocrRegionHotkeyBinding, "Alt+S");
    EXPECT_TRUE(delegate.regionOCR().isRegistered());
    EXPECT_EQ(delegate.regionOCR().binding, HotkeyBinding::defaultRegionOCR);
}

TEST(ApplySettingsTest, PausingAndResumingFollowTheTrust) {
    struct Case {
        bool trusted;
        int toggles;
        bool polling;
        bool paused;
        int dismissals;
    };
    // Only pausing puts the card away, so two toggles give one dismissal. Without trust, resuming
    // ends the pause but polling stays off.
    const Case cases[] = {
        {true, 0, true, false, 0},   {true, 1, false, true, 1},  {true, 2, true, false, 1},
        {false, 0, false, false, 0}, {false, 1, false, true, 1}, {false, 2, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trusted ? "trusted" : "untrusted") + ", toggled " +
                     std::to_string(c.toggles));
        // A new fixture for each row, with trust set before the start, so the rows without a
        // toggle show what launching alone does.
        test::ShellFixture shell;
        shell.accessibility.setTrusted(c.trusted);
        AppDelegate& delegate = shell.start();
        for (int i = 0; i < c.toggles; ++i) {
            delegate.togglePause();
        }
        EXPECT_EQ(delegate.copyMonitor().isWatching(), c.polling);
        EXPECT_EQ(delegate.isPaused(), c.paused);
        EXPECT_EQ(shell.card->dismissals, c.dismissals);
        EXPECT_EQ(shell.statusItem->dimmed(), c.paused);
    }
}
