/*
 * Drives the lexicon scheduler through whole days without waiting, using a manual clock, main
 * queue and worker and a fake HTTP client. A tick or a call to updateNow() starts a download, the
 * worker verifies the answers, and then the settings are stamped and the recognition service
 * reloads before the completion is called. Since nothing runs by itself, a test can stop between
 * these steps and look at a half-finished run. The stamps in the settings decide both when the
 * next automatic run is due and what the status line says.
 */
#include "maintenance/LexiconAutoUpdater.h"

#include "maintenance/LexiconFixtures.h"
#include "platform/fake/FakeHttpClient.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::HttpResponse;

namespace {

// Seconds since the epoch with their fraction, the form in which the settings keep their stamps.
double secondsOf(std::chrono::system_clock::time_point moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

// Members are built in the order of declaration, and later ones use earlier ones: the clock comes
// before the main queue, and that before the ticker and the HTTP client. Keep this order when
// adding a member.
class LexiconAutoUpdaterTest : public ::testing::Test {
protected:
    // The updater comes first because the scheduler is built around it. The public key of the test
    // pair is what lets pairs signed by these tests pass verification.
    LexiconAutoUpdaterTest() {
        LexiconUpdater::Environment environment;
        environment.host = "lexicon.example";
        environment.dataDir = dataDir;
        environment.keys = keysOf(key);
        updater = LexiconUpdater::create(environment, http, main, worker);
        scheduler = LexiconAutoUpdater::create(updater, settings, recognition, ticker, clock, log);
    }

    // Answers both requests of a run. A later call for the same address takes the place of the
    // earlier answer, which lets a test switch between success and failure.
    void serve(const LexiconPair& pair) {
        http.answer(updater->lexiconURL(), HttpResponse{200, pair.lexicon});
        http.answer(updater->signatureURL(), HttpResponse{200, pair.signature});
    }
    // Failing the lexicon request is enough to fail the run, so the signature answer stays as it
    // was.
    void serveNotFound() { http.answer(updater->lexiconURL(), HttpResponse{404, ""}); }

    // Moves time on, running whatever the worker is given on the way.
    void advance(platform::Duration by) {
        // Small steps let a run that starts at a tick finish within that second, so its stamps are
        // not dated to the end of a long jump. Time moves in whole steps: asking for 1.5 s moves 2
        // s.
        const platform::Duration step = 1s;
        for (platform::Duration done{0}; done < by; done += step) {
            main.advance(step);
            // Work on one queue may post to the other, so both are run until neither had anything
            // left. The sum makes sure both are run in each round.
            while (worker.runAll() + main.runPending() > 0) {
            }
        }
    }
    // Completes what has been started without moving time, so the stamps can be compared with
    // clock.now() for equality.
    void finishRunning() {
        while (worker.runAll() + main.runPending() > 0) {
        }
    }
    // Counts requests for the lexicon alone, so a run counts once although it also fetches a
    // signature. A run counts as soon as its request is sent.
    std::size_t downloads() const {
        std::size_t n = 0;
        for (const auto& request : http.requests()) {
            n += request.url == updater->lexiconURL();
        }
        return n;
    }
    std::vector<std::string> logLines() const {
        std::istringstream in(readAll(folder.path() / "log/log.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // The time stamp has only a single space inside, so the first double space ends it and
            // the level starts the rest.
            lines.push_back(line.substr(line.find("  ") + 2)); // without the time stamp
        }
        return lines;
    }

    platform::fake::TemporaryDirectory folder;
    const fs::path dataDir = folder.path() / "data/Nerevo";
    const nerevo::testing::TestKeyPair key = nerevo::testing::makeKeyPair();
    platform::fake::ManualClock clock;
    platform::fake::ManualMainQueue main{&clock};
    platform::CoarseTicker ticker{main};
    platform::fake::ManualSerialQueue worker;
    platform::fake::FakeHttpClient http{main};
    platform::fake::MemoryPreferences preferences;
    // A log of its own in the temporary folder, so logLines() sees only what this test wrote.
    LogFile log{folder.path() / "log/log.txt"};
    AppSettingsStore settings{preferences, log};
    RecognitionService recognition{installedOnly(dataDir, key, log)};
    // Declared last and therefore released first, while the queues, settings and log they were
    // given still exist.
    std::shared_ptr<LexiconUpdater> updater;
    std::shared_ptr<LexiconAutoUpdater> scheduler;
};

} // namespace

TEST_F(LexiconAutoUpdaterTest, TheFirstAutomaticRunIsAtTheSecondTickAndStampsTheSettings) {
    serve(signedPair(key, "2026.7.1"));
    EXPECT_EQ(scheduler->statusLine(), "还没检查过");
    scheduler->setEnabled(true);
    scheduler->setEnabled(true); // a timer already running is kept, not doubled
    EXPECT_EQ(main.activeTimers(), 1u);
    advance(30s);
    EXPECT_EQ(downloads(), 0u);
    // Moves only the main queue. The worker stays idle, so the run remains unfinished and its
    // running state can be observed.
    main.advance(30s);
    EXPECT_EQ(downloads(), 1u);
    EXPECT_TRUE(scheduler->isRunning());
    EXPECT_EQ(scheduler->statusLine(), "正在更新股票词库…");
    finishRunning();
    EXPECT_FALSE(scheduler->isRunning());

    const AppSettingsStore::Snapshot stamped = settings.snapshot();
    // Success stamps both the check and the update with the same moment.
    EXPECT_EQ(stamped->autoUpdateLastCheckAt, secondsOf(clock.now()));
    EXPECT_EQ(stamped->lexiconUpdatedAt, secondsOf(clock.now()));
    EXPECT_EQ(stamped->lexiconLastFailureAt, 0);
    EXPECT_EQ(recognition.version(), "2026.7.1") << "reloaded at once";
    EXPECT_EQ(scheduler->statusLine(), "1 条 · 2026.7.1");
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"I  nv.update.lexicon.start",
                                        "I  nv.update.lexicon.ok  entries=1  version=2026.7.1"}));

    // Done for the day: the ticks of the next hours leave it alone.
    advance(3h);
    EXPECT_EQ(downloads(), 1u);
    // With the 3 h before, this is exactly 24 h after the stamp, and the run is due at that point.
    // The ticks on the way start nothing.
    main.advance(21h);
    EXPECT_EQ(downloads(), 2u);
}

