#include "maintenance/LexiconUpdater.h"

#include "maintenance/LexiconFixtures.h"
#include "platform/Files.h"
#include "platform/fake/FakeHttpClient.h"
#include "platform/fake/FakePlatform.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace nerevo;
using namespace nerevo::test;
namespace fs = std::filesystem;
using platform::HttpResponse;
using platform::HttpTransportError;

namespace {

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string describe(const LexiconUpdateResult& result) {
    if (const auto* error = std::get_if<LexiconUpdateError>(&result)) {
        return error->description();
    }
    return "installed " + std::get<fs::path>(result).string();
}

class LexiconUpdaterTest : public ::testing::Test {
protected:
    LexiconUpdater::Environment environment() const {
        LexiconUpdater::Environment environment;
        environment.host = "lexicon.example:8443";
        environment.dataDir = dataDir;
        environment.keys = keysOf(key);
        return environment;
    }

    void serve(const LexiconPair& pair) {
        http.answer(updater->lexiconURL(), HttpResponse{200, pair.lexicon});
        http.answer(updater->signatureURL(), HttpResponse{200, pair.signature});
    }

    // One update to its end, stepping both queues.
    LexiconUpdateResult run() {
        std::optional<LexiconUpdateResult> result;
        updater->update([&](LexiconUpdateResult r) { result = std::move(r); });
        while (!result && main.runPending() + worker.runAll() > 0) {
        }
        EXPECT_TRUE(result) << "the update never completed";
        return result.value_or(LexiconUpdateError::network("none"));
    }

    platform::fake::TemporaryDirectory folder;
    const fs::path dataDir = folder.path() / "data/Nerevo";
    const nerevo::testing::TestKeyPair key = nerevo::testing::makeKeyPair();
    platform::fake::ManualMainQueue main;
    platform::fake::ManualSerialQueue worker;
    platform::fake::FakeHttpClient http{main};
    std::shared_ptr<LexiconUpdater> updater =
        LexiconUpdater::create(environment(), http, main, worker);
};

} // namespace

TEST_F(LexiconUpdaterTest, FetchesTheLexiconThenItsSignatureAndInstallsThePair) {
    EXPECT_EQ(updater->lexiconURL(), "https://lexicon.example:8443/update/lexicon.json");
    EXPECT_EQ(updater->signatureURL(), "https://lexicon.example:8443/update/lexicon.json.sig");
    EXPECT_EQ(updater->downloadedLexiconDate(), std::nullopt);

    const LexiconPair pair = signedPair(key, "2026.5.1");
    serve(pair);
    const fs::path installed = RecognitionService::installedLexiconIn(dataDir);
    EXPECT_EQ(describe(run()), "installed " + installed.string());
    EXPECT_EQ(installedPair(dataDir), pair);
    EXPECT_EQ(updater->downloadedLexiconURL(), installed);
    EXPECT_TRUE(updater->downloadedLexiconDate());

    const std::vector<platform::fake::FakeHttpClient::Request> requests = http.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, updater->lexiconURL());
    EXPECT_EQ(requests[0].options.maxBodyBytes, RecognitionService::maxLexiconBytes);
    EXPECT_EQ(requests[1].url, updater->signatureURL());
    EXPECT_EQ(requests[1].options.maxBodyBytes, 64u * 1024);
    for (const auto& request : requests) {
        EXPECT_EQ(request.options.timeout, std::chrono::seconds(20));
    }

    // The layout: one generation folder named by the link, owner-only throughout.
    EXPECT_EQ(fs::read_symlink(dataDir / "lexicon.current"), "lexicon.d/1");
    EXPECT_EQ(namesIn(dataDir), (std::vector<std::string>{"lexicon.current", "lexicon.d"}));
    EXPECT_EQ(namesIn(dataDir / "lexicon.d/1"),
              (std::vector<std::string>{"lexicon.json", "lexicon.json.sig"}));
    EXPECT_EQ(modeOf(dataDir), 0700u);
    EXPECT_EQ(modeOf(dataDir / "lexicon.d/1"), 0700u);
    EXPECT_EQ(modeOf(dataDir / "lexicon.d/1/lexicon.json"), 0600u);
}

