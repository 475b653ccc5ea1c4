#pragma once

// Doubles of the updater and of the two desktop facilities the update service uses: idle time
// and alerts.

#include "platform/Alerts.h"
#include "platform/AppUpdater.h"
#include "platform/IdleTime.h"
#include "platform/Queues.h"

#include <deque>
#include <vector>

namespace nerevo::platform::fake {

// An updater driven by the test: it records every write of its switches, counts checks, fires
// the delegate's callbacks when told to (at once, in the order the test calls them) and hands
// out an install action that counts its calls.
class FakeAppUpdater final : public AppUpdater {
public:
    enum class Setting { automaticChecks, automaticDownloads, checkInterval };
    struct Write {
        Setting setting;
        std::int64_t value; // 0 or 1 for the switches, seconds for the interval
        bool operator==(const Write&) const = default;
    };

    explicit FakeAppUpdater(std::weak_ptr<AppUpdaterDelegate> delegate)
        : delegate_(std::move(delegate)) {}

    bool automaticallyChecksForUpdates() const override { return checks_; }
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override { return downloads_; }
    void setAutomaticallyDownloadsUpdates(bool on) override;
    void setUpdateCheckInterval(std::chrono::seconds interval) override;
    bool sessionInProgress() const override { return sessionInProgress_; }
    void checkForUpdates() override { ++checkCount_; }
    std::optional<std::chrono::system_clock::time_point> lastUpdateCheckDate() const override {
        return lastCheck_;
    }
    bool installOnQuit() override;

    // The state the updater starts with, not recorded as writes.
    void presetSwitches(bool checks, bool downloads) {
        checks_ = checks;
        downloads_ = downloads;
    }
    void setSessionInProgress(bool running) { sessionInProgress_ = running; }
    void setLastUpdateCheckDate(std::optional<std::chrono::system_clock::time_point> date) {
        lastCheck_ = date;
    }

    const std::vector<Write>& writes() const { return writes_; }
    int checkCount() const { return checkCount_; }
    // Calls of the install actions handed out, and of installOnQuit.
    int installCount() const { return *installs_; }
    int installOnQuitCount() const { return installOnQuitCount_; }

    // The delegate's callbacks; nothing happens once the delegate is gone.
    void found(const AppUpdateItem& item);
    void notFound();
    void willDownload(const AppUpdateItem& item);
    void downloaded(const AppUpdateItem& item);
    void willInstall(const AppUpdateItem& item);
    void downloadFailed(const AppUpdateItem& item, const AppUpdaterError& error);
    void cancelled();
    void finished(const std::optional<AppUpdaterError>& error = std::nullopt);
    // Offers an install action; the delegate's answer, false when it is gone.
    bool installOnQuitOffered(const AppUpdateItem& item);

private:
    std::shared_ptr<AppUpdaterDelegate> delegate() const { return delegate_.lock(); }

    std::weak_ptr<AppUpdaterDelegate> delegate_;
    bool checks_ = false;
    bool downloads_ = false;
    bool sessionInProgress_ = false;
    std::optional<std::chrono::system_clock::time_point> lastCheck_;
    std::vector<Write> writes_;
    int checkCount_ = 0;
    std::shared_ptr<int> installs_ = std::make_shared<int>(0);
    int installOnQuitCount_ = 0;
};

// Idle time set by the test, answered on the main queue.
class FakeIdleTime final : public IdleTime {
public:
    explicit FakeIdleTime(MainQueue& main)
        : main_(main) {}
    void secondsSinceLastInput(std::function<void(double)> completion) override {
        ++queries_;
        main_.async(
            [completion = std::move(completion), seconds = seconds_] { completion(seconds); });
    }
    void set(double seconds) { seconds_ = seconds; }
    int queries() const { return queries_; }

private:
    MainQueue& main_;
    double seconds_ = 0;
    int queries_ = 0;
};

// Alerts answered from a script of button indexes; without one left, the last button.
class FakeAlerts final : public Alerts {
public:
    std::size_t runModal(const Alert& alert) override {
        shown_.push_back(alert);
        if (answers_.empty()) {
            return alert.buttons.empty() ? 0 : alert.buttons.size() - 1;
        }
        const std::size_t answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void answerNext(std::size_t button) { answers_.push_back(button); }
    const std::vector<Alert>& shown() const { return shown_; }

private:
    std::deque<std::size_t> answers_;
    std::vector<Alert> shown_;
};

} // namespace nerevo::platform::fake
