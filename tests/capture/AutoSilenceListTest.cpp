#include "capture/AutoSilenceList.h"

#include "platform/fake/FakePlatform.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;

namespace {

constexpr const char* kApp = "org.example.Reader";

class AutoSilenceListTest : public ::testing::Test {
protected:
    platform::fake::ManualClock clock;
    platform::fake::MemoryPreferences defaults;

    // Failures spaced by the given gap; the result of each.
    std::vector<bool> fail(AutoSilenceList& list, int times, std::chrono::seconds gap = 10s) {
        std::vector<bool> results;
        for (int i = 0; i < times; ++i) {
            if (i > 0) {
                clock.advance(gap);
            }
            results.push_back(list.recordFailure(kApp));
        }
        return results;
    }
    AutoSilenceList::State stored() const {
        return AutoSilenceList::decode(defaults.data(AutoSilenceList::kDefaultsKey).value())
            .value();
    }
};

} // namespace

TEST_F(AutoSilenceListTest, ThirdFailureInARowSilencesForSevenDays) {
    AutoSilenceList list(defaults, clock);
    EXPECT_EQ(fail(list, 3), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(stored().silenced.contains(kApp));
    clock.advance(7 * 24h - 1s);
    EXPECT_TRUE(list.isSilenced(kApp));
    clock.advance(1s); // exactly 7 days: over
    EXPECT_FALSE(list.isSilenced(kApp));
}

TEST_F(AutoSilenceListTest, APauseOfOverTenMinutesStartsTheStreakAgain) {
    AutoSilenceList list(defaults, clock);
    fail(list, 2);
    clock.advance(601s);
    EXPECT_EQ(fail(list, 2), (std::vector<bool>{false, false}));
    EXPECT_TRUE(list.recordFailure(kApp));

    AutoSilenceList exact(defaults, clock);
    const std::string other = "org.example.Other";
    exact.recordFailure(other);
    clock.advance(10s);
    exact.recordFailure(other);
    clock.advance(600s); // exactly 600 s keeps the streak
    EXPECT_TRUE(exact.recordFailure(other));
}

TEST_F(AutoSilenceListTest, AnApplicationThatOnceWorkedNeedsThirtyFailures) {
    AutoSilenceList list(defaults, clock);
    list.recordSuccess(kApp);
    const std::vector<bool> results = fail(list, 30, 599s);
    EXPECT_EQ(std::count(results.begin(), results.end(), true), 1);
    EXPECT_TRUE(results.back());
    EXPECT_TRUE(list.isSilenced(kApp));
}

TEST_F(AutoSilenceListTest, ARunOutSilenceRevivesAndTheNextFailureSilencesAgain) {
    AutoSilenceList list(defaults, clock);
    fail(list, 3);
    clock.advance(7 * 24h + 1s);
    EXPECT_FALSE(list.isSilenced(kApp));
    EXPECT_EQ(stored().revived, (std::set<std::string, std::less<>>{kApp}));
    EXPECT_FALSE(stored().silenced.contains(kApp));
    EXPECT_TRUE(list.recordFailure(kApp));
    EXPECT_TRUE(list.isSilenced(kApp));
    EXPECT_TRUE(stored().revived.empty());

    // A success instead clears the revival: the next failure starts a streak.
    AutoSilenceList second(defaults, clock);
    clock.advance(7 * 24h + 1s);
    EXPECT_FALSE(second.isSilenced(kApp));
    second.recordSuccess(kApp);
    EXPECT_FALSE(second.recordFailure(kApp));
    EXPECT_TRUE(stored().everSucceeded.contains(kApp));

    // So does lifting the silence by hand.
    AutoSilenceList third(defaults, clock);
    const std::string other = "org.example.Other";
    for (int i = 0; i < 3; ++i) {
        third.recordFailure(other);
    }
    clock.advance(7 * 24h + 1s);
    EXPECT_FALSE(third.isSilenced(other));
    third.unsilence(other);
    EXPECT_FALSE(third.recordFailure(other));
}

TEST_F(AutoSilenceListTest, SilencedAppsListsOnlyCurrentSilencesOldestFirst) {
    AutoSilenceList list(defaults, clock);
    const auto start = clock.now();
    for (const char* app : {"old", "b", "a"}) {
        for (int i = 0; i < 3; ++i) {
            list.recordFailure(app);
        }
        clock.advance(24h);
    }
    clock.advance(4 * 24h + 1s); // "old" ran out, nobody asked isSilenced yet
    const auto apps = list.silencedApps();
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].first, "b");
    EXPECT_EQ(apps[0].second, start + 24h);
    EXPECT_EQ(apps[1].first, "a");
    EXPECT_TRUE(list.state().silenced.contains("old"));

    list.clearAll();
    EXPECT_TRUE(list.silencedApps().empty());
    EXPECT_EQ(stored(), AutoSilenceList::State{});
}

