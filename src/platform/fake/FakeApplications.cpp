#include "platform/fake/FakeApplications.h"

namespace nerevo::platform::fake {

std::optional<std::filesystem::path> FakeApplications::location(std::string_view appId) {
    std::lock_guard lock(mutex_);
    ++locationQueries_;
    const auto it = locations_.find(appId);
    return it == locations_.end() ? std::nullopt : std::optional(it->second);
}

AppLaunchResult FakeApplications::launch(std::string_view appId) {
    std::lock_guard lock(mutex_);
    launches_.emplace_back(appId);
    const auto it = launchResults_.find(appId);
    return it == launchResults_.end() ? AppLaunchResult{0, AppLaunchError::notFound, {}}
                                      : it->second;
}

bool FakeApplications::openURL(std::string_view url) {
    std::lock_guard lock(mutex_);
    openedURLs_.emplace_back(url);
    return acceptsURLs_;
}

void FakeApplications::setLocation(const std::string& appId,
                                   std::optional<std::filesystem::path> location) {
    std::lock_guard lock(mutex_);
    if (location) {
        locations_[appId] = *location;
    } else {
        locations_.erase(appId);
    }
}

void FakeApplications::setLaunchResult(const std::string& appId, AppLaunchResult result) {
    std::lock_guard lock(mutex_);
    launchResults_[appId] = std::move(result);
}

void FakeApplications::setAcceptsURLs(bool accepts) {
    std::lock_guard lock(mutex_);
    acceptsURLs_ = accepts;
}

int FakeApplications::locationQueries() const {
    std::lock_guard lock(mutex_);
    return locationQueries_;
}

std::vector<std::string> FakeApplications::launches() const {
    std::lock_guard lock(mutex_);
    return launches_;
}

std::vector<std::string> FakeApplications::openedURLs() const {
    std::lock_guard lock(mutex_);
    return openedURLs_;
}

LaunchResult FakeProcessLauncher::launch(const LaunchRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (launchError_ != 0) {
        return {0, launchError_};
    }
    const int pid = nextProcessId_++;
    children_[pid] = Child{request, {}};
    return {pid, 0};
}

std::optional<ChildStatus> FakeProcessLauncher::status(int processId) const {
    std::lock_guard lock(mutex_);
    const auto it = children_.find(processId);
    return it == children_.end() ? std::nullopt : std::optional(it->second.status);
}

std::optional<ChildStatus> FakeProcessLauncher::waitForExit(int processId, Duration) {
    return status(processId);
}

std::vector<LaunchedApplication> FakeProcessLauncher::runningApplications() const {
    std::lock_guard lock(mutex_);
    std::vector<LaunchedApplication> result;
    for (const auto& [pid, child] : children_) {
        if (!child.status.exit && !child.request.applicationId.empty()) {
            result.push_back({pid, child.request.applicationId});
        }
    }
    return result;
}

void FakeProcessLauncher::setLaunchError(int error) {
    std::lock_guard lock(mutex_);
    launchError_ = error;
}

void FakeProcessLauncher::end(int processId, ProcessExit exit, std::string errorTail) {
    std::lock_guard lock(mutex_);
    auto& child = children_[processId];
    child.status.exit = exit;
    child.status.errorTail = std::move(errorTail);
}

std::vector<LaunchRequest> FakeProcessLauncher::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace nerevo::platform::fake