TEST_F(LexiconAutoUpdaterTest, SwitchedOffTheTickIsIdleButAManualRunStillStamps) {
    serve(signedPair(key, "2026.7.1"));
    // The setting is looked at when a tick comes. The timer itself still runs, which is why it has
    // to be switched off separately below.
    settings.update([](AppSettings& s) { s.autoUpdateAssets = false; });
    scheduler->setEnabled(true);
    advance(5min);
    EXPECT_EQ(downloads(), 0u);
    scheduler->setEnabled(false);
    EXPECT_FALSE(scheduler->isEnabled());
    main.advance(ticker.period()); // with nothing more to tick, the shared ticker rests
    EXPECT_EQ(main.activeTimers(), 0u);

    std::optional<LexiconUpdateResult> result;
    // Started with both the scheduler and the setting off, since these hold back automatic runs
    // only.
    EXPECT_TRUE(scheduler->updateNow([&](LexiconUpdateResult r) {
        // The completion comes after the stamps and the reload.
        EXPECT_GT(settings.snapshot()->lexiconUpdatedAt, 0);
        EXPECT_EQ(recognition.version(), "2026.7.1");
        result = std::move(r);
    }));
    // One at a time: a second run is refused and its completion never called.
    bool secondCalled = false;
    EXPECT_FALSE(scheduler->updateNow([&](LexiconUpdateResult) { secondCalled = true; }));
    finishRunning();
    ASSERT_TRUE(result);
    // On success the result holds the path of the installed lexicon.
    EXPECT_EQ(std::get<fs::path>(*result), RecognitionService::installedLexiconIn(dataDir));
    EXPECT_FALSE(secondCalled);
    EXPECT_EQ(settings.snapshot()->autoUpdateLastCheckAt, secondsOf(clock.now()));
    EXPECT_EQ(downloads(), 1u);
}

