// The updater for real: the feed and the archive from a local HTTPS server through libcurl, the
// checks and the install on a worker thread, tar, the versions layout and the relaunch.

#include "platform/linux/updater/LinuxAppUpdater.h"

#include "UpdaterFixtures.h"
#include "platform/fake/FakeHttpClient.h"
#include "platform/linux/curl/CurlHttpClient.h"
#include "platform/linux/updater/UpdateInstall.h"
#include "support/HttpsTestServer.h"
#include "support/WaitOnQueue.h"

#include <csignal>
#include <future>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

using namespace nerevo;
using namespace nerevo::test;
using namespace nerevo::platform;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

// What the updater told its delegate, in order.
class RecordingDelegate final : public AppUpdaterDelegate {
public:
    void didFindValidUpdate(const AppUpdateItem& item) override { add("found " + item.build); }
    void didNotFindUpdate() override { add("not found"); }
    void willDownloadUpdate(const AppUpdateItem& item) override { add("download " + item.build); }
    void didDownloadUpdate(const AppUpdateItem& item) override { add("downloaded " + item.build); }
    void willInstallUpdate(const AppUpdateItem& item) override { add("install " + item.build); }
    void didFailToDownloadUpdate(const AppUpdateItem& item, const AppUpdaterError& e) override {
        add("failed " + item.build + " " + std::to_string(e.code));
    }
    void userDidCancelDownload() override { add("cancelled"); }
    void didFinishUpdateCycle(const std::optional<AppUpdaterError>& error) override {
        add(error ? "finished " + std::to_string(error->code) : "finished");
        finishedWith = error;
        ++finished;
    }
    bool willInstallUpdateOnQuit(const AppUpdateItem& item,
                                 std::function<void()> installNow) override {
        add("offer " + item.build);
        action = installNow;
        if (installAtOnce) {
            installNow();
        }
        return installAtOnce;
    }

    void add(std::string event) { events.push_back(std::move(event)); }

    std::vector<std::string> events;
    std::optional<AppUpdaterError> finishedWith;
    int finished = 0;
    bool installAtOnce = false;
    std::function<void()> action;
};

bool newerBuild(std::string_view candidate, std::string_view current) {
    return std::stoll(std::string(candidate)) > std::stoll(std::string(current));
}

class LinuxAppUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(certificates->ok()) << certificates->error();
        ASSERT_TRUE(server.started()) << server.error();
        program = makeInstallation(root);
        environment.feedURL = server.url("/feed.json");
        environment.publicKey = key.publicBase64();
        environment.currentBuild = "10";
        environment.isNewer = newerBuild;
        environment.architecture = std::string(updater::hostArchitecture());
        environment.downloadDir = dir.path() / "data/Nerevo/updates";
        environment.executable = program;
        environment.relaunchArguments = {"--after-update", "x y", ""};
        environment.quit = [this] { ++quits; };
        ::setenv("NEREVO_TEST_ARGV_FILE", argvFile.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("NEREVO_TEST_ARGV_FILE"); }

    std::unique_ptr<AppUpdater> makeUpdater() {
        preferences.setFlag(updater::automaticDownloadsKey, true);
        return makeLinuxAppUpdater(environment, *http, preferences, main, ticker, *worker,
                                   systemClock(), delegate);
    }

    // Serves the archive under /nerevo-<build>.tar.gz and a feed listing the items.
    void publish(const std::string& feed, const std::string& build, const std::string& archive,
                 json extra = json::object()) {
        const fs::path body = server.folder() / ("archive-" + build);
        std::ofstream(body, std::ios::binary) << archive;
        json route = {{"body_file", body.string()}};
        route.update(extra);
        std::ofstream(server.folder() / "feed.json", std::ios::binary) << feed;
        server.setRoutes({{"/feed.json", {{"body_file", (server.folder() / "feed.json").string()}}},
                          {"/nerevo-" + build + ".tar.gz", route}});
    }
    std::string archiveURL(const std::string& build) const {
        return server.url("/nerevo-" + build + ".tar.gz");
    }

    // Runs one cycle to its end (or to the quit that follows an install), then lets the worker
    // finish what it was given.
    void runCycle(AppUpdater& updater) {
        const int finished = delegate->finished;
        updater.checkForUpdates();
        EXPECT_TRUE(runUntil(main, [&] { return delegate->finished > finished || quits > 0; }));
        std::promise<void> drained;
        worker->async([&] { drained.set_value(); });
        drained.get_future().wait();
        main.runPending();
    }

    std::size_t archiveRequests() const {
        std::size_t n = 0;
        for (const auto& request : server.requests()) {
            n += request["path"].get<std::string>().ends_with(".tar.gz");
        }
        return n;
    }

    // Nothing of a refused update is anywhere: only build 10, current on it, no download left.
    void expectNothingStaged(const std::string& name) {
        EXPECT_EQ(entriesOf(root / "versions"), (std::vector<std::string>{"10"})) << name;
        EXPECT_EQ(fs::read_symlink(root / "current"), "versions/10") << name;
        EXPECT_TRUE(entriesOf(environment.downloadDir).empty()) << name;
        EXPECT_EQ(quits, 0) << name;
    }

    const TestCertificates* certificates = &TestCertificates::shared();
    HttpsTestServer server{*certificates};
    fake::TemporaryDirectory dir;
    // A root no shell could be handed safely.
    const fs::path root = dir.path() / "it's a $(touch pwned) root";
    const fs::path argvFile = dir.path() / "relaunched-argv";
    fs::path program;
    const UpdateKey key = UpdateKey::make();
    LinuxAppUpdaterEnvironment environment;
    fake::ManualMainQueue main;
    CoarseTicker ticker{main};
    std::unique_ptr<SerialQueue> worker = SerialQueue::create("test.updater");
    std::unique_ptr<HttpClient> http = makeCurlHttpClient(main, certificates->authority());
    fake::MemoryPreferences preferences;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    int quits = 0;
};

} // namespace

