#pragma once

#include "platform/Queues.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace nerevo {

namespace platform {
class Clock;
class Preferences;
} // namespace platform

// One calendar day's counters.
struct UsageDay {
    std::int64_t detections = 0; // captures with at least one recognised security
    std::int64_t jumps = 0;      // successful jumps
    std::int64_t misses = 0;     // captures with none that looked like a stock query
    std::int64_t failures = 0;   // failed jumps
    bool operator==(const UsageDay&) const = default;
};

// Daily usage counters kept in the preferences under "Nerevo.usage.daily", 60 days back.
// Days are the local calendar days of the Gregorian calendar; their keys ("yyyy-MM-dd") are
// written with ASCII digits whatever the user's locale, so that they sort as text.
// With a writer of its own, a count returns at once and is saved there afterwards: one save for
// every count that came while one waited, and a slow or failing disk holds up no caller (the
// counts stay in memory for this run). Safe on any thread.
class UsageStats {
public:
    struct WeekSummary {
        std::string range; // "MM-dd → MM-dd", Monday to Sunday
        std::int64_t jumps = 0;
        std::int64_t misses = 0;
        std::int64_t failures = 0;
        bool operator==(const WeekSummary&) const = default;
    };

    static constexpr const char* kDefaultsKey = "Nerevo.usage.daily";

    explicit UsageStats(platform::Preferences& defaults);
    // Without a writer each count is saved at once on the caller's thread.
    UsageStats(platform::Preferences& defaults, const platform::Clock& clock,
               std::unique_ptr<platform::TaskQueue> writer = nullptr);
    // Saves what is still waiting before it goes.
    ~UsageStats();
    UsageStats(const UsageStats&) = delete;
    UsageStats& operator=(const UsageStats&) = delete;

    void recordDetection();
    void recordJump();
    void recordMiss();
    void recordFailure();

    UsageDay today() const;
    WeekSummary weekSummary() const;

    // The day key of a moment in the local time zone.
    static std::string dayKey(std::chrono::system_clock::time_point moment);

private:
    using DailyMap = std::map<std::string, UsageDay>;
    // The counts not saved yet, else the stored ones; with the lock held.
    DailyMap readMapLocked() const;
    void writeMap(const DailyMap& map);
    void record(std::int64_t UsageDay::*counter);
    // On the writer.
    void saveWaiting();

    platform::Preferences& defaults_;
    const platform::Clock& clock_;
    mutable std::mutex mutex_;
    // Newer than what the preferences hold, until a save has handed them over.
    std::optional<DailyMap> unsaved_;
    std::uint64_t changes_ = 0;
    bool saveQueued_ = false;
    std::unique_ptr<platform::TaskQueue> writer_;
};

} // namespace nerevo
