#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

struct AppUpdateVersion {
    // Build numbers only: both texts, trimmed of spaces and tabs, must be whole decimal numbers
    // in the 64-bit range; anything else (a dotted display version, an empty text) is not newer.
    static bool isNewer(std::string_view candidate, std::string_view current);
};

// What the last recorded check means for the version that runs now.
struct AppUpdateRecordResolution {
    enum class Kind {
        current,  // written by this version: show `result`
        upgraded, // the update it found is what runs now: `foundVersion`, `foundBuild`
        stale,    // another version wrote it, or it announces an update that is not newer
    };
    Kind kind = Kind::stale;
    std::string result;
    std::string foundVersion;
    std::string foundBuild;

    static AppUpdateRecordResolution current(std::string result);
    static AppUpdateRecordResolution upgraded(std::string foundVersion, std::string foundBuild);
    static AppUpdateRecordResolution stale();

    bool operator==(const AppUpdateRecordResolution&) const = default;
};

// The last finished check, as the update service stores it.
struct AppUpdateRecord {
    std::chrono::system_clock::time_point checkedAt;
    std::string result; // "已是最新", "发现新版本 " + version, …
    std::string checkedVersion;
    std::string checkedBuild;
    std::optional<std::string> foundVersion;
    std::optional<std::string> foundBuild;

    bool matches(std::string_view version, std::string_view build) const;
    bool foundMatches(std::string_view version, std::string_view build) const;
    AppUpdateRecordResolution resolution(std::string_view currentVersion,
                                         std::string_view currentBuild) const;

    bool operator==(const AppUpdateRecord&) const = default;
};

} // namespace nerevo
