#include "maintenance/LexiconAutoUpdater.h"

#include "core/NerevoLog.h"
#include "maintenance/AutoUpdatePolicy.h"

namespace nerevo {

namespace {

double secondsSince1970(std::chrono::system_clock::time_point moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

} // namespace

std::shared_ptr<LexiconAutoUpdater>
LexiconAutoUpdater::create(std::shared_ptr<LexiconUpdater> updater, AppSettingsStore& settings,
                           RecognitionService& recognition, platform::CoarseTicker& ticker,
                           const platform::Clock& clock, LogFile& log) {
    return std::shared_ptr<LexiconAutoUpdater>(
        new LexiconAutoUpdater(std::move(updater), settings, recognition, ticker, clock, log));
}

LexiconAutoUpdater::LexiconAutoUpdater(std::shared_ptr<LexiconUpdater> updater,
                                       AppSettingsStore& settings, RecognitionService& recognition,
                                       platform::CoarseTicker& ticker, const platform::Clock& clock,
                                       LogFile& log)
    : updater_(std::move(updater))
    , settings_(settings)
    , recognition_(recognition)
    , ticker_(ticker)
    , clock_(clock)
    , log_(log)
    , sessionStart_(clock.monotonicNow()) {}

LexiconAutoUpdater::~LexiconAutoUpdater() {
    stop();
}

void LexiconAutoUpdater::setEnabled(bool enabled) {
    if (!enabled) {
        stop();
        return;
    }
    if (isEnabled()) {
        return;
    }
    sessionStart_ = clock_.monotonicNow();
    timer_ = ticker_.add([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->tick();
        }
    });
}

void LexiconAutoUpdater::stop() {
    timer_.cancel();
    timer_ = {};
}

void LexiconAutoUpdater::tick() {
    if (running_ || !updater_->hasSource()) {
        return;
    }
    const AppSettingsStore::Snapshot settings = settings_.snapshot();
    if (!settings->autoUpdateAssets) {
        return;
    }
    const auto monotonic = clock_.monotonicNow();
    if (lastFailureAt_ && monotonic - *lastFailureAt_ < failureBackOff) {
        return;
    }
    const double runTime = std::chrono::duration<double>(monotonic - sessionStart_).count();
    if (AutoUpdatePolicy::isDue(settings->autoUpdateLastCheckAt, secondsSince1970(clock_.now()),
                                runTime)) {
        updateNow();
    }
}

bool LexiconAutoUpdater::updateNow(LexiconUpdater::Completion completion) {
    if (running_) {
        return false;
    }
    running_ = true;
    NerevoLog::event(LogLevel::info, "nv.update.lexicon.start", {}, {}, log_);
    updater_->update(
        [weak = weak_from_this(), completion = std::move(completion)](LexiconUpdateResult result) {
            if (const auto self = weak.lock()) {
                self->finish(std::move(result), completion);
            }
        });
    return true;
}

void LexiconAutoUpdater::finish(LexiconUpdateResult result,
                                const LexiconUpdater::Completion& completion) {
    running_ = false;
    const double now = secondsSince1970(clock_.now());
    if (const auto* error = std::get_if<LexiconUpdateError>(&result)) {
        lastFailureAt_ = clock_.monotonicNow();
        settings_.update([&](AppSettings& settings) {
            settings.lexiconLastFailureAt = now;
            settings.lexiconFailureText = error->description();
        });
        LogFields fields{{"code", "update_lexicon_failed"}};
        if (!error->detail.empty()) {
            fields.emplace_back("detail", error->detail);
        }
        NerevoLog::event(LogLevel::info, "nv.update.lexicon.fail", fields, error->description(),
                         log_);
    } else {
        lastFailureAt_.reset();
        settings_.update([&](AppSettings& settings) {
            settings.autoUpdateLastCheckAt = now;
            settings.lexiconUpdatedAt = now;
            settings.lexiconFailureText.clear();
        });
        recognition_.reload();
        NerevoLog::event(LogLevel::info, "nv.update.lexicon.ok",
                         {{"entries", std::to_string(recognition_.lexiconEntryCount().value_or(0))},
                          {"version", recognition_.version()}},
                         {}, log_);
    }
    if (completion) {
        completion(std::move(result));
    }
}

std::string LexiconAutoUpdater::statusLine() {
    if (running_) {
        return "正在更新股票词库…";
    }
    const AppSettingsStore::Snapshot settings = settings_.snapshot();
    const auto failureText = [&] {
        return settings->lexiconFailureText.empty() ? std::string("更新失败")
                                                    : "更新失败：" + settings->lexiconFailureText;
    };
    double updated = settings->lexiconUpdatedAt;
    if (!(updated > 0)) {
        if (const auto fileDate = updater_->downloadedLexiconDate()) {
            updated = secondsSince1970(*fileDate);
        } else {
            return settings->lexiconLastFailureAt > 0 ? failureText() : "还没检查过";
        }
    }
    if (updated < settings->lexiconLastFailureAt) {
        return failureText();
    }
    if (updated > 0) {
        recognition_.ensureLoaded();
        return std::to_string(recognition_.lexiconEntryCount().value_or(0)) + " 条 · " +
               recognition_.version();
    }
    return "还没检查过";
}

} // namespace nerevo
