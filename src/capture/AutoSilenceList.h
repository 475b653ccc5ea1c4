#pragma once

#include "platform/Clock.h"
#include "platform/Preferences.h"

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nerevo {

// Counts consecutive failed reads per application and silences an application for 7 days
// after a streak (3 failures, 30 where reading has worked before). Silences, successes and
// revivals are kept in the preferences under "Nerevo.autoSilence"; streaks live in memory.
// Main thread only.
class AutoSilenceList {
public:
    // The stored part. Times are seconds since 1970.
    struct State {
        std::map<std::string, double, std::less<>> silenced;
        std::set<std::string, std::less<>> everSucceeded;
        std::set<std::string, std::less<>> revived; // ran out and not succeeded since
        bool operator==(const State&) const = default;
    };

    static constexpr std::string_view kDefaultsKey = "Nerevo.autoSilence";
    // Where an unreadable stored value is kept before the next save replaces it.
    static constexpr std::string_view kCorruptKey = "Nerevo.autoSilence.corrupt";
    static constexpr double silenceDuration = 604800; // 7 days
    static constexpr double kStreakGap = 600;
    static constexpr int kFailureThreshold = 3;
    static constexpr int kSucceededFailureThreshold = 30;

    explicit AutoSilenceList(platform::Preferences& defaults,
                             const platform::Clock& clock = platform::systemClock());

    bool isSilenced(std::string_view bundleId);
    // True when this failure silenced the application.
    bool recordFailure(std::string_view bundleId);
    void recordSuccess(std::string_view bundleId);
    // The applications silenced now with the time of silencing, oldest first.
    std::vector<std::pair<std::string, std::chrono::system_clock::time_point>> silencedApps() const;
    void unsilence(std::string_view bundleId);
    // Forgets every silence, revival and streak; successes stay.
    void clearAll();

    const State& state() const { return state_; }

    // The stored form; none when the bytes do not decode as one.
    static std::optional<State> decode(std::string_view bytes);
    static std::optional<std::string> encode(const State& state);

private:
    double now() const;
    void save();

    platform::Preferences& defaults_;
    const platform::Clock& clock_;
    State state_;
    std::map<std::string, int, std::less<>> failures_;
    std::map<std::string, double, std::less<>> lastFailureAt_;
};

} // namespace nerevo
