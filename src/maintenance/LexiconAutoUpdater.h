#pragma once

// The daily lexicon update: a look at the schedule at each tick of the program's shared coarse
// ticker (every 30 s) that runs the download at most once a day while the settings'
// autoUpdateAssets is on, the manual run of the settings page, and the status line it shows.
// The app shell owns one and calls setEnabled at start-up and after every settings change.
// Main thread only.

#include "appsettings/AppSettingsStore.h"
#include "core/LogFile.h"
#include "maintenance/LexiconUpdater.h"
#include "platform/Clock.h"
#include "platform/CoarseTicker.h"
#include "recognition/RecognitionService.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace nerevo {

class LexiconAutoUpdater : public std::enable_shared_from_this<LexiconAutoUpdater> {
public:
    // After a failed automatic run, none for this long (manual runs are not held back).
    static constexpr std::chrono::seconds failureBackOff{3600};

    // Everything given must outlive the scheduler.
    static std::shared_ptr<LexiconAutoUpdater>
    create(std::shared_ptr<LexiconUpdater> updater, AppSettingsStore& settings,
           RecognitionService& recognition, platform::CoarseTicker& ticker,
           const platform::Clock& clock, LogFile& log = NerevoLog::sharedFile());
    ~LexiconAutoUpdater();
    LexiconAutoUpdater(const LexiconAutoUpdater&) = delete;
    LexiconAutoUpdater& operator=(const LexiconAutoUpdater&) = delete;

    // On: starts the tick (and the session) unless it runs already. Off: stops it.
    void setEnabled(bool enabled);
    void stop();
    // One look at the schedule: runs an update when one is due.
    void tick();

    // Starts an update whatever the switch and the schedule say. False, and the completion is
    // never called, while one runs; else the completion (if any) runs on the main queue after
    // the settings have been stamped and the lexicon reloaded.
    bool updateNow(LexiconUpdater::Completion completion = {});

    // The settings page's line: running, the loaded count and version, the last failure, or
    // "还没检查过".
    std::string statusLine();

    bool isRunning() const { return running_; }
    bool isEnabled() const { return !timer_.isEmpty(); }

private:
    LexiconAutoUpdater(std::shared_ptr<LexiconUpdater> updater, AppSettingsStore& settings,
                       RecognitionService& recognition, platform::CoarseTicker& ticker,
                       const platform::Clock& clock, LogFile& log);

    void finish(LexiconUpdateResult result, const LexiconUpdater::Completion& completion);

    const std::shared_ptr<LexiconUpdater> updater_;
    AppSettingsStore& settings_;
    RecognitionService& recognition_;
    platform::CoarseTicker& ticker_;
    const platform::Clock& clock_;
    LogFile& log_;

    platform::CancelToken timer_;
    // Monotonic, so that setting the clock changes neither the run time nor the back-off.
    std::chrono::steady_clock::time_point sessionStart_;
    bool running_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastFailureAt_;
};

} // namespace nerevo
