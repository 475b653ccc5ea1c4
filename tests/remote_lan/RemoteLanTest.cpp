// Runs inside the private network of scripts/with-test-service.sh lan: two veth ends
// 10.231.0.1 and 10.231.0.2 with an avahi-daemon on both, and an outside address on loopback.

#include "platform/fake/FakePlatform.h"
#include "platform/linux/avahi/AvahiServiceDiscovery.h"
#include "remote/RemoteDiscovery.h"
#include "remote/RemoteErrors.h"
#include "remote/RemoteHTTPClient.h"
#include "remote/RemoteHTTPServer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::DnsServiceEvent;

namespace {

// Runs the main queue until the condition holds, for at most ten seconds.
template <class Condition>
bool pumpUntil(platform::fake::ManualMainQueue& main, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        main.runPending();
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::vector<std::string> addressTexts(const platform::ResolvedService& service) {
    std::vector<std::string> texts;
    for (const auto& address : service.addresses) {
        if (auto text = RemoteDiscovery::addressText(address)) {
            texts.push_back(*text);
        }
    }
    return texts;
}

} // namespace

TEST(AvahiServiceDiscovery, AdvertisesBrowsesResolvesAndWithdraws) {
    const auto dnssd = platform::makeAvahiServiceDiscovery();
    std::vector<std::string> failures;
    std::mutex failuresMutex;
    auto advertisement =
        dnssd->advertise({"禾鸢 · 局域网 · 0123abcd", "_nerevo._tcp", 4242,
                          RemoteHTTPServer::txtRecord({{"id", "0123abcd"}, {"r", "1"}})},
                         [&](const std::string& description) {
                             std::lock_guard lock(failuresMutex);
                             failures.push_back(description);
                         });

    platform::fake::ManualMainQueue main;
    std::vector<DnsServiceEvent> events;
    auto browse = dnssd->browse("_nerevo._tcp.", main,
                                [&](const DnsServiceEvent& event) { events.push_back(event); });
    const auto count = [&](DnsServiceEvent::Kind kind) {
        return std::count_if(events.begin(), events.end(),
                             [&](const DnsServiceEvent& e) { return e.kind == kind; });
    };
    ASSERT_TRUE(pumpUntil(main, [&] { return count(DnsServiceEvent::Kind::found) > 0; }));
    EXPECT_EQ(events[0].name, "禾鸢 · 局域网 · 0123abcd");

    browse->resolve(events[0].name);
    ASSERT_TRUE(pumpUntil(main, [&] {
        return count(DnsServiceEvent::Kind::resolved) > 0 &&
               addressTexts(events.back().service).size() == 2;
    }));
    // One service although it is seen on both interfaces; both of its addresses.
    EXPECT_EQ(count(DnsServiceEvent::Kind::found), 1);
    const auto& resolved = events.back().service;
    EXPECT_EQ(resolved.port, 4242);
    ASSERT_TRUE(resolved.txt);
    EXPECT_EQ(RemoteDiscovery::parseTXT(*resolved.txt),
              (RemoteTXT{{"id", "0123abcd"}, {"r", "1"}}));
    auto texts = addressTexts(resolved);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"10.231.0.1", "10.231.0.2"}));

    // A new TXT record is seen by the next resolve.
    advertisement->updateTxt(RemoteHTTPServer::txtRecord({{"id", "0123abcd"}, {"r", "2"}}));
    ASSERT_TRUE(pumpUntil(main, [&] {
        events.clear();
        browse->resolve("禾鸢 · 局域网 · 0123abcd");
        return pumpUntil(main, [&] { return !events.empty(); }) &&
               events.back().kind == DnsServiceEvent::Kind::resolved &&
               RemoteDiscovery::parseTXT(events.back().service.txt.value_or(""))["r"] == "2";
    }));

    advertisement.reset();
    ASSERT_TRUE(pumpUntil(main, [&] { return count(DnsServiceEvent::Kind::removed) > 0; }));
    std::this_thread::sleep_for(300ms);
    main.runPending();
    EXPECT_EQ(count(DnsServiceEvent::Kind::removed), 1);
    std::lock_guard lock(failuresMutex);
    EXPECT_TRUE(failures.empty());
}