TEST_F(LinuxAppUpdaterTest, AValidUpdateInstallsSwitchesCurrentAndRelaunches) {
    const std::string archive = makeArchive(dir.path(), "11");
    publish(signedFeed(key, {itemFor(key, "1.1", "11", archiveURL("11"), archive)}), "11", archive);
    delegate->installAtOnce = true; // the user chose 现在安装
    const auto updater = makeUpdater();
    runCycle(*updater);

    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"found 11", "download 11", "downloaded 11", "offer 11",
                                        "install 11"}));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(fs::read_symlink(root / "current"), "versions/11");
    EXPECT_EQ(readAll(root / "current/share/nerevo/build"), "11");
    // The running build stays until the program has gone; nothing else is left.
    EXPECT_EQ(entriesOf(root / "versions"), (std::vector<std::string>{"10", "11"}));
    EXPECT_TRUE(entriesOf(environment.downloadDir).empty());

    // The new program was started by argument vector, exactly so.
    const std::string expected = (root / "current/bin/nerevo").string() + '\0' + "--after-update" +
                                 '\0' + "x y" + '\0' + "" + '\0';
    std::string started;
    for (int i = 0; i < 500 && started.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        started = fs::exists(argvFile) ? readAll(argvFile) : "";
    }
    EXPECT_EQ(started, expected);
    EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_TRUE(updater->lastUpdateCheckDate());
}

TEST_F(LinuxAppUpdaterTest, WhatDoesNotVerifyIsRefusedWithNothingStaged) {
    const std::string archive = makeArchive(dir.path(), "11");
    const UpdateKey stranger = UpdateKey::make();
    const auto item = [&](std::uint64_t length = 0) {
        FeedItem made = itemFor(key, "1.1", "11", archiveURL("11"), archive);
        if (length) {
            made.length = length;
        }
        return made;
    };
    std::string tampered = archive;
    tampered[tampered.size() / 2] ^= 0x20;
    const std::string goodFeed = signedFeed(key, {item()});
    std::string tamperedFeed = goodFeed;
    // One character of the base64 document changed, the signature kept.
    tamperedFeed[20] = tamperedFeed[20] == 'A' ? 'B' : 'A';
    FeedItem strangerSigned = item();
    strangerSigned.signature = stranger.sign(updater::archiveSigningPrefix, archive);

    const struct {
        const char* name;
        std::string feed;
        std::string served;
        json route;
        std::vector<std::string> events;
        std::int64_t code;
    } cases[] = {
        {"a tampered feed", tamperedFeed, archive, json::object(), {"finished 2"}, 2},
        {"a feed signed by another key",
         signedFeed(stranger, {item()}),
         archive,
         json::object(),
         {"finished 2"},
         2},
        {"a tampered archive",
         goodFeed,
         tampered,
         json::object(),
         {"found 11", "download 11", "failed 11 4", "finished 4"},
         4},
        {"an archive signed by another key",
         signedFeed(key, {strangerSigned}),
         archive,
         json::object(),
         {"found 11", "download 11", "failed 11 4", "finished 4"},
         4},
        {"a truncated download",
         goodFeed,
         archive,
         {{"send", archive.size() / 2}},
         {"found 11", "download 11", "failed 11 3", "finished 3"},
         3},
        {"a shorter archive than listed",
         signedFeed(key, {item(archive.size() + 10)}),
         archive,
         json::object(),
         {"found 11", "download 11", "failed 11 4", "finished 4"},
         4},
        {"a longer archive than listed",
         signedFeed(key, {item(archive.size() - 10)}),
         archive,
         json::object(),
         {"found 11", "download 11", "failed 11 3", "finished 3"},
         3},
    };
    for (const auto& c : cases) {
        publish(c.feed, "11", c.served, c.route);
        delegate = std::make_shared<RecordingDelegate>();
        delegate->installAtOnce = true;
        const auto updater = makeUpdater();
        runCycle(*updater);
        EXPECT_EQ(delegate->events, c.events) << c.name;
        ASSERT_TRUE(delegate->finishedWith) << c.name;
        EXPECT_EQ(delegate->finishedWith->code, c.code) << c.name;
        EXPECT_EQ(delegate->finishedWith->errorDomain, "nerevo.updater");
        expectNothingStaged(c.name);
    }
    EXPECT_EQ(delegate->finishedWith->description, "更新包下载失败：返回的内容超过上限。");
}

