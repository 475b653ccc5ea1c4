#include "core/UsageStats.h"

#include "platform/Clock.h"
#include "platform/Preferences.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace nerevo {

namespace {

using json = nlohmann::json;
namespace chr = std::chrono;

constexpr auto kKeptHistory = chr::seconds(5'184'000); // 60 days of 24 hours

// The local calendar date of a moment, in the Gregorian calendar.
chr::year_month_day localDate(chr::system_clock::time_point moment) {
    const std::time_t t = chr::system_clock::to_time_t(moment);
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) {
        return chr::year_month_day{chr::floor<chr::days>(moment)};
    }
    return chr::year{tm.tm_year + 1900} / chr::month{static_cast<unsigned>(tm.tm_mon + 1)} /
           chr::day{static_cast<unsigned>(tm.tm_mday)};
}

// printf writes ASCII digits in every locale.
std::string formatDay(const chr::year_month_day& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string formatMonthDay(const chr::year_month_day& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u-%02u", static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return text;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

std::optional<std::int64_t> readCounter(const json& day, const char* key) {
    const auto it = day.find(key);
    if (it == day.end()) {
        return std::nullopt;
    }
    if (it->is_number_integer() && !it->is_number_unsigned()) {
        return it->get<std::int64_t>();
    }
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(it->get<std::uint64_t>());
    }
    return std::nullopt;
}

} // namespace

UsageStats::UsageStats(platform::Preferences& defaults)
    : UsageStats(defaults, platform::systemClock()) {}

UsageStats::UsageStats(platform::Preferences& defaults, const platform::Clock& clock,
                       std::unique_ptr<platform::TaskQueue> writer)
    : defaults_(defaults)
    , clock_(clock)
    , writer_(std::move(writer)) {}

UsageStats::~UsageStats() {
    // The writer runs the save still queued, then goes.
    writer_.reset();
}

std::string UsageStats::dayKey(chr::system_clock::time_point moment) {
    return formatDay(localDate(moment));
}

UsageStats::DailyMap UsageStats::readMapLocked() const {
    if (unsaved_) {
        return *unsaved_;
    }
    const auto data = defaults_.data(kDefaultsKey);
    if (!data) {
        return {};
    }
    const json document = json::parse(*data, nullptr, false);
    if (!document.is_object()) {
        return {};
    }
    DailyMap map;
    for (const auto& [key, value] : document.items()) {
        if (!value.is_object()) {
            return {};
        }
        const auto detections = readCounter(value, "detections");
        const auto jumps = readCounter(value, "jumps");
        const auto misses = readCounter(value, "misses");
        const auto failures = readCounter(value, "failures");
        if (!detections || !jumps || !misses || !failures) {
            return {};
        }
        map.emplace(key, UsageDay{*detections, *jumps, *misses, *failures});
    }
    return map;
}

void UsageStats::writeMap(const DailyMap& map) {
    json document = json::object();
    for (const auto& [key, day] : map) {
        document[key] = {{"detections", day.detections},
                         {"jumps", day.jumps},
                         {"misses", day.misses},
                         {"failures", day.failures}};
    }
    defaults_.setData(kDefaultsKey, document.dump(-1, ' ', false, json::error_handler_t::replace));
}

void UsageStats::record(std::int64_t UsageDay::*counter) {
    std::unique_lock lock(mutex_);
    DailyMap map = readMapLocked();
    const auto now = clock_.now();
    UsageDay& day = map[dayKey(now)];
    day.*counter = saturatingAdd(day.*counter, 1);
    const std::string cutoff = dayKey(now - kKeptHistory);
    std::erase_if(map, [&](const auto& entry) { return entry.first < cutoff; });
    if (!writer_) {
        lock.unlock();
        writeMap(map);
        return;
    }
    unsaved_ = std::move(map);
    ++changes_;
    if (!std::exchange(saveQueued_, true)) {
        writer_->async([this] { saveWaiting(); });
    }
}

void UsageStats::saveWaiting() {
    DailyMap map;
    std::uint64_t change = 0;
    {
        std::lock_guard lock(mutex_);
        saveQueued_ = false;
        if (!unsaved_) {
            return;
        }
        map = *unsaved_;
        change = changes_;
    }
    // The preferences hold the map from here on, saved to the disk or not; counts made
    // meanwhile stay waiting for the next save.
    writeMap(map);
    std::lock_guard lock(mutex_);
    if (changes_ == change) {
        unsaved_.reset();
    }
}

void UsageStats::recordDetection() {
    record(&UsageDay::detections);
}
void UsageStats::recordJump() {
    record(&UsageDay::jumps);
}
void UsageStats::recordMiss() {
    record(&UsageDay::misses);
}
void UsageStats::recordFailure() {
    record(&UsageDay::failures);
}

UsageDay UsageStats::today() const {
    std::unique_lock lock(mutex_);
    const DailyMap map = readMapLocked();
    lock.unlock();
    const auto it = map.find(dayKey(clock_.now()));
    return it == map.end() ? UsageDay{} : it->second;
}

UsageStats::WeekSummary UsageStats::weekSummary() const {
    const chr::sys_days today{localDate(clock_.now())};
    const chr::sys_days monday = today - (chr::weekday{today} - chr::Monday);
    const chr::sys_days sunday = monday + chr::days{6};
    std::unique_lock lock(mutex_);
    const DailyMap map = readMapLocked();
    lock.unlock();
    WeekSummary summary;
    for (chr::sys_days date = monday; date <= sunday; date += chr::days{1}) {
        const auto it = map.find(formatDay(chr::year_month_day{date}));
        if (it == map.end()) {
            continue;
        }
        summary.jumps = saturatingAdd(summary.jumps, it->second.jumps);
        summary.misses = saturatingAdd(summary.misses, it->second.misses);
        summary.failures = saturatingAdd(summary.failures, it->second.failures);
    }
    summary.range = formatMonthDay(chr::year_month_day{monday}) + " → " +
                    formatMonthDay(chr::year_month_day{sunday});
    return summary;
}

} // namespace nerevo
