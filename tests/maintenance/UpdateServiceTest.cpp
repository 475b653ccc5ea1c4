/*
 * Plays scripted updater callbacks, settings changes and dialog answers against one UpdateService
 * and checks what it shows, stores, logs and asks of the updater. A script fills the stored
 * settings and records first, then starts the service, then speaks for the updater through the
 * harness's raw pointer, which is null until the service has made its updater. Timers run when the
 * manual main queue is advanced, which lets the scripts test the 3 s, 15 s and 30 s limits
 * exactly. Results are read back from the preferences, the log file and the fake updater's record
 * of writes.
 */
#include "maintenance/UpdateService.h"

#include "platform/fake/FakeAppUpdater.h"
#include "platform/fake/FakePlatform.h"
#include "support/Files.h"

#include <sstream>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::test;
using namespace std::chrono_literals;
using platform::AppUpdateItem;
using platform::AppUpdaterError;
using platform::fake::FakeAppUpdater;
using Write = FakeAppUpdater::Write;
using Setting = FakeAppUpdater::Setting;

namespace {

// Higher than the running program in both version and build. The build decides whether a feed
// entry counts as newer, so 11 against the harness's 10 makes this a real update.
const AppUpdateItem v11{"1.1", "11"};

// One service over the fake updater, with everything it touches in memory or in a temporary
// folder. The running program is 1.0 (build 10).
class Harness {
public:
    // With false the configuration stays unset. Neither startUp() nor checkNow() then makes an
    // updater, so `updater` remains null and must not be used.
    explicit Harness(bool configured = true) {
        if (configured) {
            environment.configuration =
                UpdateConfiguration{"https://updates.nerevo.test/feed.json",
                                    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="};
        }
        environment.currentVersion = "1.0";
        environment.currentBuild = "10";
        // A fixed zone keeps the expected status texts independent of the machine: 1767225600 is
        // midnight UTC and is shown as 08:00.
        environment.timeZone = "Asia/Shanghai";
    }

    // Creates the service on first use and returns the same one afterwards. A test can therefore
    // still change the environment, the stored defaults and the initial switches, as long as it
    // does so before the first call that reaches this method.
    UpdateService& service() {
        if (!service_) {
            // The service receives references to the harness's members and lambdas that capture
            // `this`, so the harness has to outlive it.
            service_ = UpdateService::create(
                environment,
                [this](const UpdateConfiguration&, std::weak_ptr<platform::AppUpdaterDelegate> d) {
                    ++updatersMade;
                    auto made = std::make_unique<FakeAppUpdater>(std::move(d));
                    // The switches are set before the service gets the updater, as if left from an
                    // earlier run. They do not show up in writes(), which is why a script can
                    // compare the complete list of the service's own writes.
                    made->presetSwitches(initialChecks, initialDownloads);
                    // Taken before ownership passes to the service. The pointer is good for as
                    // long as the service keeps its updater.
                    updater = made.get();
                    return made;
                },
                defaults, settings, alerts, idle, main, clock, log);
            service_->setOnCheckFinished([this] { ++refreshes; });
        }
        return *service_;
    }

    // Settings stored before the service starts (the migration is taken as done).
    void storeSettings(bool check, bool install) {
        // Without this flag, start-up would copy the updater's own switches (both false by default
        // here) over the settings stored below.
        defaults.setFlag(UpdateService::migratedKey, true);
        settings.update([&](AppSettings& s) {
            s.autoCheckAppUpdate = check;
            s.autoInstallAppUpdate = install;
        });
    }
    void start() { service().startUp(); }
    // The service goes, and the updater it owns with it.
    void destroy() {
        // Clearing the pointer along with the service keeps a later use from reaching a destroyed
        // updater.
        service_.reset();
        updater = nullptr;
    }
    // Hands over the snapshot current at the moment of the call, so the store has to be changed
    // first.
    void apply() { service().applySettings(*settings.snapshot()); }
    void setAutoInstall(bool on) {
        settings.update([&](AppSettings& s) { s.autoInstallAppUpdate = on; });
        apply();
    }
    // `version` and `build` are those of the program that made the check, not of what it found.
    // Omitting the found values leaves those keys as they are; it does not remove them.
    void storeRecord(const std::string& result, const std::string& version,
                     const std::string& build, std::optional<std::string> foundVersion = {},
                     std::optional<std::string> foundBuild = {}) {
        defaults.setNumber(UpdateService::lastCheckedAtKey, 1767225600); // 2026-01-01 08:00 CST
        defaults.setString(UpdateService::lastResultKey, result);
        defaults.setString(UpdateService::lastCheckedVersionKey, version);
        defaults.setString(UpdateService::lastCheckedBuildKey, build);
        if (foundVersion) {
            defaults.setString(UpdateService::foundVersionKey, *foundVersion);
        }
        if (foundBuild) {
            defaults.setString(UpdateService::foundBuildKey, *foundBuild);
        }
    }
    // An update that the updater downloaded in the background and offered for installation.
    bool downloadInBackground(const AppUpdateItem& item = v11) {
        // The calls follow one background cycle in order. The answer to the offer is kept until
        // after finished(), so a script that looks at the service next sees an update that has
        // outlived its cycle.
        updater->found(item);
        updater->willDownload(item);
        updater->downloaded(item);
        // True means that the service has taken over the moment of installation, for idleness or
        // at once; false leaves it to the quit.
        const bool answer = updater->installOnQuitOffered(item);
        updater->finished();
        return answer;
    }
    // The events written to the log, without their time stamps.
    std::vector<std::string> logLines() const {
        std::istringstream in(readAll(folder.path() / "log.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // The stamp holds single spaces, so the first double space ends it. "2026-01-01
            // 08:00:00.000  I  nv.x" becomes "I  nv.x": the level letter stays, and tests can
            // match on "W  nv.update.result".
            lines.push_back(line.substr(line.find("  ") + 2));
        }
        return lines;
    }
    // Counts lines, not occurrences, since the comparison adds 0 or 1 for each line. A short part
    // matches a whole family of events: "nv.update.install" covers install.ok as well as
    // install.fail.
    std::size_t logged(const std::string& part) const {
        std::size_t n = 0;
        for (const auto& line : logLines()) {
            n += line.find(part) != std::string::npos;
        }
        return n;
    }
    int records() const { return static_cast<int>(logged("nv.update.check.done")); }
    std::optional<std::string> stored(const char* key) const { return defaults.string(key); }
    // Keeps the order of the writes, so back() is the last value the service gave the download
    // switch.
    std::vector<Write> downloadWrites() const {
        std::vector<Write> writes;
        for (const Write& w : updater->writes()) {
            if (w.setting == Setting::automaticDownloads) {
                writes.push_back(w);
            }
        }
        return writes;
    }

    // Members are initialised in this order, and later ones use earlier ones: the log needs the
    // folder, the queue needs the clock, the settings need the defaults and the log. Moving one
    // above what it uses would hand out an object not yet constructed.
    platform::fake::TemporaryDirectory folder;
    UpdateService::Environment environment;
    platform::fake::ManualClock clock;
    platform::fake::ManualMainQueue main{&clock};
    platform::fake::MemoryPreferences defaults;
    LogFile log{folder.path() / "log.txt"};
    AppSettingsStore settings{defaults, log};
    platform::fake::FakeAlerts alerts;
    platform::fake::FakeIdleTime idle{main};
    FakeAppUpdater* updater = nullptr;
    // Read when the updater is made, so a change after the first service() call that leads to it
    // has no effect.
    bool initialChecks = false;
    bool initialDownloads = false;
    int updatersMade = 0;
    int refreshes = 0;

private:
    // Declared last and so destroyed first, while the clock, queue, log and fakes it refers to
    // still exist.
    std::shared_ptr<UpdateService> service_;
};

struct Sequence {
    const char* name;
    // An ASSERT that fails inside a script returns from that script alone; the loop in the test
    // goes on with the next one.
    std::function<void(Harness&)> run;
};

// The service's behaviour over scripted updater sequences, each on a fresh harness.
const Sequence sequences[] = {
    {"automatic installation switched off while an update waits for idleness",
     [](Harness& h) {
         h.storeSettings(true, true);
         h.start();
         EXPECT_TRUE(h.downloadInBackground());
         EXPECT_EQ(h.service().installProgressText(), "新版本 1.1 已下载，空闲时安装");
         EXPECT_EQ(h.main.activeTimers(), 1u); // the idle timer
         h.setAutoInstall(false);
         EXPECT_EQ(h.service().installPhase(), AppUpdateInstallPhase::idle);
         EXPECT_EQ(h.main.activeTimers(), 0u);
         // Idle time far beyond what an installation needs, so an update that was still waiting
         // would be installed now. Zero queries show that the timer is gone, not just that its
         // result is ignored.
         h.idle.set(10000);
         h.main.advance(60s);
         EXPECT_EQ(h.updater->installCount(), 0);
         EXPECT_EQ(h.idle.queries(), 0);
     }},
    {"a manual check while an update waits asks at once; 稍后 keeps it waiting",
     [](Harness& h) {
         h.storeSettings(true, true);
         h.start();
         h.downloadInBackground();
         h.main.advance(15s); // one idle tick, not idle yet
         EXPECT_EQ(h.idle.queries(), 1);
         // The number is the index of the button: 0 is 现在安装, 1 is 稍后. It has to be queued before
         // the call, because the question is asked and answered inside checkNow().
         h.alerts.answerNext(1);
         h.service().checkNow();
         // Fatal on failure, because the next check reads element 0.
         ASSERT_EQ(h.alerts.shown().size(), 1u);
         EXPECT_EQ(h.alerts.shown()[0],
                   (platform::Alert{
                       "新版本已下载", "1.1 已准备好。现在重启并安装吗？", {"现在安装", "稍后"}}));
         EXPECT_EQ(h.updater->checkCount(), 0); // nothing new is fetched
         EXPECT_EQ(h.service().installProgressText(), "新版本 1.1 已下载，空闲时安装");
         EXPECT_EQ(
             h.logged(
                 "nv.update.check.manual  pending=1.1  msg=\"已有下载好的版本，改为立即询问\""),
             1u);
         EXPECT_EQ(h.logged("nv.update.install.later"), 1u);
         // The text stays true: the idle timer runs again and installs it.
         h.idle.set(300);
         // The timer looks every 15 s and installs from 300 s of idleness on, so exactly 300 is
         // enough.
         h.main.advance(15s);
         EXPECT_EQ(h.updater->installCount(), 1);
         EXPECT_EQ(h.service().installPhase(), AppUpdateInstallPhase::installing);
         EXPECT_EQ(h.logged("nv.update.install.idle  idle_s=300"), 1u);
         // The download switch was put back as the check found it.
         EXPECT_TRUE(h.updater->automaticallyDownloadsUpdates());
         EXPECT_EQ(h.downloadWrites().back(), (Write{Setting::automaticDownloads, 1}));
     }},
    {"a manual check while an update waits: 现在安装 installs at once",
     [](Harness& h) {
         h.storeSettings(true, true);
         h.start();
         h.downloadInBackground();
         h.alerts.answerNext(0);
         h.service().checkNow();
         EXPECT_EQ(h.updater->installCount(), 1);
         EXPECT_EQ(h.service().installProgressText(), "正在安装 1.1…");
         // Both keys are written when the installation begins. The next launch compares them with
         // the program then running to tell whether the installation took effect.
         EXPECT_EQ(h.stored(UpdateService::pendingVersionKey), "1.1");
         EXPECT_EQ(h.stored(UpdateService::pendingBuildKey), "11");
         h.idle.set(10000);
         h.main.advance(60s);
         EXPECT_EQ(h.updater->installCount(), 1); // the action was used once
     }},
    {"a manual check merged into a running background check restores the download switch",
     [](Harness& h) {
         h.storeSettings(false, false);
         h.start();
         // The updater is already busy with its own check, so checkNow() joins that session: no
         // second check is started, yet the download switch goes on for the rest of the cycle.
         h.updater->setSessionInProgress(true);
         h.service().checkNow();
         EXPECT_EQ(h.logged("nv.update.check.merge  msg=\"已有后台会话，合并\""), 1u);
         EXPECT_EQ(h.updater->checkCount(), 0);
         EXPECT_TRUE(h.updater->automaticallyDownloadsUpdates());
         h.updater->notFound();
         // "No update found" reaches the service as an error after notFound(). It has to count as
         // an ordinary end: the one record says 已是最新, not that the check failed.
         h.updater->finished(
             AppUpdaterError{AppUpdaterError::domain, AppUpdaterError::noUpdateFound, "x"});
         EXPECT_FALSE(h.updater->automaticallyDownloadsUpdates());
         EXPECT_EQ(h.records(), 1);
         EXPECT_EQ(h.stored(UpdateService::lastResultKey), "已是最新");
     }},
    {"found and cycle-finished in one cycle make one record",
     [](Harness& h) {
         h.storeSettings(true, false);
         h.start();
         h.service().checkNow();
         // Both this callback and the end of the cycle could write a result. The record count
         // below proves that the pair gives one.
         h.updater->found(v11);
         h.updater->finished();
         EXPECT_EQ(h.records(), 1);
         EXPECT_EQ(h.stored(UpdateService::lastResultKey), "发现新版本 1.1");
         EXPECT_EQ(h.stored(UpdateService::foundVersionKey), "1.1");
         EXPECT_EQ(h.stored(UpdateService::foundBuildKey), "11");
         EXPECT_EQ(h.stored(UpdateService::lastCheckedVersionKey), "1.0");
         EXPECT_EQ(h.stored(UpdateService::lastCheckedBuildKey), "10");
         // The clock has not been advanced, so the stamp is its starting value, 2026-01-01 00:00
         // UTC.
         EXPECT_EQ(h.defaults.number(UpdateService::lastCheckedAtKey), 1767225600.0);
         // The found progress ends with the cycle; the record says what was found.
         EXPECT_EQ(h.service().installPhase(), AppUpdateInstallPhase::idle);
         EXPECT_EQ(h.service().statusLine(), "上次检查：2026-01-01 08:00 · 发现新版本 1.1");
         // The watchdog was stopped by the record.
         h.main.advance(31s);
         // 31 s is past the watchdog's 30 s; a timer left running would have added a timeout
         // record by now.
         EXPECT_EQ(h.records(), 1);
     }},
    {"settings applied during a manual check leave it downloading; their switch comes after",
     [](Harness& h) {
         h.storeSettings(false, false);
         h.start();
         h.service().checkNow();
         // The lexicon update the check starts writes its result into the settings.
         h.apply();
         // The stored settings still say off for both switches. Applying them in the middle of the
         // check must not stop the download that the user's check may need.
         EXPECT_TRUE(h.updater->automaticallyDownloadsUpdates());
         h.settings.update([](AppSettings& s) { s.autoCheckAppUpdate = true; });
         h.apply();
         EXPECT_TRUE(h.updater->automaticallyDownloadsUpdates());
         h.updater->notFound();
         h.updater->finished();
         // The switch was off when the check began, so putting back a remembered value would give
         // false. True shows that the end of the cycle takes the settings as they are now. It also
         // shows that automatic checking alone, without automatic installation, turns downloads
         // on.
         EXPECT_TRUE(h.updater->automaticallyDownloadsUpdates()); // the settings' value now
         h.settings.update([](AppSettings& s) { s.autoCheckAppUpdate = false; });
         h.apply();
         EXPECT_FALSE(h.updater->automaticallyDownloadsUpdates());
     }},
    {"both settings off: no automatic work, but a manual check downloads for that cycle only",
     [](Harness& h) {
         h.storeSettings(false, false);
         h.start();
         // The whole list is compared, so an extra write, a missing one or another order fails.
         EXPECT_EQ(h.updater->writes(), (std::vector<Write>{{Setting::checkInterval, 86400},
                                                            {Setting::automaticChecks, 0},
                                                            {Setting::automaticDownloads, 0}}));
         h.service().checkNow();
         EXPECT_EQ(h.updater->checkCount(), 1);
         EXPECT_TRUE(h.updater->automaticallyDownloadsUpdates());
         EXPECT_EQ(h.service().statusLine(), "正在检查…");
         h.updater->found(v11);
         h.updater->willDownload(v11);
         EXPECT_EQ(h.service().statusLine(), "正在下载 1.1…");
         h.updater->downloadFailed(v11, AppUpdaterError{AppUpdaterError::domain, 3, "断了"});
         // One broken download arrives twice, as its own callback and as the error that ends the
         // cycle. Each leaves a warning under its own code, while the stored result keeps 发现新版本
         // 1.1, because the check itself had succeeded.
         h.updater->finished(AppUpdaterError{AppUpdaterError::domain, 3, "断了"});
         EXPECT_FALSE(h.updater->automaticallyDownloadsUpdates());
         EXPECT_EQ(h.service().statusLine(), "更新没完成，可重试");
         // Tones in these tests: 0 goes with failures and timeouts, 1 with a good result, 2 with
         // neutral states such as a stale record or a development build.
         EXPECT_EQ(h.service().statusTone(), 0);
         EXPECT_EQ(h.logged("W  nv.update.result  code=update_download_failed  ok=0  "
                            "version=1.1  domain=nerevo.updater  error_code=3  msg=\"断了\""),
                   1u);
         EXPECT_EQ(h.logged("W  nv.update.result  code=update_install_failed  ok=0"), 1u);
         EXPECT_EQ(h.stored(UpdateService::lastResultKey), "发现新版本 1.1");
         // The next cycle is a background one: the switch stays off.
         h.updater->notFound();
         h.updater->finished();
         EXPECT_FALSE(h.updater->automaticallyDownloadsUpdates());
     }},
    {"the first launch after an update whose pending keys match shows it installed",
     [](Harness& h) {
         h.storeSettings(true, true);
         // The record as 0.9 (build 9) would leave it after finding 1.0. The running program is
         // 1.0 (build 10), and the pending keys below name the same pair, so start-up reports an
         // installation and not a stale record.
         h.storeRecord("发现新版本 1.0", "0.9", "9", "1.0", "10");
         h.defaults.setString(UpdateService::pendingVersionKey, "1.0");
         h.defaults.setString(UpdateService::pendingBuildKey, "10");
         h.start();
         EXPECT_EQ(h.service().statusLine(), "已安装 1.0（构建 10）");
         EXPECT_EQ(h.service().checkStatusLine(), "已安装 1.0（构建 10）· 已是最新");
         EXPECT_EQ(h.service().statusTone(), 1);
         // The keys go once they have been reported; if they stayed, the next start would find the
         // same match again.
         EXPECT_FALSE(h.defaults.contains(UpdateService::pendingVersionKey));
         EXPECT_FALSE(h.defaults.contains(UpdateService::pendingBuildKey));
         EXPECT_EQ(h.logged("I  nv.update.result  code=update_installed  ok=1  version=1.0  "
                            "build=10  msg=\"已安装新版本 1.0（构建 10）\""),
                   1u);
         EXPECT_EQ(h.logged("nv.update.install.ok  version=1.0  build=10"), 1u);
         // No check has run. Start-up itself calls the callback, so that a view can show the new
         // state.
         EXPECT_EQ(h.refreshes, 1);
         // An upgraded record is not stale: no re-check.
         h.main.advance(10s);
         EXPECT_EQ(h.updater->checkCount(), 0);
     }},
    {"pending keys of another build are dropped; a version key alone is left",
     [](Harness& h) {
         h.storeSettings(false, false);
         // Names 1.1 (build 11) while 1.0 (build 10) still runs, which means that the installation
         // did not happen.
         h.defaults.setString(UpdateService::pendingVersionKey, "1.1");
         h.defaults.setString(UpdateService::pendingBuildKey, "11");
         h.start();
         EXPECT_EQ(h.logged("nv.update.install.fail  code=update_pending_mismatch  version=1.1  "
                            "build=11  msg=\"与当前 1.0（构建 10）不符，丢弃\""),
                   1u);
         EXPECT_FALSE(h.defaults.contains(UpdateService::pendingBuildKey));
         EXPECT_EQ(h.service().installPhase(), AppUpdateInstallPhase::idle);

         // A second harness has its own defaults and log, so nothing from the first half can count
         // here.
         Harness again;
         again.storeSettings(false, false);
         // The version equals the running one, but without a build there is no pair to judge. The
         // key is neither reported nor removed.
         again.defaults.setString(UpdateService::pendingVersionKey, "1.0");
         again.start();
         EXPECT_EQ(again.stored(UpdateService::pendingVersionKey), "1.0");
         EXPECT_EQ(again.logged("nv.update.install"), 0u);
     }},
    {"a stale record makes one check 3 s after start-up",
     [](Harness& h) {
         h.storeSettings(true, false);
         // Made by 0.9 (build 9) while 1.0 (build 10) runs. Its "up to date" was said about
         // another program and cannot be shown as current.
         h.storeRecord("已是最新", "0.9", "9");
         h.start();
         EXPECT_EQ(h.service().statusLine(), "版本已变化，待重新检查");
         EXPECT_EQ(h.service().statusTone(), 2);
         EXPECT_EQ(h.logged("nv.update.state.stale  code=update_record_stale  "
                            "checked_version=0.9  checked_build=9  version=1.0  build=10"),
                   1u);
         // 2900 ms and then 100 ms make exactly 3000 ms: the check is still absent just before the
         // limit and present on it.
         h.main.advance(2900ms);
         EXPECT_EQ(h.updater->checkCount(), 0);
         h.main.advance(100ms);
         EXPECT_EQ(h.updater->checkCount(), 1);
         EXPECT_EQ(h.logged("nv.update.check.auto  code=update_version_changed"), 1u);
         h.main.advance(60s);
         // The re-check is made once; another minute brings no second one.
         EXPECT_EQ(h.updater->checkCount(), 1);
     }},
    {"a stale record with automatic checks off waits for the user",
     [](Harness& h) {
         h.storeSettings(false, false);
         // Checked by the very version and build that run, so only the found build makes this
         // stale: 10 is not above 10.
         h.storeRecord("发现新版本 1.0", "1.0", "10", "1.0", "10"); // announces what runs
         h.start();
         EXPECT_EQ(h.logged("nv.update.state.stale"), 1u);
         h.main.advance(10s);
         EXPECT_EQ(h.updater->checkCount(), 0);
     }},
    {"the watchdog answers at 30 s, not at 29.9 s",
     [](Harness& h) {
         h.storeSettings(true, false);
         h.start();
         h.service().checkNow();
         // Together with the 100 ms below this reaches 30 s exactly, with nothing recorded until
         // then.
         h.main.advance(29900ms);
         EXPECT_EQ(h.records(), 0);
         EXPECT_EQ(h.service().statusLine(), "正在检查…");
         h.main.advance(100ms);
         EXPECT_EQ(h.records(), 1);
         EXPECT_EQ(h.stored(UpdateService::lastResultKey), "检查超时，可重试");
         EXPECT_EQ(h.service().statusTone(), 0);
         // A late end of the cycle records nothing more.
         h.updater->notFound();
         h.updater->finished();
         EXPECT_EQ(h.records(), 1);
     }},
    {"a manual check's download: 稍后 without automatic installation installs on quit",
     [](Harness& h) {
         h.storeSettings(true, false);
         h.start();
         h.service().checkNow();
         h.updater->found(v11);
         h.updater->willDownload(v11);
         h.updater->downloaded(v11);
         // Queued before the offer, since the question is asked inside installOnQuitOffered().
         h.alerts.answerNext(1);
         // With automatic installation off, 稍后 leaves the update to the quit, and the service
         // declines to take it over.
         EXPECT_FALSE(h.updater->installOnQuitOffered(v11));
         EXPECT_EQ(h.service().installProgressText(), "新版本 1.1 已下载，退出时安装");
         EXPECT_EQ(h.logged("nv.update.download.ok  version=1.1  trigger=manual"), 1u);
         EXPECT_EQ(h.logged("nv.update.stage  code=readyToInstall  version=1.1  build=11  ok=1  "
                            "msg=\"新版本 1.1 已下载，退出时安装\""),
                   1u);
         // The pending version is stored already when the update is put off, because the quit that
         // installs it may leave no later chance.
         EXPECT_EQ(h.stored(UpdateService::pendingVersionKey), "1.1");
         h.updater->finished();
         EXPECT_EQ(h.service().installProgressText(), "新版本 1.1 已下载，退出时安装");
         EXPECT_EQ(h.main.activeTimers(), 0u);
         // Stands for the program quitting; the service passes the call on to its updater.
         h.service().installOnQuit();
         EXPECT_EQ(h.updater->installOnQuitCount(), 1);
     }},
    {"a manual check's download: 稍后 with automatic installation waits for idleness",
     [](Harness& h) {
         h.storeSettings(true, true);
         h.start();
         h.service().checkNow();
         h.updater->found(v11);
         // No willDownload() comes first here: the downloaded callback is enough to make the
         // update ready.
         h.updater->downloaded(v11);
         h.alerts.answerNext(1);
         EXPECT_TRUE(h.updater->installOnQuitOffered(v11));
         h.updater->finished();
         EXPECT_EQ(h.service().installProgressText(), "新版本 1.1 已下载，空闲时安装");
         // Just under the threshold of 300 s, so this tick asks for the idle time and installs
         // nothing.
         h.idle.set(299.9);
         h.main.advance(15s);
         EXPECT_EQ(h.updater->installCount(), 0);
         // Above the threshold. The log shows 301, because the fraction is cut off; rounding would
         // give 302.
         h.idle.set(301.7);
         h.main.advance(15s);
         EXPECT_EQ(h.updater->installCount(), 1);
         EXPECT_EQ(h.logged("nv.update.install.idle  idle_s=301"), 1u);
         EXPECT_EQ(h.main.activeTimers(), 0u);
     }},
    {"a manual check's download: 现在安装 installs from inside the offer",
     [](Harness& h) {
         h.storeSettings(false, false);
         h.start();
         h.service().checkNow();
         h.updater->found(v11);
         h.updater->downloaded(v11);
         h.alerts.answerNext(0);
         EXPECT_TRUE(h.updater->installOnQuitOffered(v11));
         // Checked before finished() is called: the installation started while the offer was still
         // being answered.
         EXPECT_EQ(h.updater->installCount(), 1);
         EXPECT_EQ(h.logged("nv.update.install.now"), 1u);
         EXPECT_EQ(h.service().installProgressText(), "正在安装 1.1…");
         EXPECT_FALSE(h.updater->automaticallyDownloadsUpdates()); // restored at once
     }},
    {"a background download without automatic installation waits for the quit",
     [](Harness& h) {
         h.storeSettings(true, false);
         h.start();
         EXPECT_FALSE(h.downloadInBackground());
         EXPECT_EQ(h.service().installProgressText(), "新版本 1.1 已下载，退出时安装");
         // Nobody asked for this check, so no dialog appears.
         EXPECT_TRUE(h.alerts.shown().empty());
         EXPECT_EQ(h.main.activeTimers(), 0u);
     }},
    {"an entry that is not newer counts as up to date, with a warning",
     [](Harness& h) {
         h.storeSettings(true, false);
         h.start();
         h.service().checkNow();
         // The same build as the running one. The entry is logged as a warning, but the user sees
         // 已是最新 and no found version is stored.
         h.updater->found({"1.0", "10"});
         h.updater->finished();
         EXPECT_EQ(h.stored(UpdateService::lastResultKey), "已是最新");
         EXPECT_FALSE(h.defaults.contains(UpdateService::foundVersionKey));
         EXPECT_EQ(h.logged("W  nv.update.result  code=update_version_not_newer  ok=0  "
                            "version=1.0  build=10  current_build=10  "
                            "msg=\"更新源条目的构建号不高于当前，按已是最新处理。\""),
                   1u);
         EXPECT_EQ(h.records(), 1);
     }},
    {"a failed check records the failure text once",
     [](Harness& h) {
         h.storeSettings(true, false);
         h.start();
         h.service().checkNow();
         // The second text is the system's detail. In the log its spaces become underscores,
         // because a field there ends at a space; the stored result is a fixed text without either
         // message.
         h.updater->finished(AppUpdaterError{AppUpdaterError::domain, 1, "连不上更新源：网络不通。",
                                             "Network is unreachable"});
         EXPECT_EQ(h.stored(UpdateService::lastResultKey), "检查失败，可重试");
         // The system's own words reach the log only.
         EXPECT_EQ(h.logged("W  nv.update.result  code=update_check_failed  ok=0  "
                            "domain=nerevo.updater  error_code=1  "
                            "detail=Network_is_unreachable  msg=\"连不上更新源：网络不通。\""),
                   1u);
         // Two views of one failure: statusLine() says that the update can be tried again,
         // checkStatusLine() gives the dated record.
         EXPECT_EQ(h.service().statusLine(), "更新没完成，可重试");
         EXPECT_EQ(h.service().checkStatusLine(), "上次检查：2026-01-01 08:00 · 检查失败，可重试");
     }},
    {"a cancelled download returns to idle",
     [](Harness& h) {
         h.storeSettings(true, true);
         h.start();
         h.updater->found(v11);
         h.updater->willDownload(v11);
         // No finished() follows, so the cancellation alone has to end the download phase.
         h.updater->cancelled();
         EXPECT_EQ(h.service().installPhase(), AppUpdateInstallPhase::idle);
     }},
};

TEST(UpdateService, ScriptedSequences) {
    for (const Sequence& sequence : sequences) {
        // Adds the script's name to a failure message, since the scripts share one test.
        SCOPED_TRACE(sequence.name);
        Harness harness;
        sequence.run(harness);
    }
}

TEST(UpdateService, MigrationCopiesTheUpdaterSwitchesOnceThroughTheStore) {
    Harness h;
    // Set before start(), because the updater that the migration reads is made with these values.
    h.initialChecks = true;
    h.initialDownloads = false;
    // A setting the migration has no business with; its value below shows that the rest of the
    // settings survive the update.
    h.settings.update([](AppSettings& s) { s.historyLimit = 77; });
    std::vector<std::pair<bool, bool>> heard;
    // Added after the change above, so that change is not heard. The single pair expected below
    // means that both switches were stored in one update, not one after the other.
    h.settings.addListener([&](const AppSettingsStore::Snapshot& s) {
        heard.emplace_back(s->autoCheckAppUpdate, s->autoInstallAppUpdate);
    });
    h.start();
    EXPECT_EQ(heard, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_EQ(h.settings.snapshot()->historyLimit, 77);
    EXPECT_EQ(h.defaults.flag(UpdateService::migratedKey), true);
    EXPECT_EQ(h.logged("nv.update.migrate.ok  check=true  install=false"), 1u);
    // The settings were applied after the migration: the updater keeps checking.
    EXPECT_TRUE(h.updater->automaticallyChecksForUpdates());
    // The updater began with downloads off. They are on now because automatic checking is, even
    // though automatic installation is not.
    EXPECT_TRUE(h.updater->automaticallyDownloadsUpdates());
    // A repeated start-up must not make a second updater.
    h.service().startUp();
    EXPECT_EQ(h.updatersMade, 1);

    // The next launch finds the flag and leaves the settings alone.
    h.settings.update([](AppSettings& s) { s.autoCheckAppUpdate = false; });
    heard.clear();
    Harness next;
    next.defaults.setFlag(UpdateService::migratedKey, true);
    // A migration would copy this true into the settings. The false expected below shows that the
    // flag prevented it.
    next.initialChecks = true;
    next.start();
    EXPECT_FALSE(next.settings.snapshot()->autoCheckAppUpdate);
    EXPECT_EQ(next.logged("nv.update.migrate"), 0u);
}

TEST(UpdateService, StatusLinesAndTones) {
    Harness development(false);
    development.start();
    // Without a configuration a manual check is accepted and does nothing.
    development.service().checkNow();
    EXPECT_EQ(development.updatersMade, 0);
    EXPECT_EQ(development.service().statusLine(), "开发版 · 未配置更新源，不检查更新");
    EXPECT_EQ(development.service().statusTone(), 2);
    EXPECT_FALSE(development.service().isConfigured());
    EXPECT_FALSE(development.service().automaticChecksEnabled());
    development.service().setAutomaticChecksEnabled(true); // nothing to write to

    Harness h;
    // The service exists but has not been started, and there is no record yet to show.
    EXPECT_EQ(h.service().statusLine(), "更新通道已就绪");
    EXPECT_EQ(h.service().versionLine(), "版本 1.0");
    h.storeSettings(true, false);
    h.start();
    // 1767258000 is 32400 s, or nine hours, after 1767225600, so 08:00 becomes 17:00. With no
    // stored record the updater's own date fills the line.
    h.updater->setLastUpdateCheckDate(std::chrono::system_clock::time_point(1767258000s));
    EXPECT_EQ(h.service().statusLine(), "上次检查：2026-01-01 17:00");
    EXPECT_EQ(h.service().statusTone(), 2);
    EXPECT_TRUE(h.service().automaticChecksEnabled());
    h.service().setAutomaticChecksEnabled(false);
    EXPECT_FALSE(h.updater->automaticallyChecksForUpdates());

    const struct {
        const char* result;
        int tone;
    } records[] = {
        {"已是最新", 1}, {"发现新版本 1.1", 1}, {"检查失败，可重试", 0}, {"检查超时，可重试", 0}};
    for (const auto& record : records) {
        // Written after start-up and shown at once, so the line is built from the stored values at
        // each call. The record also wins over the updater's date: 08:00 appears, not 17:00.
        h.storeRecord(record.result, "1.0", "10", "1.1", "11");
        EXPECT_EQ(h.service().statusLine(),
                  std::string("上次检查：2026-01-01 08:00 · ") + record.result);
        EXPECT_EQ(h.service().statusTone(), record.tone) << record.result;
    }
}

TEST(UpdateService, AGoneServiceLeavesNoTimerBehind) {
    Harness h;
    h.storeSettings(true, true);
    // A stale record with automatic checks on sets the 3 s re-check; the background download below
    // adds the idle timer.
    h.storeRecord("已是最新", "0.9", "9");
    h.start();
    h.downloadInBackground();
    EXPECT_EQ(h.main.activeTimers(), 2u); // the re-check in 3 s and the idle timer
    h.destroy();
    // The idle time and the minute below would fire both timers if either had survived the
    // service. Zero queries show that no idle tick ran.
    h.idle.set(10000);
    h.main.advance(60s);
    EXPECT_EQ(h.main.activeTimers(), 0u);
    EXPECT_EQ(h.idle.queries(), 0);
}

} // namespace