// What the system says goes to the log; the user reads it in Chinese.
TEST_F(LinuxAppUpdaterTest, ADownloadFolderThatCannotBeMadeIsSaidInChinese) {
    const std::string archive = makeArchive(dir.path(), "11");
    publish(signedFeed(key, {itemFor(key, "1.1", "11", archiveURL("11"), archive)}), "11", archive);
    std::ofstream(dir.path() / "a-file") << "x";
    environment.downloadDir = dir.path() / "a-file" / "updates";
    const auto updater = makeUpdater();
    runCycle(*updater);
    ASSERT_TRUE(delegate->finishedWith);
    EXPECT_EQ(delegate->finishedWith->description, "更新包下载失败：文件或文件夹不存在。");
    EXPECT_EQ(delegate->finishedWith->detail,
              std::make_error_code(std::errc::not_a_directory).message());
}

TEST_F(LinuxAppUpdaterTest, AnArchiveWithoutTheProgramFailsTheInstallAndLeavesCurrent) {
    const fs::path tree = dir.path() / "no-program";
    fs::create_directories(tree / "share");
    std::ofstream(tree / "share/readme") << "no bin/nerevo here";
    const fs::path file = dir.path() / "no-program.tar.gz";
    ASSERT_EQ(runTool({"tar", "-czf", file.string(), "-C", tree.string(), "."}).status, 0);
    const std::string archive = readAll(file);
    publish(signedFeed(key, {itemFor(key, "1.1", "11", archiveURL("11"), archive)}), "11", archive);
    delegate->installAtOnce = true;
    const auto updater = makeUpdater();
    runCycle(*updater);
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"found 11", "download 11", "downloaded 11", "offer 11",
                                        "install 11", "finished 6"}));
    EXPECT_EQ(delegate->finishedWith->description, "更新包里没有可以运行的 bin/nerevo，已丢弃。");
    expectNothingStaged("no program");
    EXPECT_FALSE(updater->sessionInProgress());
    EXPECT_FALSE(updater->installOnQuit()); // the failed download is gone
}

TEST_F(LinuxAppUpdaterTest, AnEqualOrOlderBuildIsNoUpdate) {
    const std::string archive = makeArchive(dir.path(), "10");
    for (const std::string build : {"10", "9"}) {
        publish(signedFeed(key, {itemFor(key, "1.0", build, archiveURL(build), archive)}), build,
                archive);
        delegate = std::make_shared<RecordingDelegate>();
        const auto updater = makeUpdater();
        runCycle(*updater);
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"not found", "finished 1001"}))
            << build;
        EXPECT_TRUE(delegate->finishedWith->isNoUpdateFound());
        expectNothingStaged(build);
    }
    EXPECT_EQ(archiveRequests(), 0u);
}

