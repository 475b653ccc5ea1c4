// The whole download for real: libcurl against a local HTTPS server, verification and install
// on a worker thread, the reload and the stamps on the main queue.

#include "maintenance/LexiconAutoUpdater.h"
#include "maintenance/LexiconFixtures.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/curl/CurlHttpClient.h"
#include "support/HttpsTestServer.h"
#include "support/WaitOnQueue.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::test;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

class LexiconDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(certificates->ok()) << certificates->error(); }

    // A scheduler that downloads from the server.
    std::shared_ptr<LexiconAutoUpdater>
    schedulerFor(const HttpsTestServer& server,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        LexiconUpdater::Environment environment;
        environment.host = server.hostPort();
        environment.dataDir = dataDir;
        environment.keys = keysOf(key);
        environment.timeout = timeout;
        updater = LexiconUpdater::create(environment, *http, main, *worker);
        return LexiconAutoUpdater::create(updater, settings, recognition, ticker,
                                          platform::systemClock(), log);
    }

    std::string run(LexiconAutoUpdater& scheduler) {
        std::optional<LexiconUpdateResult> result;
        EXPECT_TRUE(scheduler.updateNow([&](LexiconUpdateResult r) { result = std::move(r); }));
        EXPECT_TRUE(runUntil(main, [&] { return result.has_value(); }));
        if (!result) {
            return "no answer";
        }
        if (const auto* error = std::get_if<LexiconUpdateError>(&*result)) {
            return error->description();
        }
        return "installed";
    }

    fs::path bodyFile(const HttpsTestServer& server, const std::string& name,
                      const std::string& bytes) {
        const fs::path path = server.folder() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string lastLogLine() const {
        const std::string text = readAll(folder.path() / "log/log.txt");
        const std::size_t end = text.find_last_of('\n');
        const std::size_t start = text.find_last_of('\n', end - 1);
        const std::string line = text.substr(start + 1, end - start - 1);
        return line.substr(line.find("  ") + 2);
    }

    const TestCertificates* certificates = &TestCertificates::shared();
    platform::fake::TemporaryDirectory folder;
    const fs::path dataDir = folder.path() / "data/Nerevo";
    const nerevo::testing::TestKeyPair key = nerevo::testing::makeKeyPair();
    platform::fake::ManualMainQueue main;
    platform::CoarseTicker ticker{main};
    std::unique_ptr<platform::HttpClient> http =
        platform::makeCurlHttpClient(main, certificates->authority());
    std::unique_ptr<platform::SerialQueue> worker = platform::SerialQueue::create("test.lexicon");
    platform::fake::MemoryPreferences preferences;
    LogFile log{folder.path() / "log/log.txt"};
    AppSettingsStore settings{preferences, log};
    RecognitionService recognition{installedOnly(dataDir, key, log)};
    std::shared_ptr<LexiconUpdater> updater;
};

} // namespace