TEST_F(LexiconAutoUpdaterTest, ALastSuccessInTheFutureIsDueAfterTheFirstMinute) {
    serve(signedPair(key, "2026.7.1"));
    // Judged by elapsed time alone, a stamp one hour ahead would delay the next run to 25 h from
    // now. It has to count as due instead, though still not before the usual first minute.
    settings.update(
        [&](AppSettings& s) { s.autoUpdateLastCheckAt = secondsOf(clock.now()) + 3600; });
    scheduler->setEnabled(true);
    advance(30s);
    EXPECT_EQ(downloads(), 0u);
    advance(30s);
    EXPECT_EQ(downloads(), 1u);

    // Set back under a running scheduler, the clock puts the last success in the future; the
    // run time is not affected, so the next tick runs.
    clock.setNow(clock.now() - 48h);
    // Just one run happens in this minute: it stamps the set-back time, and a further tick finds
    // that success recent.
    advance(1min);
    EXPECT_EQ(downloads(), 2u) << "the last success now lies in the future";
}

TEST_F(LexiconAutoUpdaterTest, AFailureHoldsBackAutomaticRunsForAnHour) {
    serveNotFound();
    scheduler->setEnabled(true);
    advance(1min);
    ASSERT_EQ(downloads(), 1u);
    const AppSettingsStore::Snapshot failed = settings.snapshot();
    // A failure gets its own stamp and text. The check stamp stays 0 because it records successes
    // only.
    EXPECT_EQ(failed->lexiconLastFailureAt, secondsOf(clock.now()));
    EXPECT_EQ(failed->lexiconFailureText, "股票词库更新源返回 HTTP 404，稍后再试。");
    EXPECT_EQ(failed->autoUpdateLastCheckAt, 0);
    EXPECT_EQ(logLines().back(), "I  nv.update.lexicon.fail  code=update_lexicon_failed  "
                                 "msg=\"股票词库更新源返回 HTTP 404，稍后再试。\"");

    advance(10min);
    EXPECT_EQ(downloads(), 1u) << "no retry ten minutes later";
    // A manual run is not held back.
    EXPECT_TRUE(scheduler->updateNow());
    finishRunning();
    EXPECT_EQ(downloads(), 2u);
    // The manual failure starts the hour anew. The first failure came at 1 min and the manual one
    // at 11 min, so the retry is due at 71 min, not at 61.
    advance(59min + 30s);
    EXPECT_EQ(downloads(), 2u);
    advance(30s);
    EXPECT_EQ(downloads(), 3u) << "the first tick an hour after the last failure retries";
}

TEST_F(LexiconAutoUpdaterTest, TheStatusLineFollowsSuccessFailureAndSuccess) {
    serve(signedPair(key, "2026.7.1"));
    scheduler->updateNow();
    finishRunning();
    EXPECT_EQ(scheduler->statusLine(), "1 条 · 2026.7.1");

    // Moves the clock so that the failure is dated after the success. The status line goes by the
    // newer of the two.
    clock.advance(1min);
    serveNotFound();
    scheduler->updateNow();
    finishRunning();
    EXPECT_EQ(scheduler->statusLine(), "更新失败：股票词库更新源返回 HTTP 404，稍后再试。");
    // Without a stored text the line is the bare heading, with no colon left hanging.
    settings.update([](AppSettings& s) { s.lexiconFailureText.clear(); });
    EXPECT_EQ(scheduler->statusLine(), "更新失败");

    clock.advance(1min);
    serve(signedPair(key, "2026.7.2"));
    scheduler->updateNow();
    finishRunning();
    EXPECT_EQ(scheduler->statusLine(), "1 条 · 2026.7.2");
    EXPECT_EQ(settings.snapshot()->lexiconFailureText, "");
    // Holds whether success keeps the old failure stamp or resets it; what matters is that the
    // success is newer.
    EXPECT_LT(settings.snapshot()->lexiconLastFailureAt, settings.snapshot()->lexiconUpdatedAt);
}