TEST_F(LexiconUpdaterTest, EveryFailureHasItsTextAndLeavesThePreviousPair) {
    const LexiconPair previous = signedPair(key, "2026.5.1");
    serve(previous);
    ASSERT_EQ(describe(run()),
              "installed " + RecognitionService::installedLexiconIn(dataDir).string());

    const LexiconPair next = signedPair(key, "2026.5.2", "600000", "浦发银行");
    const nerevo::testing::TestKeyPair stranger = nerevo::testing::makeKeyPair();
    const std::string refusedSignature =
        LexiconSignature::verify(next.lexicon,
                                 signedPair(stranger, "2026.5.2", "600000", "浦发银行").signature,
                                 keysOf(key))
            ->description();
    const std::string emptySignature =
        LexiconSignature::verify(next.lexicon, "", keysOf(key))->description();
    using Kind = HttpTransportError::Kind;
    const auto answer = [](int status, std::string body) -> platform::HttpResult {
        return HttpResponse{status, std::move(body)};
    };
    struct Case {
        const char* what;
        platform::HttpResult lexicon;
        platform::HttpResult signature;
        std::size_t requests;
        LexiconUpdateError expected;
    };
    const std::vector<Case> cases = {
        {"lexicon 404", answer(404, "not here"), answer(200, next.signature), 1,
         LexiconUpdateError::network("股票词库更新源返回 HTTP 404，稍后再试。")},
        {"lexicon empty", answer(200, ""), answer(200, next.signature), 1,
         LexiconUpdateError::network("股票词库更新源返回 HTTP 200，稍后再试。")},
        {"lexicon timed out", HttpTransportError::make(Kind::timedOut), answer(200, next.signature),
         1, LexiconUpdateError::network("连不上股票词库更新源：请求超时。稍后再试。")},
        {"lexicon too large",
         answer(200, std::string(RecognitionService::maxLexiconBytes + 1, ' ')),
         answer(200, next.signature), 1,
         LexiconUpdateError::network("连不上股票词库更新源：返回的内容超过上限。稍后再试。")},
        {"signature 500", answer(200, next.lexicon), answer(500, ""), 2,
         LexiconUpdateError::network("股票词库更新源返回 HTTP 500，稍后再试。")},
        {"signature too large", answer(200, next.lexicon),
         answer(200, std::string(64 * 1024 + 1, ' ')), 2,
         LexiconUpdateError::network("连不上股票词库更新源：返回的内容超过上限。稍后再试。")},
        {"signature of another key", answer(200, next.lexicon),
         answer(200, signedPair(stranger, "2026.5.2", "600000", "浦发银行").signature), 2,
         LexiconUpdateError::signature(refusedSignature)},
        // Not UTF-8: checked as an empty text, so the verifier's reason for that.
        {"signature not UTF-8", answer(200, next.lexicon), answer(200, next.signature + "\xff"), 2,
         LexiconUpdateError::signature(emptySignature)},
    };
    for (const Case& c : cases) {
        platform::fake::FakeHttpClient client(main);
        const auto failing = LexiconUpdater::create(environment(), client, main, worker);
        client.answer(failing->lexiconURL(), c.lexicon);
        client.answer(failing->signatureURL(), c.signature);
        std::optional<LexiconUpdateResult> result;
        failing->update([&](LexiconUpdateResult r) { result = std::move(r); });
        while (!result && main.runPending() + worker.runAll() > 0) {
        }
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(describe(*result), c.expected.description()) << c.what;
        EXPECT_EQ(std::get<LexiconUpdateError>(*result).kind, c.expected.kind) << c.what;
        EXPECT_EQ(client.requests().size(), c.requests) << c.what;
        EXPECT_EQ(installedPair(dataDir), previous) << c.what;
        EXPECT_EQ(namesIn(dataDir / "lexicon.d"), std::vector<std::string>{"1"}) << c.what;
    }
}

TEST_F(LexiconUpdaterTest, VerificationAndInstallRunOnTheWorkerAndAGoneUpdaterNeverCompletes) {
    serve(signedPair(key, "2026.5.1"));
    bool completed = false;
    updater->update([&](LexiconUpdateResult) { completed = true; });
    main.runPending();
    EXPECT_EQ(http.requests().size(), 2u);
    EXPECT_EQ(worker.pending(), 1u);
    EXPECT_FALSE(fs::exists(dataDir)) << "nothing written on the main queue";
    worker.runAll();
    EXPECT_TRUE(fs::exists(RecognitionService::installedLexiconIn(dataDir)));
    EXPECT_FALSE(completed);
    main.runPending();
    EXPECT_TRUE(completed);

    // Gone while its answers travel: they find nothing.
    completed = false;
    updater->update([&](LexiconUpdateResult) { completed = true; });
    updater.reset();
    while (main.runPending() + worker.runAll() > 0) {
    }
    EXPECT_FALSE(completed);
}

