#include "platform/fake/FakeAppUpdater.h"

namespace nerevo::platform::fake {

void FakeAppUpdater::setAutomaticallyChecksForUpdates(bool on) {
    checks_ = on;
    writes_.push_back({Setting::automaticChecks, on ? 1 : 0});
}

void FakeAppUpdater::setAutomaticallyDownloadsUpdates(bool on) {
    downloads_ = on;
    writes_.push_back({Setting::automaticDownloads, on ? 1 : 0});
}

void FakeAppUpdater::setUpdateCheckInterval(std::chrono::seconds interval) {
    writes_.push_back({Setting::checkInterval, interval.count()});
}

bool FakeAppUpdater::installOnQuit() {
    ++installOnQuitCount_;
    return false;
}

void FakeAppUpdater::found(const AppUpdateItem& item) {
    if (const auto d = delegate()) {
        d->didFindValidUpdate(item);
    }
}

void FakeAppUpdater::notFound() {
    if (const auto d = delegate()) {
        d->didNotFindUpdate();
    }
}

void FakeAppUpdater::willDownload(const AppUpdateItem& item) {
    if (const auto d = delegate()) {
        d->willDownloadUpdate(item);
    }
}

void FakeAppUpdater::downloaded(const AppUpdateItem& item) {
    if (const auto d = delegate()) {
        d->didDownloadUpdate(item);
    }
}

void FakeAppUpdater::willInstall(const AppUpdateItem& item) {
    if (const auto d = delegate()) {
        d->willInstallUpdate(item);
    }
}

void FakeAppUpdater::downloadFailed(const AppUpdateItem& item, const AppUpdaterError& error) {
    if (const auto d = delegate()) {
        d->didFailToDownloadUpdate(item, error);
    }
}

void FakeAppUpdater::cancelled() {
    if (const auto d = delegate()) {
        d->userDidCancelDownload();
    }
}

void FakeAppUpdater::finished(const std::optional<AppUpdaterError>& error) {
    if (const auto d = delegate()) {
        d->didFinishUpdateCycle(error);
    }
}

bool FakeAppUpdater::installOnQuitOffered(const AppUpdateItem& item) {
    const auto d = delegate();
    if (!d) {
        return false;
    }
    // The action may outlive the updater, like the real one's.
    return d->willInstallUpdateOnQuit(item, [installs = installs_] { ++*installs; });
}

} // namespace nerevo::platform::fake