TEST_F(LexiconAutoUpdaterTest, WithoutAStampTheInstalledFileDatesTheStatusLine) {
    EXPECT_EQ(scheduler->statusLine(), "还没检查过");
    // A failure with no success stamp and no installed file to set against it, so the failure is
    // shown.
    settings.update([&](AppSettings& s) {
        s.lexiconLastFailureAt = secondsOf(clock.now());
        s.lexiconFailureText = "连不上股票词库更新源：请求超时。稍后再试。";
    });
    EXPECT_EQ(scheduler->statusLine(), "更新失败：连不上股票词库更新源：请求超时。稍后再试。");

    // A pair installed by an earlier run, whose stamp was never written: the file is newer
    // than the failure.
    settings.update([](AppSettings& s) { s.lexiconLastFailureAt = 1; });
    const LexiconPair pair = signedPair(key, "2026.7.3");
    // Installs directly, past the scheduler, so the settings get no success stamp.
    ASSERT_TRUE(std::holds_alternative<fs::path>(
        LexiconUpdater::install(dataDir, pair.lexicon, pair.signature)));
    // Nothing has been loaded yet, so the status line cannot rely on an earlier load for its count
    // and version.
    EXPECT_FALSE(recognition.didLoad());
    EXPECT_EQ(scheduler->statusLine(), "1 条 · 2026.7.3");
}

TEST_F(LexiconAutoUpdaterTest, AChangeByAnotherHolderDuringADownloadSurvivesItsStamps) {
    serve(signedPair(key, "2026.7.1"));
    scheduler->updateNow();
    main.runPending(); // both answers are in; verification waits on the worker
    // Changed while the run is under way. If the stamps were written with a copy of the settings
    // taken at the start, both changes would be undone.
    settings.update([](AppSettings& s) {
        s.historyLimit = 77;
        s.autoUpdateAssets = false;
    });
    finishRunning();
    const AppSettingsStore::Snapshot after = settings.snapshot();
    EXPECT_EQ(after->historyLimit, 77);
    EXPECT_FALSE(after->autoUpdateAssets);
    EXPECT_GT(after->lexiconUpdatedAt, 0);
}

TEST_F(LexiconAutoUpdaterTest, WithoutASourceTheTickNeverDownloadsAndAManualRunFails) {
    // Neither host nor keys are set, which leaves the updater without a source. The scheduler of
    // the fixture is not enabled, so any request would come from this one.
    LexiconUpdater::Environment environment;
    environment.dataDir = dataDir;
    const auto sourceless =
        LexiconAutoUpdater::create(LexiconUpdater::create(environment, http, main, worker),
                                   settings, recognition, ticker, clock, log);
    sourceless->setEnabled(true);
    advance(10min);
    EXPECT_TRUE(http.requests().empty());
    std::optional<LexiconUpdateResult> result;
    // The run is accepted all the same; the lack of a source is reported through the completion
    // and the status line.
    EXPECT_TRUE(sourceless->updateNow([&](LexiconUpdateResult r) { result = std::move(r); }));
    finishRunning();
    ASSERT_TRUE(result);
    EXPECT_EQ(sourceless->statusLine(),
              "更新失败：连不上股票词库更新源：这个版本没有内置更新源。稍后再试。");
}

TEST_F(LexiconAutoUpdaterTest, AGoneSchedulerLeavesNoTimerAndIgnoresItsAnswers) {
    serve(signedPair(key, "2026.7.1"));
    scheduler->setEnabled(true);
    bool completed = false;
    scheduler->updateNow([&](LexiconUpdateResult) { completed = true; });
    // Dropped with a run under way. The updater is still held by the fixture, so the answers do
    // arrive, but they must find no scheduler to stamp settings or call the completion.
    scheduler.reset();
    // The shared ticker stops its timer only at its next tick, once it has nobody left to call.
    main.advance(ticker.period());
    EXPECT_EQ(main.activeTimers(), 0u);
    finishRunning();
    EXPECT_FALSE(completed);
    EXPECT_EQ(settings.snapshot()->lexiconUpdatedAt, 0);
}
