#include "maintenance/AppUpdateSummary.h"

namespace nerevo {

std::optional<std::string> AppUpdateSummary::text(const std::optional<AppUpdateRecord>& record,
                                                  std::string_view currentVersion,
                                                  std::string_view currentBuild,
                                                  const AppUpdateInstallProgress& progress,
                                                  bool isChecking,
                                                  const DateFormatter& formatDate) {
    if (isChecking) {
        return "正在检查…";
    }
    if (progress.showsProgress()) {
        return progress.text();
    }
    if (!record) {
        return std::nullopt;
    }
    const auto resolution = record->resolution(currentVersion, currentBuild);
    switch (resolution.kind) {
    case AppUpdateRecordResolution::Kind::current:
        return "上次检查：" + (formatDate ? formatDate(record->checkedAt) : std::string()) + " · " +
               resolution.result;
    case AppUpdateRecordResolution::Kind::upgraded:
        return "已安装 " + resolution.foundVersion + "（构建 " + resolution.foundBuild +
               "）· 已是最新";
    case AppUpdateRecordResolution::Kind::stale:
        return "版本已变化，待重新检查";
    }
    return std::nullopt;
}

} // namespace nerevo