TEST_F(AutoSilenceListTest, SilencesSurviveARestartButStreaksDoNot) {
    {
        AutoSilenceList list(defaults, clock);
        fail(list, 3);
        list.recordFailure("org.example.Other");
        list.recordFailure("org.example.Other");
        list.recordSuccess("org.example.Works");
    }
    AutoSilenceList restarted(defaults, clock);
    EXPECT_TRUE(restarted.isSilenced(kApp));
    EXPECT_FALSE(restarted.recordFailure("org.example.Other"));
    EXPECT_TRUE(restarted.state().everSucceeded.contains("org.example.Works"));
}

TEST_F(AutoSilenceListTest, StoredStateDecodesInAnyKeyOrder) {
    defaults.setData(
        AutoSilenceList::kDefaultsKey,
        R"({"revived":["r"],"everSucceeded":["e","e"],"silenced":{"s":1767225600.5}})");
    AutoSilenceList list(defaults, clock);
    EXPECT_EQ(list.state().silenced.at("s"), 1767225600.5);
    EXPECT_EQ(list.state().everSucceeded.size(), 1u);
    EXPECT_TRUE(list.state().revived.contains("r"));
    EXPECT_FALSE(defaults.contains(AutoSilenceList::kCorruptKey));
}

TEST_F(AutoSilenceListTest, AnUndecodableValueGivesAnEmptyStateAndIsKeptAside) {
    const std::string bad[] = {
        R"({"silenced":{"s":1.0},"everSucceeded":[]})", // no "revived"
        R"({"silenced":{"s":"yesterday"},"everSucceeded":[],"revived":[]})",
        R"({"silenced":[],"everSucceeded":[],"revived":[]})",
        R"({"silenced":{},"everSucceeded":[1],"revived":[]})",
        R"({"silenced":{"s":1e999},"everSucceeded":[],"revived":[]})",
        "[]",
        "{\"silenced\":{\"\xff\":1},\"everSucceeded\":[],\"revived\":[]}",
        "not json",
    };
    for (const std::string& bytes : bad) {
        SCOPED_TRACE(bytes);
        platform::fake::MemoryPreferences store;
        store.setData(AutoSilenceList::kDefaultsKey, bytes);
        AutoSilenceList list(store, clock);
        EXPECT_EQ(list.state(), AutoSilenceList::State{});
        EXPECT_EQ(store.data(AutoSilenceList::kCorruptKey), bytes);
        // The next save replaces the value; the copy stays.
        list.recordSuccess(kApp);
        EXPECT_EQ(store.data(AutoSilenceList::kCorruptKey), bytes);
        EXPECT_NE(store.data(AutoSilenceList::kDefaultsKey), bytes);
    }
}

TEST_F(AutoSilenceListTest, AFailedEncodeLeavesTheStoredValue) {
    AutoSilenceList list(defaults, clock);
    fail(list, 3);
    const auto before = defaults.data(AutoSilenceList::kDefaultsKey);
    list.recordSuccess("\xff not UTF-8");
    EXPECT_EQ(defaults.data(AutoSilenceList::kDefaultsKey), before);
}

TEST_F(AutoSilenceListTest, StoredFormat) {
    AutoSilenceList list(defaults, clock);
    fail(list, 3);
    list.recordSuccess("org.example.Works");
    const auto json = nlohmann::json::parse(defaults.data(AutoSilenceList::kDefaultsKey).value());
    EXPECT_EQ(json, nlohmann::json::parse(R"({"silenced":{"org.example.Reader":1767225620.0},
        "everSucceeded":["org.example.Works"],"revived":[]})"));
}
