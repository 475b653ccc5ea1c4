#pragma once

// Doubles of the installed applications and of the process launcher, scripted by the test;
// both record what they were asked.

#include "platform/Applications.h"
#include "platform/ProcessLauncher.h"

#include <map>
#include <mutex>
#include <vector>

namespace nerevo::platform::fake {

// Nothing is installed until told; a launch of what has no scripted result is notFound; every
// address is accepted until told otherwise.
class FakeApplications final : public Applications {
public:
    std::optional<std::filesystem::path> location(std::string_view appId) override;
    AppLaunchResult launch(std::string_view appId) override;
    bool openURL(std::string_view url) override;

    void setLocation(const std::string& appId, std::optional<std::filesystem::path> location);
    void setLaunchResult(const std::string& appId, AppLaunchResult result);
    void setAcceptsURLs(bool accepts);

    int locationQueries() const;
    std::vector<std::string> launches() const;
    std::vector<std::string> openedURLs() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::filesystem::path, std::less<>> locations_;
    std::map<std::string, AppLaunchResult, std::less<>> launchResults_;
    bool acceptsURLs_ = true;
    int locationQueries_ = 0;
    std::vector<std::string> launches_;
    std::vector<std::string> openedURLs_;
};

// Children get process ids from 5000 up and run until the test ends them.
class FakeProcessLauncher final : public ProcessLauncher {
public:
    LaunchResult launch(const LaunchRequest& request) override;
    std::optional<ChildStatus> status(int processId) const override;
    std::optional<ChildStatus> waitForExit(int processId, Duration timeout) override;
    std::vector<LaunchedApplication> runningApplications() const override;

    // The next launches fail with this error number (0: they succeed again).
    void setLaunchError(int error);
    void end(int processId, ProcessExit exit, std::string errorTail = {});
    std::vector<LaunchRequest> requests() const;

private:
    struct Child {
        LaunchRequest request;
        ChildStatus status;
    };
    mutable std::mutex mutex_;
    int nextProcessId_ = 5000;
    int launchError_ = 0;
    std::map<int, Child> children_;
    std::vector<LaunchRequest> requests_;
};

} // namespace nerevo::platform::fake
