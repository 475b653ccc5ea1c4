#include "core/UsageStats.h"

#include "platform/fake/FakePlatform.h"

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using json = nlohmann::json;
namespace chr = std::chrono;

namespace {

// Days in these tests are the days of UTC+8, whatever the machine says.
const bool kFixedZone = [] {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    return true;
}();

// Noon, UTC+8, of a calendar date.
chr::system_clock::time_point noonOf(int y, unsigned m, unsigned d) {
    const chr::sys_days day{chr::year{y} / chr::month{m} / chr::day{d}};
    return chr::system_clock::time_point(day) + chr::hours(4);
}

struct Counters {
    platform::fake::MemoryPreferences defaults;
    platform::fake::ManualClock clock{noonOf(2026, 3, 11)}; // a Wednesday
    UsageStats stats{defaults, clock};

    json stored() const {
        const auto data = defaults.data(UsageStats::kDefaultsKey);
        return data ? json::parse(*data) : json();
    }
    void store(const json& document) {
        defaults.setData(UsageStats::kDefaultsKey, document.dump());
    }
};

json day(int detections, int jumps, int misses, int failures) {
    return {
        {"detections", detections}, {"jumps", jumps}, {"misses", misses}, {"failures", failures}};
}

} // namespace

TEST(UsageStats, NothingStored) {
    Counters c;
    EXPECT_EQ(c.stats.today(), UsageDay{});
    EXPECT_EQ(c.stats.weekSummary(), (UsageStats::WeekSummary{"03-09 → 03-15", 0, 0, 0}));
    EXPECT_FALSE(c.defaults.contains(UsageStats::kDefaultsKey)) << "reading writes nothing";
}

TEST(UsageStats, RecordsCountTodayAndPersist) {
    Counters c;
    c.stats.recordDetection();
    EXPECT_EQ(c.stored(), (json{{"2026-03-11", day(1, 0, 0, 0)}}));
    c.stats.recordJump();
    c.stats.recordJump();
    c.stats.recordMiss();
    c.stats.recordFailure();
    EXPECT_EQ(c.stats.today(), (UsageDay{1, 2, 1, 1}));

    // Another counter over the same store sees the same days.
    UsageStats other(c.defaults, c.clock);
    EXPECT_EQ(other.today(), (UsageDay{1, 2, 1, 1}));
    c.clock.advance(chr::hours(12)); // midnight passes in UTC+8
    EXPECT_EQ(c.stats.today(), UsageDay{});
}

TEST(UsageStats, KeepsSixtyDaysAndPrunesOnlyWhenRecording) {
    Counters c;
    // 60 days before 2026-03-11 is 2026-01-10.
    c.store({{"2026-01-10", day(1, 1, 1, 1)},
             {"2026-01-09", day(2, 2, 2, 2)},
             {"2025-12-31", day(3, 3, 3, 3)},
             {"2026-03-10", day(0, 4, 0, 0)}});
    c.stats.today();
    c.stats.weekSummary();
    EXPECT_EQ(c.stored().size(), 4u) << "reading never prunes";

    c.stats.recordJump();
    EXPECT_EQ(c.stored(), (json{{"2026-01-10", day(1, 1, 1, 1)},
                                {"2026-03-10", day(0, 4, 0, 0)},
                                {"2026-03-11", day(0, 1, 0, 0)}}));
}

TEST(UsageStats, UnreadableStoreCountsAsEmptyAndIsReplaced) {
    const std::pair<const char*, std::string> cases[] = {
        {"entry without failures",
         json{{"2026-03-11", {{"detections", 1}, {"jumps", 2}, {"misses", 3}}},
              {"2026-03-10", day(1, 1, 1, 1)}}
             .dump()},
        {"text counter",
         json{{"2026-03-11", {{"detections", "1"}, {"jumps", 2}, {"misses", 3}, {"failures", 0}}}}
             .dump()},
        {"fractional counter",
         R"({"2026-03-11":{"detections":1.5,"jumps":2,"misses":3,"failures":0}})"},
        {"day not an object", R"({"2026-03-11":[1,2,3,4]})"},
        {"array", "[]"},
        {"not JSON", "{\"2026-03-11\":"},
    };
    for (const auto& [what, bytes] : cases) {
        Counters c;
        c.defaults.setData(UsageStats::kDefaultsKey, bytes);
        EXPECT_EQ(c.stats.today(), UsageDay{}) << what;
        c.stats.recordMiss();
        EXPECT_EQ(c.stored(), (json{{"2026-03-11", day(0, 0, 1, 0)}})) << what;
    }
    // A value of another kind under the key is no data either.
    Counters c;
    c.defaults.setString(UsageStats::kDefaultsKey, json{{"2026-03-11", day(1, 1, 1, 1)}}.dump());
    EXPECT_EQ(c.stats.today(), UsageDay{});
}