TEST_F(LexiconUpdaterTest, WithoutASourceOrADataFolderItFailsAtOnce) {
    LexiconUpdater::Environment noHost = environment();
    noHost.host.clear();
    const auto sourceless = LexiconUpdater::create(noHost, http, main, worker);
    EXPECT_FALSE(sourceless->hasSource());
    std::optional<LexiconUpdateResult> result;
    sourceless->update([&](LexiconUpdateResult r) { result = std::move(r); });
    main.runPending();
    ASSERT_TRUE(result);
    EXPECT_EQ(
        std::get<LexiconUpdateError>(*result),
        LexiconUpdateError::network("连不上股票词库更新源：这个版本没有内置更新源。稍后再试。"));
    EXPECT_TRUE(http.requests().empty());

    const LexiconPair pair = signedPair(key, "2026.5.1");
    EXPECT_EQ(describe(LexiconUpdater::install({}, pair.lexicon, pair.signature)),
              "找不到 Application Support 目录。");
}

TEST_F(LexiconUpdaterTest, AnInstallSweepsWhatInterruptedInstallsLeft) {
    const LexiconPair first = signedPair(key, "2026.5.1");
    ASSERT_TRUE(std::holds_alternative<fs::path>(
        LexiconUpdater::install(dataDir, first.lexicon, first.signature)));
    // A killed install: a generation folder with half a pair and a temporary file, and a new
    // link that never replaced the old one.
    fs::create_directories(dataDir / "lexicon.d/5");
    std::ofstream(dataDir / "lexicon.d/5/.lexicon.json.tmp-abc") << "half";
    fs::create_symlink("lexicon.d/5", dataDir / ".lexicon.current.tmp-0123456789");
    EXPECT_EQ(installedPair(dataDir), first);

    const LexiconPair second = signedPair(key, "2026.5.2");
    ASSERT_TRUE(std::holds_alternative<fs::path>(
        LexiconUpdater::install(dataDir, second.lexicon, second.signature)));
    EXPECT_EQ(installedPair(dataDir), second);
    EXPECT_EQ(fs::read_symlink(dataDir / "lexicon.current"), "lexicon.d/6");
    EXPECT_EQ(namesIn(dataDir / "lexicon.d"), std::vector<std::string>{"6"});
    EXPECT_EQ(namesIn(dataDir), (std::vector<std::string>{"lexicon.current", "lexicon.d"}));

    // A real folder in the link's place is not replaced: the install fails and leaves no
    // generation behind.
    const fs::path other = folder.path() / "other";
    fs::create_directories(other / "lexicon.current");
    const LexiconUpdateResult blocked =
        LexiconUpdater::install(other, second.lexicon, second.signature);
    ASSERT_TRUE(std::holds_alternative<LexiconUpdateError>(blocked));
    EXPECT_EQ(std::get<LexiconUpdateError>(blocked).kind, LexiconUpdateError::Kind::write);
    EXPECT_EQ(describe(blocked).rfind("股票词库写入失败：", 0), 0u) << describe(blocked);
    EXPECT_TRUE(namesIn(other / "lexicon.d").empty());
}

namespace {

// Runs the function in a child process and hands back what it wrote to the pipe.
template <typename Function>
std::string inChild(Function function) {
    int channel[2];
    EXPECT_EQ(::pipe(channel), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        const std::string text = function();
        platform::writeAll(channel[1], text);
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return text;
}

} // namespace

// Each file may hold at most 1000 bytes: a lexicon past it fails at once, a signature past it
// after the lexicon of the new pair was written. Either way the previous pair stays whole.
TEST_F(LexiconUpdaterTest, AWriteFailureKeepsThePreviousPair) {
    const LexiconPair previous = signedPair(key, "2026.5.1");
    ASSERT_TRUE(std::holds_alternative<fs::path>(
        LexiconUpdater::install(dataDir, previous.lexicon, previous.signature)));
    LexiconPair bigLexicon = signedPair(key, "2026.5.2");
    bigLexicon.lexicon.append(2000, ' ');
    LexiconPair bigSignature = signedPair(key, "2026.5.3");
    bigSignature.signature.append(2000, ' ');
    ASSERT_LT(bigSignature.lexicon.size(), 1000u);
    for (const LexiconPair* pair : {&bigLexicon, &bigSignature}) {
        const std::string text = inChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1000, 1000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return describe(LexiconUpdater::install(dataDir, pair->lexicon, pair->signature));
        });
        EXPECT_EQ(text, "股票词库写入失败：文件太大。");
        EXPECT_EQ(installedPair(dataDir), previous);
        EXPECT_EQ(namesIn(dataDir / "lexicon.d"), std::vector<std::string>{"1"});
    }
}