TEST(AvahiServiceDiscovery, DiscoveredServerAnswersAtItsEndpoint) {
    const auto dnssd = platform::makeAvahiServiceDiscovery();
    RemoteHTTPServer server(dnssd.get());
    server.onRequest = [](RemoteHTTPRequest request, RemoteHTTPServer::Reply reply) {
        const std::string host = request.remoteHost.value_or("");
        reply(200, {{"Content-Type", "text/plain"}}, Bytes(host.begin(), host.end()));
    };
    std::promise<std::uint16_t> ready;
    server.onReady = [&](std::uint16_t port) { ready.set_value(port); };
    const std::string id = "89abcdef0123456789abcdef01234567";
    ASSERT_FALSE(server.start("禾鸢 · 书房 · 89abcdef",
                              {{"id", id}, {"name", "书房"}, {"platform", "mac"}, {"r", "7"}},
                              std::nullopt));
    const auto port = ready.get_future().get();

    platform::fake::ManualMainQueue main;
    RemoteDiscovery discovery(*dnssd, main);
    std::vector<std::vector<RemoteDiscovery::Peer>> reports;
    discovery.onChange = [&](const std::vector<RemoteDiscovery::Peer>& peers) {
        reports.push_back(peers);
    };
    discovery.start();
    ASSERT_TRUE(pumpUntil(main, [&] { return !reports.empty() && !reports.back().empty(); }));
    const auto peer = reports.back().at(0);
    EXPECT_EQ(peer.id, id);
    EXPECT_EQ(peer.name, "书房");
    EXPECT_EQ(peer.revision, 7u);
    EXPECT_EQ(peer.endpoint.port, port);
    EXPECT_EQ(peer.endpoint.host.rfind("10.231.0.", 0), 0u) << peer.endpoint.host;

    // The endpoint is only a hint, but it is where the server answers.
    std::promise<RemoteHTTPClient::Result> answer;
    const RemoteHTTPClient client;
    client.send(peer.endpoint, "GET", "/v1/info", {}, {}, 5.0,
                [&](RemoteHTTPClient::Result result) { answer.set_value(result); });
    const auto result = answer.get_future().get();
    const auto* response = std::get_if<RemoteHTTPClient::Response>(&result);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(std::string(response->body.begin(), response->body.end()), peer.endpoint.host);

    server.stop();
    ASSERT_TRUE(pumpUntil(main, [&] { return reports.back().empty(); }));
}

TEST(RemoteHTTPServerLan, PeerFromOutsideTheLocalNetworkIsRefusedUnread) {
    const char* outside = std::getenv("NEREVO_TEST_FOREIGN_ADDRESS");
    if (outside == nullptr) {
        GTEST_SKIP() << "no outside address (run through scripts/with-test-service.sh lan)";
    }
    RemoteHTTPServer server;
    std::atomic<int> handled{0};
    server.onRequest = [&](RemoteHTTPRequest, RemoteHTTPServer::Reply reply) {
        ++handled;
        reply(200, {}, {});
    };
    std::promise<std::uint16_t> ready;
    server.onReady = [&](std::uint16_t port) { ready.set_value(port); };
    ASSERT_FALSE(server.start("x", {}, 0));
    const auto port = ready.get_future().get();

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(::inet_pton(AF_INET, outside, &address.sin_addr), 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    address.sin_port = htons(port);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /v1/info HTTP/1.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    EXPECT_EQ(reply.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << reply;
    EXPECT_NE(reply.find(R"("code":"E_NOT_LOCAL_TARGET")"), std::string::npos);
    EXPECT_EQ(handled, 0);
}

// With no daemon to ask (a system bus where none listens), browsing fails at once and says that
// no discovery service runs, which the engine tells the user in those words. In a process of
// its own: the bus library keeps the first bus address it read.
TEST(AvahiServiceDiscovery, WithoutTheDaemonBrowsingFailsSayingNoServiceRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string kept = before ? before : "";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/nerevo-no-bus", 1);
    EXPECT_EXIT(
        {
            const auto dnssd = platform::makeAvahiServiceDiscovery();
            platform::fake::ManualMainQueue main;
            std::vector<DnsServiceEvent> events;
            auto browse = dnssd->browse("_nerevo._tcp.", main,
                                        [&](const DnsServiceEvent& e) { events.push_back(e); });
            const bool told = pumpUntil(main, [&] { return !events.empty(); });
            const bool missing = told && events[0].kind == DnsServiceEvent::Kind::browseFailed &&
                                 events[0].serviceMissing &&
                                 RemoteDiscovery::browseFailedMessage(events[0]) ==
                                     RemoteDiscovery::serviceMissingMessage;
            std::fprintf(stderr, "%s\n", told ? events[0].description.c_str() : "no event");
            std::_Exit(missing ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    if (before) {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", kept.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}
