#include "platform/linux/curl/CurlHttpClient.h"

#include "platform/fake/FakePlatform.h"
#include "support/HttpsTestServer.h"
#include "support/WaitOnQueue.h"

#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace nerevo;
using namespace nerevo::platform;
using nerevo::test::HttpsTestServer;
using nerevo::test::TestCertificates;
using Kind = HttpTransportError::Kind;
using json = nlohmann::json;

namespace {

class CurlHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(certificates->ok()) << certificates->error(); }

    // One request to the end; the completion must run on the main queue's thread.
    HttpResult fetch(HttpClient& client, const std::string& url, HttpRequestOptions options = {}) {
        std::optional<HttpResult> result;
        bool onMain = false;
        client.get(url, options, [&](HttpResult r) {
            onMain = std::this_thread::get_id() == testThread;
            result = std::move(r);
        });
        EXPECT_TRUE(test::runUntil(main, [&] { return result.has_value(); })) << url;
        EXPECT_TRUE(onMain);
        return result.value_or(HttpTransportError::make(Kind::other, "no answer"));
    }

    std::unique_ptr<HttpClient> trustingClient() {
        return makeCurlHttpClient(main, certificates->authority());
    }

    const TestCertificates* certificates = &TestCertificates::shared();
    fake::ManualMainQueue main;
    const std::thread::id testThread = std::this_thread::get_id();
};

// A port that was free a moment ago: nothing listens there.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

TEST_F(CurlHttpClientTest, AnswersWithStatusAndBodyOrWhyNot) {
    HttpsTestServer server(*certificates);
    ASSERT_TRUE(server.started()) << server.error();
    server.setRoutes({
        {"/ok", {{"body", "你好"}}},
        {"/empty", json::object()},
        {"/exact", {{"fill", 1024}}},
        {"/big", {{"fill", 1025}}},
        {"/cut", {{"fill", 1000}, {"send", 100}}},
        {"/slow", {{"fill", 100}, {"trickle", 0.2}}},
        {"/moved", {{"status", 302}, {"headers", {{"Location", server.url("/ok")}}}}},
        {"/downgrade",
         {{"status", 302}, {"headers", {{"Location", "http://" + server.hostPort() + "/ok"}}}}},
        {"/teapot", {{"status", 418}, {"body", "short and stout"}}},
    });
    const std::unique_ptr<HttpClient> client = trustingClient();
    const auto response = [](int status, std::string body) -> HttpResult {
        return HttpResponse{status, std::move(body)};
    };
    const auto error = [](Kind kind) -> HttpResult { return HttpTransportError::make(kind); };
    // Generous time for every answer but the one that is meant to run out of it.
    struct Case {
        std::string path;
        HttpResult expected;
        std::chrono::milliseconds timeout = std::chrono::seconds(20);
    };
    const std::vector<Case> cases = {
        {"/ok", response(200, "你好")},
        {"/missing", response(404, "")},
        {"/empty", response(200, "")},
        {"/teapot", response(418, "short and stout")},
        {"/exact", response(200, std::string(1024, 'x'))},
        {"/big", error(Kind::tooLarge)},
        {"/cut", error(Kind::connectionCut)},
        {"/slow", error(Kind::timedOut), std::chrono::milliseconds(600)},
        {"/moved", response(200, "你好")},
    };
    HttpRequestOptions options;
    options.maxBodyBytes = 1024;
    for (const Case& c : cases) {
        options.timeout = c.timeout;
        EXPECT_EQ(fetch(*client, server.url(c.path), options), c.expected) << c.path;
    }
    options.timeout = std::chrono::seconds(20);

    // Nothing but HTTPS, not even through a redirect: the plain address is never asked for.
    const std::size_t asked = server.requests().size();
    for (const std::string& url :
         {server.url("/downgrade"), "http://" + server.hostPort() + "/ok"}) {
        const HttpResult refused = fetch(*client, url, options);
        ASSERT_TRUE(std::holds_alternative<HttpTransportError>(refused)) << url;
        EXPECT_EQ(std::get<HttpTransportError>(refused).kind, Kind::other) << url;
        EXPECT_FALSE(std::get<HttpTransportError>(refused).description.empty());
    }
    EXPECT_EQ(server.requests().size(), asked + 1) << "only the redirecting request";

    // A plain GET with no headers of ours: no cache control, no agent, no cookies.
    const json first = server.requests().front();
    EXPECT_EQ(first["method"], "GET");
    EXPECT_EQ(first["path"], "/ok");
    std::vector<std::string> headers;
    for (const auto& [name, value] : first["headers"].items()) {
        headers.push_back(name);
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"Accept", "Host"})); // sorted by name
}