// A full disk says so in Chinese; the system's English is for the log alone. The child mounts a
// small memory file system of its own and fills it first.
TEST_F(LexiconUpdaterTest, AFullDiskIsSaidInChinese) {
    const LexiconPair pair = signedPair(key, "2026.5.2");
    const fs::path disk = folder.path() / "disk";
    fs::create_directories(disk);
    const std::string text = inChild([&]() -> std::string {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return "skip: no mount namespace: " + std::string(std::strerror(errno));
        }
        if (uid != 0) {
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return "skip: no tmpfs: " + std::string(std::strerror(errno));
        }
        const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'x');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        if (errno != ENOSPC) {
            return "skip: the disk did not fill: " + std::string(std::strerror(errno));
        }
        const LexiconUpdateResult result =
            LexiconUpdater::install(disk / "data", pair.lexicon, pair.signature);
        const auto* error = std::get_if<LexiconUpdateError>(&result);
        return error ? error->text + "\n" + error->detail : "installed";
    });
    if (text.starts_with("skip: ")) {
        GTEST_SKIP() << text;
    }
    EXPECT_EQ(text, "股票词库写入失败：磁盘空间不足。\n" +
                        std::make_error_code(std::errc::no_space_on_device).message());
}

// A child installs two pairs by turns until it is killed at a random moment; every time, the
// installed candidate is one whole pair that verifies and loads.
TEST_F(LexiconUpdaterTest, AnInstallKilledAtAnyMomentLeavesOneWholePair) {
    const LexiconPair pairs[] = {signedPair(key, "2026.6.1", "600519", "贵州茅台"),
                                 signedPair(key, "2026.6.2", "600000", "浦发银行")};
    ASSERT_TRUE(std::holds_alternative<fs::path>(
        LexiconUpdater::install(dataDir, pairs[0].lexicon, pairs[0].signature)));
    LogFile log(folder.path() / "log/log.txt");
    std::mt19937 random(20260601);
    std::uniform_int_distribution<int> delayMicroseconds(0, 15000);
    std::set<std::string> versionsSeen;
    for (int round = 0; round < 200; ++round) {
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Each round starts with the other pair and says when its first install is done,
            // so a slow build still sees both pairs installed.
            for (unsigned i = unsigned(round);; ++i) {
                const LexiconPair& pair = pairs[i % 2];
                LexiconUpdater::install(dataDir, pair.lexicon, pair.signature);
                if (i == unsigned(round)) {
                    (void)!::write(done[1], "1", 1);
                }
            }
        }
        ::close(done[1]);
        char first = 0;
        ASSERT_EQ(::read(done[0], &first, 1), 1);
        ::close(done[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        const LexiconPair installed = installedPair(dataDir);
        ASSERT_TRUE(installed == pairs[0] || installed == pairs[1]) << "round " << round;
        RecognitionService service(installedOnly(dataDir, key, log));
        service.ensureLoaded();
        ASSERT_EQ(service.loadProblem(), std::nullopt) << "round " << round;
        versionsSeen.insert(service.version());
    }
    EXPECT_EQ(versionsSeen.size(), 2u);
    // The next install sweeps whatever the kills left.
    ASSERT_TRUE(std::holds_alternative<fs::path>(
        LexiconUpdater::install(dataDir, pairs[1].lexicon, pairs[1].signature)));
    EXPECT_EQ(namesIn(dataDir), (std::vector<std::string>{"lexicon.current", "lexicon.d"}));
    EXPECT_EQ(namesIn(dataDir / "lexicon.d").size(), 1u);
}