TEST_F(LexiconDownloadTest, AGoodPairIsInstalledAndEveryBadAnswerKeepsIt) {
    HttpsTestServer server(*certificates);
    ASSERT_TRUE(server.started()) << server.error();
    const LexiconPair good = signedPair(key, "2026.8.1");
    const fs::path lexiconFile = bodyFile(server, "lexicon.json", good.lexicon);
    const fs::path signatureFile = bodyFile(server, "lexicon.json.sig", good.signature);
    const json goodLexicon = {{"body_file", lexiconFile.string()}};
    const json goodSignature = {{"body_file", signatureFile.string()}};
    const auto serve = [&](json lexicon, json signature) {
        server.setRoutes({{"/update/lexicon.json", std::move(lexicon)},
                          {"/update/lexicon.json.sig", std::move(signature)}});
    };
    const auto scheduler = schedulerFor(server);

    serve(goodLexicon, goodSignature);
    ASSERT_EQ(run(*scheduler), "installed");
    EXPECT_EQ(installedPair(dataDir), good);
    EXPECT_EQ(recognition.version(), "2026.8.1");
    EXPECT_EQ(recognition.lexiconPath(), RecognitionService::installedLexiconIn(dataDir).string());
    EXPECT_EQ(lastLogLine(), "I  nv.update.lexicon.ok  entries=1  version=2026.8.1");

    const LexiconPair next = signedPair(key, "2026.8.2");
    const fs::path nextFile = bodyFile(server, "next.json", next.lexicon);
    const nerevo::testing::TestKeyPair stranger = nerevo::testing::makeKeyPair();
    const fs::path strangerSignature =
        bodyFile(server, "stranger.sig", signedPair(stranger, "2026.8.2").signature);
    const fs::path notUtf8 = bodyFile(server, "broken.sig", "{\"alg\":\"\xc3\x28\"}");
    const json nextLexicon = {{"body_file", nextFile.string()}};
    struct Case {
        const char* what;
        json lexicon;
        json signature;
        std::string expected;
        std::chrono::milliseconds timeout = std::chrono::seconds(20);
    };
    const std::vector<Case> cases = {
        {"404", {{"status", 404}}, goodSignature, "股票词库更新源返回 HTTP 404，稍后再试。"},
        {"empty 200", json::object(), goodSignature, "股票词库更新源返回 HTTP 200，稍后再试。"},
        {"truncated",
         {{"body_file", nextFile.string()}, {"send", 20}},
         goodSignature,
         "连不上股票词库更新源：连接中途断开了。稍后再试。"},
        {"slow",
         {{"body_file", nextFile.string()}, {"trickle", 0.05}},
         goodSignature,
         "连不上股票词库更新源：请求超时。稍后再试。",
         std::chrono::seconds(1)},
        {"oversized lexicon",
         {{"fill", RecognitionService::maxLexiconBytes + 1}},
         goodSignature,
         "连不上股票词库更新源：返回的内容超过上限。稍后再试。"},
        {"oversized signature",
         nextLexicon,
         {{"fill", 64 * 1024 + 1}},
         "连不上股票词库更新源：返回的内容超过上限。稍后再试。"},
        {"wrong signature",
         nextLexicon,
         {{"body_file", strangerSignature.string()}},
         LexiconSignature::verify(next.lexicon, signedPair(stranger, "2026.8.2").signature,
                                  keysOf(key))
             ->description()},
        {"signature not UTF-8",
         nextLexicon,
         {{"body_file", notUtf8.string()}},
         LexiconSignature::verify(next.lexicon, "", keysOf(key))->description()},
    };
    for (const Case& c : cases) {
        serve(c.lexicon, c.signature);
        EXPECT_EQ(run(*schedulerFor(server, c.timeout)), c.expected) << c.what;
        EXPECT_EQ(settings.snapshot()->lexiconFailureText, c.expected) << c.what;
        EXPECT_EQ(installedPair(dataDir), good) << c.what;
        EXPECT_EQ(recognition.version(), "2026.8.1") << c.what << ": the loaded lexicon stays";
    }
}

TEST_F(LexiconDownloadTest, AServerWhoseCertificateDoesNotVerifyIsNotAsked) {
    const LexiconPair previous = signedPair(key, "2026.8.1");
    ASSERT_TRUE(std::holds_alternative<fs::path>(
        LexiconUpdater::install(dataDir, previous.lexicon, previous.signature)));
    for (const auto leaf :
         {TestCertificates::Leaf::otherName, TestCertificates::Leaf::unknownAuthority}) {
        HttpsTestServer server(*certificates, leaf);
        ASSERT_TRUE(server.started()) << server.error();
        const LexiconPair next = signedPair(key, "2026.8.2");
        server.setRoutes({{"/update/lexicon.json", {{"body", next.lexicon}}},
                          {"/update/lexicon.json.sig", {{"body", next.signature}}}});
        const auto scheduler = schedulerFor(server);
        EXPECT_EQ(run(*scheduler), "连不上股票词库更新源：服务器的证书没有通过验证。稍后再试。");
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(installedPair(dataDir), previous);
    }
}