TEST_F(CurlHttpClientTest, ACertificateThatDoesNotVerifyIsRefused) {
    using Leaf = TestCertificates::Leaf;
    struct Case {
        const char* what;
        Leaf leaf;
        bool trustTestAuthority;
    };
    for (const Case& c : {Case{"another name", Leaf::otherName, true},
                          Case{"an unknown authority", Leaf::unknownAuthority, true},
                          Case{"the system's store only", Leaf::localhost, false}}) {
        HttpsTestServer server(*certificates, c.leaf);
        ASSERT_TRUE(server.started()) << server.error();
        server.setRoutes({{"/ok", {{"body", "secret"}}}});
        const std::unique_ptr<HttpClient> client =
            c.trustTestAuthority ? trustingClient() : makeCurlHttpClient(main);
        EXPECT_EQ(fetch(*client, server.url("/ok")),
                  HttpResult(HttpTransportError::make(Kind::certificateRefused)))
            << c.what;
        EXPECT_TRUE(server.requests().empty()) << c.what << ": no request after the handshake";
    }
}

TEST_F(CurlHttpClientTest, NothingListeningIsRefused) {
    const std::unique_ptr<HttpClient> client = trustingClient();
    EXPECT_EQ(fetch(*client, "https://127.0.0.1:" + std::to_string(closedPort()) + "/"),
              HttpResult(HttpTransportError::make(Kind::refused)));
}

TEST_F(CurlHttpClientTest, AClientGoneWithARequestInFlightNeverAnswers) {
    HttpsTestServer server(*certificates);
    ASSERT_TRUE(server.started()) << server.error();
    server.setRoutes({{"/slow", {{"fill", 100}, {"trickle", 0.5}}}});
    bool answered = false;
    {
        const std::unique_ptr<HttpClient> client = trustingClient();
        client->get(server.url("/slow"), {}, [&](HttpResult) { answered = true; });
        client->get(server.url("/slow"), {}, [&](HttpResult) { answered = true; });
        ASSERT_TRUE(test::runUntil(main, [&] { return !server.requests().empty(); }));
    }
    main.runPending();
    EXPECT_FALSE(answered);
    EXPECT_EQ(server.requests().size(), 1u) << "the queued request was dropped unsent";
}

TEST_F(CurlHttpClientTest, DownloadsStreamTheBodyIntoANewPrivateFile) {
    HttpsTestServer server(*certificates);
    ASSERT_TRUE(server.started()) << server.error();
    const std::string archive(300 * 1024 + 7, 'a');
    server.setRoutes({
        {"/archive", {{"body", archive}}},
        {"/gone", {{"status", 410}, {"body", "gone"}}},
        {"/big", {{"fill", 300 * 1024 + 8}}},
        {"/cut", {{"fill", 300 * 1024}, {"send", 1000}}},
    });
    const std::unique_ptr<HttpClient> client = trustingClient();
    fake::TemporaryDirectory dir;
    const auto download = [&](const std::string& path,
                              const std::filesystem::path& file) -> HttpDownloadResult {
        std::optional<HttpDownloadResult> result;
        HttpRequestOptions options;
        options.maxBodyBytes = archive.size();
        client->download(server.url(path), options, file,
                         [&](HttpDownloadResult r) { result = std::move(r); });
        EXPECT_TRUE(test::runUntil(main, [&] { return result.has_value(); })) << path;
        return result.value_or(HttpTransportError::make(Kind::other, "no answer"));
    };

    const std::filesystem::path file = dir.path() / "archive.part";
    EXPECT_EQ(download("/archive", file), (HttpDownloadResult{HttpDownload{200, archive.size()}}));
    EXPECT_EQ(test::readAll(file), archive);
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Any status: the caller decides what the body means.
    EXPECT_EQ(download("/gone", dir.path() / "gone"), (HttpDownloadResult{HttpDownload{410, 4}}));
    EXPECT_EQ(test::readAll(dir.path() / "gone"), "gone");

    // A failed transfer leaves no file; a file already there is neither used nor touched.
    EXPECT_EQ(download("/big", dir.path() / "big"),
              (HttpDownloadResult{HttpTransportError::make(Kind::tooLarge)}));
    EXPECT_EQ(download("/cut", dir.path() / "cut"),
              (HttpDownloadResult{HttpTransportError::make(Kind::connectionCut)}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "big"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cut"));
    const HttpDownloadResult taken = download("/archive", file);
    ASSERT_TRUE(std::holds_alternative<HttpTransportError>(taken));
    EXPECT_EQ(std::get<HttpTransportError>(taken).kind, Kind::fileFailed);
    EXPECT_EQ(std::get<HttpTransportError>(taken).description,
              "下载的内容写不进文件：文件已经存在");
    EXPECT_EQ(std::get<HttpTransportError>(taken).detail, "File exists") << "for the log";
    EXPECT_EQ(test::readAll(file), archive);
    std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "link");
    EXPECT_TRUE(
        std::holds_alternative<HttpTransportError>(download("/archive", dir.path() / "link")));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
}