TEST(UsageStats, WeekRunsMondayToSunday) {
    struct Case {
        chr::system_clock::time_point now;
        const char* range;
    };
    const Case cases[] = {
        {noonOf(2026, 3, 9), "03-09 → 03-15"},                   // Monday
        {noonOf(2026, 3, 15), "03-09 → 03-15"},                  // Sunday
        {noonOf(2026, 3, 15) + chr::hours(11), "03-09 → 03-15"}, // 23:00 Sunday
        {noonOf(2026, 3, 15) + chr::hours(12), "03-16 → 03-22"}, // Monday 00:00
        {noonOf(2025, 12, 31), "12-29 → 01-04"},                 // across the year
        {noonOf(2028, 2, 29), "02-28 → 03-05"},                  // leap day
    };
    for (const auto& c : cases) {
        Counters counters;
        counters.clock.setNow(c.now);
        EXPECT_EQ(counters.stats.weekSummary().range, c.range);
    }
}

TEST(UsageStats, WeekSumsItsSevenDaysWithoutDetections) {
    Counters c;
    c.clock.setNow(noonOf(2026, 1, 1)); // Thursday; the week began on 2025-12-29
    c.store({{"2025-12-28", day(9, 100, 100, 100)},
             {"2025-12-29", day(9, 1, 2, 3)},
             {"2025-12-31", day(9, 10, 0, 0)},
             {"2026-01-04", day(9, 1000, 20, 0)},
             {"2026-01-05", day(9, 100, 100, 100)}});
    c.stats.recordFailure();
    EXPECT_EQ(c.stats.weekSummary(), (UsageStats::WeekSummary{"12-29 → 01-04", 1011, 22, 4}));
}

TEST(UsageStats, HugeStoredCountersSaturate) {
    Counters c;
    const auto max = std::numeric_limits<std::int64_t>::max();
    c.store({{"2026-03-09", {{"detections", max}, {"jumps", max}, {"misses", 0}, {"failures", 0}}},
             {"2026-03-10", day(0, 5, 0, 0)},
             {"2026-03-11", {{"detections", max}, {"jumps", 0}, {"misses", 0}, {"failures", 0}}}});
    EXPECT_EQ(c.stats.weekSummary().jumps, max);
    c.stats.recordDetection();
    EXPECT_EQ(c.stats.today().detections, max);
}

namespace {

// A disk that holds every save until it is let go.
class HeldDisk final : public platform::Preferences {
public:
    void letGo() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    int saves() {
        std::lock_guard lock(mutex_);
        return saves_;
    }
    std::thread::id saver() {
        std::lock_guard lock(mutex_);
        return saver_;
    }

protected:
    bool persist(const Map&) override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !held_; });
        ++saves_;
        saver_ = std::this_thread::get_id();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = true;
    int saves_ = 0;
    std::thread::id saver_;
};

} // namespace

TEST(UsageStats, WithAWriterCountsReturnAtOnceAndAreSavedThereTogether) {
    platform::fake::MemoryPreferences defaults;
    platform::fake::ManualClock clock{noonOf(2026, 3, 11)};
    auto queue = std::make_unique<platform::fake::ManualSerialQueue>();
    platform::fake::ManualSerialQueue& writer = *queue;
    UsageStats stats(defaults, clock, std::move(queue));
    stats.recordDetection();
    stats.recordDetection();
    stats.recordMiss();
    EXPECT_EQ(defaults.saves(), 0) << "nothing is written by the caller";
    EXPECT_EQ(stats.today(), (UsageDay{2, 0, 1, 0}));
    EXPECT_EQ(writer.runAll(), 1);
    EXPECT_EQ(defaults.saves(), 1) << "one save for the three counts";
    EXPECT_EQ(json::parse(*defaults.data(UsageStats::kDefaultsKey)),
              (json{{"2026-03-11", day(2, 0, 1, 0)}}));

    // A failing disk loses no count of this run, and the next save writes them all.
    defaults.setFailSaves(true);
    stats.recordJump();
    writer.runAll();
    EXPECT_EQ(stats.today(), (UsageDay{2, 1, 1, 0}));
    defaults.setFailSaves(false);
    stats.recordFailure();
    writer.runAll();
    EXPECT_EQ(json::parse(*defaults.data(UsageStats::kDefaultsKey)),
              (json{{"2026-03-11", day(2, 1, 1, 1)}}));
}

TEST(UsageStats, ASlowDiskHoldsUpOnlyTheWriterAndWhatWaitsIsSavedAtTheEnd) {
    HeldDisk disk;
    platform::fake::ManualClock clock{noonOf(2026, 3, 11)};
    {
        UsageStats stats(disk, clock, platform::SerialQueue::create("test.usage"));
        for (int i = 0; i < 3; ++i) {
            stats.recordDetection(); // returns while the disk holds the first save
        }
        EXPECT_EQ(stats.today().detections, 3);
        EXPECT_EQ(disk.saves(), 0);
        disk.letGo();
    } // the writer saves what still waits before the counter goes
    EXPECT_GE(disk.saves(), 1);
    EXPECT_LE(disk.saves(), 2);
    EXPECT_NE(disk.saver(), std::this_thread::get_id());
    EXPECT_EQ(json::parse(*disk.data(UsageStats::kDefaultsKey)),
              (json{{"2026-03-11", day(3, 0, 0, 0)}}));
}

TEST(UsageStats, DayKeysTurnAtLocalMidnight) {
    EXPECT_EQ(UsageStats::dayKey(noonOf(2026, 3, 9)), "2026-03-09");
    EXPECT_EQ(UsageStats::dayKey(noonOf(2026, 3, 9) - chr::hours(13)), "2026-03-08");
}