TEST_F(LinuxAppUpdaterTest, WithoutAutomaticDownloadsOrOutsideTheLayoutNothingIsDownloaded) {
    const std::string archive = makeArchive(dir.path(), "11");
    publish(signedFeed(key, {itemFor(key, "1.1", "11", archiveURL("11"), archive)}), "11", archive);
    {
        const auto updater = makeUpdater();
        updater->setAutomaticallyDownloadsUpdates(false);
        runCycle(*updater);
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"found 11", "finished"}));
    }
    delegate = std::make_shared<RecordingDelegate>();
    environment.executable = dir.path() / "build/src/app/nerevo";
    const auto updater = makeUpdater();
    runCycle(*updater);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"found 11", "finished 5"}));
    EXPECT_EQ(delegate->finishedWith->description,
              "这个安装位置不能自动更新，请用安装它的方式升级。");
    EXPECT_EQ(archiveRequests(), 0u);
    expectNothingStaged("outside the layout");
}

TEST_F(LinuxAppUpdaterTest, LaterInstallsWhenTheProgramQuitsWithoutRelaunching) {
    const std::string archive = makeArchive(dir.path(), "11");
    publish(signedFeed(key, {itemFor(key, "1.1", "11", archiveURL("11"), archive)}), "11", archive);
    const auto updater = makeUpdater();
    runCycle(*updater);
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"found 11", "download 11", "downloaded 11", "offer 11",
                                        "finished"}));
    EXPECT_FALSE(updater->sessionInProgress());
    EXPECT_EQ(entriesOf(environment.downloadDir), (std::vector<std::string>{"11.tar.gz"}));
    EXPECT_EQ(fs::read_symlink(root / "current"), "versions/10");

    // A second check finds the same build already downloaded and offers it again.
    delegate->events.clear();
    runCycle(*updater);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"found 11", "offer 11", "finished"}));
    EXPECT_EQ(archiveRequests(), 1u);

    EXPECT_TRUE(updater->installOnQuit());
    EXPECT_EQ(fs::read_symlink(root / "current"), "versions/11");
    EXPECT_TRUE(entriesOf(environment.downloadDir).empty());
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(fs::exists(argvFile));
    EXPECT_FALSE(updater->installOnQuit()); // nothing waits any more
}

TEST_F(LinuxAppUpdaterTest, TheInstallActionOfAGoneUpdaterDoesNothing) {
    const std::string archive = makeArchive(dir.path(), "11");
    publish(signedFeed(key, {itemFor(key, "1.1", "11", archiveURL("11"), archive)}), "11", archive);
    auto updater = makeUpdater();
    runCycle(*updater);
    ASSERT_TRUE(delegate->action);
    updater.reset();
    delegate->action();
    main.runPending();
    EXPECT_EQ(fs::read_symlink(root / "current"), "versions/10");
    EXPECT_EQ(delegate->events.back(), "finished");
}

// The schedule over a scripted client and a hand-moved clock.
TEST(LinuxAppUpdaterSchedule, ChecksOnceADayWhileAutomaticChecksAreOn) {
    fake::ManualClock clock;
    fake::ManualMainQueue main{&clock};
    CoarseTicker ticker{main};
    fake::ManualSerialQueue worker;
    fake::FakeHttpClient http{main};
    fake::MemoryPreferences preferences;
    fake::TemporaryDirectory dir;
    auto delegate = std::make_shared<RecordingDelegate>();
    LinuxAppUpdaterEnvironment environment;
    environment.feedURL = "https://updates.nerevo.test/feed.json";
    environment.currentBuild = "10";
    environment.isNewer = newerBuild;
    environment.downloadDir = dir.path() / "updates";
    http.answer(environment.feedURL, HttpResponse{404, ""});
    const auto updater =
        makeLinuxAppUpdater(environment, http, preferences, main, ticker, worker, clock, delegate);
    const auto checks = [&] { return http.requests().size(); };

    main.advance(10min);
    EXPECT_EQ(checks(), 0u); // automatic checks are off until switched on
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(preferences.flag(updater::automaticChecksKey), true);
    main.advance(ticker.period()); // the schedule is looked at at the shared ticker's next tick
    EXPECT_EQ(checks(), 1u);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"finished 1"}));
    EXPECT_EQ(delegate->finishedWith->description, "连不上更新源：服务器回答 404。");
    EXPECT_EQ(http.requests()[0].options.maxBodyBytes, updater::maxFeedBytes);
    EXPECT_EQ(updater->lastUpdateCheckDate(), clock.now());
    main.advance(23h);
    EXPECT_EQ(checks(), 1u);
    main.advance(1h);
    EXPECT_EQ(checks(), 2u);
    // A clock set back before the last check makes one due at once.
    clock.setNow(clock.now() - 48h);
    main.advance(60s);
    EXPECT_EQ(checks(), 3u);
    updater->setUpdateCheckInterval(std::chrono::hours(1));
    main.advance(1h);
    EXPECT_EQ(checks(), 4u);
    updater->setAutomaticallyChecksForUpdates(false);
    main.advance(48h);
    EXPECT_EQ(checks(), 4u);
    // A check asked for runs whatever the switch says; one at a time.
    updater->checkForUpdates();
    updater->checkForUpdates();
    EXPECT_TRUE(updater->sessionInProgress());
    main.runPending();
    EXPECT_EQ(checks(), 5u);
    EXPECT_FALSE(updater->sessionInProgress());
}

