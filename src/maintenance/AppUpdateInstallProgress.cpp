#include "maintenance/AppUpdateInstallProgress.h"

namespace nerevo {

std::string_view toRaw(AppUpdateInstallPhase phase) {
    switch (phase) {
    case AppUpdateInstallPhase::idle:
        return "idle";
    case AppUpdateInstallPhase::checking:
        return "checking";
    case AppUpdateInstallPhase::found:
        return "found";
    case AppUpdateInstallPhase::downloading:
        return "downloading";
    case AppUpdateInstallPhase::readyToInstall:
        return "readyToInstall";
    case AppUpdateInstallPhase::installing:
        return "installing";
    case AppUpdateInstallPhase::installed:
        return "installed";
    case AppUpdateInstallPhase::failed:
        return "failed";
    }
    return "idle";
}

std::optional<AppUpdateInstallPhase> appUpdateInstallPhaseFromRaw(std::string_view raw) {
    for (const auto phase : kAllAppUpdateInstallPhases) {
        if (toRaw(phase) == raw) {
            return phase;
        }
    }
    return std::nullopt;
}

bool showsProgress(AppUpdateInstallPhase phase) {
    switch (phase) {
    case AppUpdateInstallPhase::idle:
    case AppUpdateInstallPhase::checking:
    case AppUpdateInstallPhase::found:
        return false;
    case AppUpdateInstallPhase::downloading:
    case AppUpdateInstallPhase::readyToInstall:
    case AppUpdateInstallPhase::installing:
    case AppUpdateInstallPhase::installed:
    case AppUpdateInstallPhase::failed:
        return true;
    }
    return false;
}

AppUpdateInstallProgress AppUpdateInstallProgress::checking() {
    return {AppUpdateInstallPhase::checking, {}, {}, false};
}

AppUpdateInstallProgress AppUpdateInstallProgress::found(std::string version, std::string build) {
    return {AppUpdateInstallPhase::found, std::move(version), std::move(build)};
}

AppUpdateInstallProgress AppUpdateInstallProgress::downloading(std::string version,
                                                               std::string build) {
    return {AppUpdateInstallPhase::downloading, std::move(version), std::move(build)};
}

AppUpdateInstallProgress AppUpdateInstallProgress::readyToInstall(std::string version,
                                                                  std::string build) {
    return {AppUpdateInstallPhase::readyToInstall, std::move(version), std::move(build)};
}

AppUpdateInstallProgress AppUpdateInstallProgress::readyToInstallOnQuit(std::string version,
                                                                        std::string build) {
    return {AppUpdateInstallPhase::readyToInstall, std::move(version), std::move(build), true};
}

AppUpdateInstallProgress AppUpdateInstallProgress::installing(std::string version,
                                                              std::string build) {
    return {AppUpdateInstallPhase::installing, std::move(version), std::move(build)};
}

AppUpdateInstallProgress AppUpdateInstallProgress::installed(std::string version,
                                                             std::string build) {
    return {AppUpdateInstallPhase::installed, std::move(version), std::move(build)};
}

AppUpdateInstallProgress AppUpdateInstallProgress::failed() {
    return {AppUpdateInstallPhase::failed, {}, {}, false};
}

AppUpdateInstallProgress AppUpdateInstallProgress::reset() {
    return {};
}

std::optional<std::string> AppUpdateInstallProgress::text() const {
    switch (phase) {
    case AppUpdateInstallPhase::idle:
        return std::nullopt;
    case AppUpdateInstallPhase::checking:
        return "正在检查…";
    case AppUpdateInstallPhase::found:
        return "发现新版本 " + version;
    case AppUpdateInstallPhase::downloading:
        return "正在下载 " + version + "…";
    case AppUpdateInstallPhase::readyToInstall:
        return "新版本 " + version +
               (installsOnQuit ? " 已下载，退出时安装" : " 已下载，空闲时安装");
    case AppUpdateInstallPhase::installing:
        return "正在安装 " + version + "…";
    case AppUpdateInstallPhase::installed:
        return "已安装 " + version + "（构建 " + build + "）";
    case AppUpdateInstallPhase::failed:
        return "更新没完成，可重试";
    }
    return std::nullopt;
}

} // namespace nerevo
