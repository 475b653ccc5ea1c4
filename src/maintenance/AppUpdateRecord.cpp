#include "maintenance/AppUpdateRecord.h"

#include "core/Utf8Text.h"

#include <charconv>
#include <cstdint>

namespace nerevo {

namespace {

std::optional<std::int64_t> parseBuild(std::string_view text) {
    text = Utf8Text::trimBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars would take a second sign; "+-1" is not a number.
        if (text.empty() || text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool AppUpdateVersion::isNewer(std::string_view candidate, std::string_view current) {
    const auto newBuild = parseBuild(candidate);
    const auto oldBuild = parseBuild(current);
    return newBuild && oldBuild && *oldBuild < *newBuild;
}

AppUpdateRecordResolution AppUpdateRecordResolution::current(std::string result) {
    return {Kind::current, std::move(result), {}, {}};
}

AppUpdateRecordResolution AppUpdateRecordResolution::upgraded(std::string foundVersion,
                                                              std::string foundBuild) {
    return {Kind::upgraded, {}, std::move(foundVersion), std::move(foundBuild)};
}

AppUpdateRecordResolution AppUpdateRecordResolution::stale() {
    return {Kind::stale, {}, {}, {}};
}

bool AppUpdateRecord::matches(std::string_view version, std::string_view build) const {
    return checkedVersion == version && checkedBuild == build;
}

bool AppUpdateRecord::foundMatches(std::string_view version, std::string_view build) const {
    return foundVersion && foundBuild && *foundVersion == version && *foundBuild == build;
}

AppUpdateRecordResolution AppUpdateRecord::resolution(std::string_view currentVersion,
                                                      std::string_view currentBuild) const {
    if (matches(currentVersion, currentBuild)) {
        // An announcement this version made is void once its build is no longer ahead.
        const bool announcesUpdate = std::string_view(result).starts_with("发现新版本");
        const bool stillNewer = foundBuild && AppUpdateVersion::isNewer(*foundBuild, currentBuild);
        if (announcesUpdate && !stillNewer) {
            return AppUpdateRecordResolution::stale();
        }
        return AppUpdateRecordResolution::current(result);
    }
    if (foundMatches(currentVersion, currentBuild)) {
        return AppUpdateRecordResolution::upgraded(*foundVersion, *foundBuild);
    }
    return AppUpdateRecordResolution::stale();
}

} // namespace nerevo