// SIGKILL at any moment of an install leaves "current" on a complete build.
TEST_F(LinuxAppUpdaterTest, AnInstallKilledAnywhereLeavesCurrentOnACompleteBuild) {
    // Enough files that extraction takes a while.
    const std::map<std::string, std::string> archives = {
        {"11", makeArchive(dir.path(), "11", 60, 64 * 1024)},
        {"12", makeArchive(dir.path(), "12", 60, 64 * 1024)}};
    std::map<std::string, fs::path> files;
    for (const auto& [build, bytes] : archives) {
        files[build] = dir.path() / ("kill-" + build + ".tar.gz");
        std::ofstream(files[build], std::ios::binary) << bytes;
    }
    const auto start = [&](const std::string& build) {
        const std::string& bytes = archives.at(build);
        const std::vector<std::string> arguments = {
            NEREVO_UPDATE_TEST_HELPER,
            "install",
            root.string(),
            "10",
            files[build].string(),
            build,
            std::to_string(bytes.size()),
            hexOf(key.sign(updater::archiveSigningPrefix, bytes)),
            hexOf(key.publicKey)};
        std::vector<char*> argv;
        for (const auto& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        // A process group of its own, so that tar and gzip go down with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t pid = 0;
        ::unsetenv("NEREVO_TEST_ARGV_FILE");
        EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ), 0);
        posix_spawnattr_destroy(&attributes);
        return pid;
    };
    const auto wait = [](pid_t pid) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    };
    // How long one whole install takes here; the kills fall across that time.
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(wait(start("11")), 0);
    const auto whole = std::chrono::steady_clock::now() - begun;
    ASSERT_EQ(fs::read_symlink(root / "current"), "versions/11");

    const int rounds = 40;
    int caughtMidway = 0;
    for (int round = 0; round < rounds; ++round) {
        // Always the build that "current" does not name, so that each round extracts.
        const std::string build =
            fs::read_symlink(root / "current").filename() == "11" ? "12" : "11";
        const fs::path partial = root / "versions" / (build + ".partial");
        const pid_t pid = start(build);
        if (round % 2 == 0) {
            // Anywhere from the start to the end of a whole install.
            std::this_thread::sleep_for(whole * round / rounds);
        } else {
            // Inside the extraction, once it has begun.
            const auto limit = std::chrono::steady_clock::now() + 5s;
            while (!fs::exists(partial) && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(100us);
            }
            std::this_thread::sleep_for(whole * round / rounds / 4);
        }
        ::kill(-pid, SIGKILL);
        wait(pid);
        std::this_thread::sleep_for(20ms); // what was in the group has gone
        for (const std::string& name : entriesOf(root / "versions")) {
            caughtMidway += name.ends_with(".partial");
        }
        const fs::path target = fs::read_symlink(root / "current");
        const std::string linked = target.filename().string();
        ASSERT_TRUE(linked == "11" || linked == "12") << "round " << round << ": " << target;
        // The linked build is whole: every file as the archive had it.
        EXPECT_EQ(readAll(root / "current/share/nerevo/build"), linked) << "round " << round;
        EXPECT_EQ(entriesOf(root / "current/share/nerevo").size(), 61u) << "round " << round;
        for (int i = 0; i < 60; ++i) {
            ASSERT_EQ(fs::file_size(root / "current/share/nerevo" / ("part" + std::to_string(i))),
                      64u * 1024)
                << "round " << round;
        }
        EXPECT_EQ(fs::file_size(root / "current/bin/nerevo"),
                  fs::file_size(NEREVO_UPDATE_TEST_HELPER));
    }
    EXPECT_GT(caughtMidway, 0) << "no kill fell inside an extraction";
    RecordProperty("caughtMidway", caughtMidway);
    // The next install clears what the killed ones left.
    ASSERT_EQ(wait(start("12")), 0);
    EXPECT_EQ(fs::read_symlink(root / "current"), "versions/12");
    EXPECT_EQ(entriesOf(root / "versions"), (std::vector<std::string>{"10", "12"}));
}
