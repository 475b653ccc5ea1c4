#pragma once

#include "maintenance/AppUpdateInstallProgress.h"
#include "maintenance/AppUpdateRecord.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

struct AppUpdateSummary {
    using DateFormatter = std::function<std::string(std::chrono::system_clock::time_point)>;

    // The status line of application updates: a running check, then a progress worth showing,
    // then what the stored record means for this version. None without a record; the caller
    // then picks its own line. The caller formats the record's date.
    static std::optional<std::string> text(const std::optional<AppUpdateRecord>& record,
                                           std::string_view currentVersion,
                                           std::string_view currentBuild,
                                           const AppUpdateInstallProgress& progress,
                                           bool isChecking, const DateFormatter& formatDate);
};

} // namespace nerevo
