// The server and the client over real sockets on the loopback interface.

#include "platform/fake/FakeDnsServiceDiscovery.h"
#include "remote/RemoteErrors.h"
#include "remote/RemoteHTTPClient.h"
#include "remote/RemoteHTTPServer.h"
#include "remote/RemoteText.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace nerevo;
using namespace std::chrono_literals;

namespace {

// Values handed over from other threads, waited for with a bound.
template <class T>
class Inbox {
public:
    void put(T value) {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(std::move(value));
        }
        ready_.notify_all();
    }
    std::optional<T> take(std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, limit, [&] { return !values_.empty(); })) {
            return std::nullopt;
        }
        T value = std::move(values_.front());
        values_.pop_front();
        return value;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> values_;
};

// A plain TCP socket, to send exactly the bytes a test wants.
class RawSocket {
public:
    RawSocket()
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~RawSocket() { close(); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    // From a loopback address of its own choosing (all of 127/8 is this machine's).
    bool connect(std::uint16_t port, const char* from = nullptr) {
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &source.sin_addr);
            if (::bind(fd_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
                return false;
            }
        }
        const auto address = loopback(port);
        return ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // Binds the wildcard address (IPv4); port 0 picks one.
    bool listen(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        return ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(fd_, 16) == 0;
    }
    std::uint16_t localPort() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    int accept() const { return ::accept(fd_, nullptr, nullptr); }
    void send(std::string_view bytes) const {
        while (!bytes.empty()) {
            const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void shutdownSend() const { ::shutdown(fd_, SHUT_WR); }
    // Every send leaves at once as a segment of its own.
    void sendAtOnce() const {
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    struct Received {
        std::string bytes;
        bool closedByPeer = false;
    };
    // Everything until the peer closes, or until the time runs out.
    Received readToEnd(std::chrono::milliseconds limit = 5000ms) const {
        Received received;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[65536];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd watch{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&watch, 1, static_cast<int>(left.count())) <= 0) {
                return received;
            }
            const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                received.closedByPeer = true;
                return received;
            }
            received.bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
};

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class RemoteHTTPLoopbackTest : public ::testing::Test {
protected:
    // Starts the server on any free port and waits until it is ready.
    std::uint16_t startServer(RemoteHTTPServer& server) {
        server.onReady = [this](std::uint16_t port) { ready.put(port); };
        server.onError = [this](const std::string& text) { errors.put(text); };
        EXPECT_FALSE(server.start("禾鸢 · test · 0123abcd", {{"id", "x"}}, 0));
        return ready.take().value_or(0);
    }

    RemoteHTTPClient::Result send(std::uint16_t port, std::string method, std::string path,
                                  RemoteHTTPHeaders headers = {}, Bytes body = {},
                                  double timeout = 5.0) {
        Inbox<RemoteHTTPClient::Result> results;
        client.send({"127.0.0.1", port}, std::move(method), std::move(path), std::move(headers),
                    std::move(body), timeout,
                    [&](RemoteHTTPClient::Result result) { results.put(std::move(result)); });
        auto result = results.take(10000ms);
        EXPECT_TRUE(result);
        return result.value_or(RemoteClientError::timeout);
    }

    Inbox<std::uint16_t> ready;
    Inbox<std::string> errors;
    RemoteHTTPClient client;
};

const RemoteHTTPClient::Response* responseOf(const RemoteHTTPClient::Result& result) {
    return std::get_if<RemoteHTTPClient::Response>(&result);
}

} // namespace

TEST_F(RemoteHTTPLoopbackTest, RoundTrip) {
    RemoteHTTPServer server;
    Inbox<RemoteHTTPRequest> requests;
    std::vector<std::thread> repliers;
    server.onRequest = [&](RemoteHTTPRequest request, RemoteHTTPServer::Reply reply) {
        Bytes body = request.body;
        requests.put(std::move(request));
        // A reply may come later, from another thread, and only once.
        repliers.emplace_back([reply, body] {
            reply(201, {{"Content-Type", "application/json"}}, body);
            reply(500, {}, {});
        });
    };
    const auto port = startServer(server);
    ASSERT_NE(port, 0);
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(server.state(), RemoteHTTPServer::ListenerState::listening);

    const auto result = send(port, "POST", "/v1/open?x=1", {{"Content-Type", "application/json"}},
                             Bytes{'{', '"', 'a', '"', ':', '1', '}'});
    const auto* response = responseOf(result);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(text(response->body), R"({"a":1})");

    const auto request = requests.take();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->path, "/v1/open?x=1");
    EXPECT_EQ(request->headers.at("content-type"), "application/json");
    EXPECT_EQ(request->headers.at("host"), "nerevo");
    EXPECT_EQ(request->headers.at("connection"), "close");
    // An IPv4 peer of the dual-stack socket is named by its plain address.
    EXPECT_EQ(request->remoteHost, "127.0.0.1");

    for (auto& replier : repliers) {
        replier.join();
    }
    EXPECT_EQ(errors.size(), 0u);
}

TEST_F(RemoteHTTPLoopbackTest, SplitDeliveriesAndServerRefusals) {
    RemoteHTTPServer server;
    Inbox<RemoteHTTPRequest> requests;
    server.onRequest = [&](RemoteHTTPRequest request, RemoteHTTPServer::Reply reply) {
        requests.put(request);
        reply(200, {{"X-Trace", "t"}}, request.body);
    };
    const auto port = startServer(server);

    RawSocket split;
    ASSERT_TRUE(split.connect(port));
    for (const std::string_view piece :
         {"POST /a HTTP/1.1\r\nContent-", "Length: 3\r\n\r", "\nab", "c"}) {
        split.send(piece);
        std::this_thread::sleep_for(20ms);
    }
    const auto reply = split.readToEnd();
    EXPECT_TRUE(reply.closedByPeer);
    EXPECT_EQ(reply.bytes, "HTTP/1.1 200 OK\r\nCache-Control: no-store\r\nConnection: close\r\n"
                           "Content-Length: 3\r\nX-Trace: t\r\n\r\nabc");

    // More than 73,728 bytes that never form a request: 413.
    RawSocket flood;
    ASSERT_TRUE(flood.connect(port));
    flood.send("POST /a HTTP/1.1\r\nX-Pad: " +
               std::string(RemoteHTTPServer::maxBufferedBytes, 'p'));
    const auto tooLarge = flood.readToEnd();
    ASSERT_EQ(tooLarge.bytes.rfind("HTTP/1.1 413 Payload Too Large\r\n", 0), 0u);
    EXPECT_NE(tooLarge.bytes.find("Content-Type: application/json; charset=utf-8\r\n"),
              std::string::npos);
    EXPECT_NE(tooLarge.bytes.find(R"("code":"E_TOO_LARGE")"), std::string::npos);

    // A peer that ends its side before a whole request gets no reply.
    RawSocket quitter;
    ASSERT_TRUE(quitter.connect(port));
    quitter.send("GET /v1/info HTTP/1.1\n\n");
    quitter.shutdownSend();
    const auto nothing = quitter.readToEnd();
    EXPECT_TRUE(nothing.closedByPeer);
    EXPECT_EQ(nothing.bytes, "");
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(RemoteHTTPLoopbackTest, SlowClientIsCutAtTheDeadline) {
    RemoteHTTPServer server(nullptr, {32, 200ms});
    std::atomic<int> handled{0};
    server.onRequest = [&](RemoteHTTPRequest, RemoteHTTPServer::Reply) { ++handled; };
    const auto port = startServer(server);
    RawSocket slow;
    ASSERT_TRUE(slow.connect(port));
    slow.send("GET /v1/in");
    const auto received = slow.readToEnd();
    EXPECT_TRUE(received.closedByPeer);
    EXPECT_EQ(received.bytes, "");
    EXPECT_EQ(handled, 0);
}

TEST_F(RemoteHTTPLoopbackTest, ConnectionsBeyondTheCapsAreRefused) {
    RemoteHTTPServer server;
    server.onRequest = [](RemoteHTTPRequest, RemoteHTTPServer::Reply reply) {
        reply(200, {}, Bytes{'o', 'k'});
    };
    const auto port = startServer(server);
    std::vector<std::unique_ptr<RawSocket>> open;
    const auto connectFrom = [&](const char* host) {
        open.push_back(std::make_unique<RawSocket>());
        EXPECT_TRUE(open.back()->connect(port, host)) << host;
        return open.back().get();
    };
    // A refused connection is closed at once; an accepted one waits for its request.
    const auto refused = [](RawSocket* socket, std::chrono::milliseconds wait = 2000ms) {
        const auto received = socket->readToEnd(wait);
        return received.closedByPeer && received.bytes.empty();
    };

    // 32 idle connections from one machine: it holds a quarter of the slots, the rest are
    // refused, and a request from another machine is answered.
    for (int i = 0; i < 32; ++i) {
        connectFrom("127.0.0.2");
    }
    EXPECT_FALSE(refused(open[7].get(), 200ms));
    EXPECT_TRUE(refused(open[8].get()));
    EXPECT_TRUE(refused(open[31].get()));
    const auto answered = send(port, "GET", "/v1/info");
    ASSERT_TRUE(responseOf(answered));
    EXPECT_EQ(text(responseOf(answered)->body), "ok");

    // Three more machines fill the server: a fifth finds no slot at all.
    open.resize(8);
    for (const char* host : {"127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
        for (int i = 0; i < 8; ++i) {
            connectFrom(host);
        }
    }
    EXPECT_FALSE(refused(open.back().get(), 200ms));
    EXPECT_TRUE(refused(connectFrom("127.0.0.6")));

    // The 32 are still served.
    open[5]->send("GET /v1/info HTTP/1.1\r\n\r\n");
    const auto served = open[5]->readToEnd();
    EXPECT_NE(served.bytes.find("\r\n\r\nok"), std::string::npos);

    // A slot that frees up takes a new connection again.
    open.clear();
    bool servedAgain = false;
    for (int attempt = 0; attempt < 50 && !servedAgain; ++attempt) {
        const auto result = send(port, "GET", "/v1/info");
        servedAgain = responseOf(result) != nullptr;
        if (!servedAgain) {
            std::this_thread::sleep_for(20ms);
        }
    }
    EXPECT_TRUE(servedAgain);
}

TEST_F(RemoteHTTPLoopbackTest, DefaultPortTakenFallsBackToARandomOne) {
    platform::fake::ScriptedDnsServiceDiscovery dnssd;
    RemoteHTTPServer server(&dnssd);
    server.onRequest = [](RemoteHTTPRequest, RemoteHTTPServer::Reply reply) { reply(200, {}, {}); };
    server.onReady = [this](std::uint16_t port) { ready.put(port); };
    server.onError = [this](const std::string& text) { errors.put(text); };

    // Held here; when another program holds it already, it is just as taken.
    RawSocket holder;
    holder.listen(RemoteProtocol::defaultPort);

    ASSERT_FALSE(server.start("禾鸢 · test · 0123abcd", {{"id", "x"}, {"v", "1"}}, std::nullopt));
    const auto port = ready.take();
    ASSERT_TRUE(port);
    if (*port == RemoteProtocol::defaultPort) {
        GTEST_SKIP() << "the default port's other holder let go of it meanwhile";
    }
    const auto error = errors.take();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("端口 25181 不可用，改用随机端口：", 0), 0u) << *error;
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(errors.size(), 0u);
    EXPECT_TRUE(responseOf(send(*port, "GET", "/v1/info")));

    const auto published = dnssd.advertisements();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].service.port, *port);
    EXPECT_EQ(published[0].service.type, "_nerevo._tcp");
    EXPECT_EQ(published[0].service.name, "禾鸢 · test · 0123abcd");
    EXPECT_EQ(published[0].service.txt, std::string("\x04id=x\x03v=1"));

    server.updateTXT({{"id", "x"}, {"pairing", "1"}});
    EXPECT_EQ(dnssd.advertisements()[0].service.txt, std::string("\x04id=x\x09pairing=1"));
    server.stop();
    EXPECT_TRUE(dnssd.advertisements()[0].withdrawn);
    EXPECT_EQ(server.state(), RemoteHTTPServer::ListenerState::stopped);
    EXPECT_FALSE(server.port());
}

TEST_F(RemoteHTTPLoopbackTest, GivenPortTakenIsAVisibleFailure) {
    RemoteHTTPServer first;
    const auto port = startServer(first);
    ASSERT_NE(port, 0);

    // Never two listeners on one port (no SO_REUSEPORT), and no fallback for a given port.
    RemoteHTTPServer second;
    Inbox<std::string> secondErrors;
    second.onError = [&](const std::string& text) { secondErrors.put(text); };
    second.onReady = [&](std::uint16_t) { secondErrors.put("ready"); };
    EXPECT_FALSE(second.start("other", {}, port));
    const auto error = secondErrors.take();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("监听失败：", 0), 0u) << *error;
    EXPECT_EQ(second.state(), RemoteHTTPServer::ListenerState::failed);
    EXPECT_FALSE(second.port());
    EXPECT_FALSE(secondErrors.take(100ms));
}

TEST_F(RemoteHTTPLoopbackTest, StopLeavesAcceptedConnectionsAlone) {
    RemoteHTTPServer server;
    server.onRequest = [&](RemoteHTTPRequest, RemoteHTTPServer::Reply reply) {
        server.stop(); // from the server's own thread
        reply(200, {}, Bytes{'o', 'k'});
    };
    const auto port = startServer(server);
    const auto result = send(port, "GET", "/v1/info");
    ASSERT_TRUE(responseOf(result));
    EXPECT_EQ(text(responseOf(result)->body), "ok");
    EXPECT_FALSE(server.port());
    RawSocket late;
    EXPECT_FALSE(late.connect(port));
}

TEST_F(RemoteHTTPLoopbackTest, StopWaitsForABusyHandlerButNeverForItsReply) {
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> busy{false};
    Inbox<RemoteHTTPServer::Reply> kept;
    platform::fake::ScriptedDnsServiceDiscovery dnssd;
    RemoteHTTPServer server(&dnssd);
    server.onRequest = [&](RemoteHTTPRequest, RemoteHTTPServer::Reply reply) {
        busy = true;
        entered.set_value();
        released.wait();
        std::this_thread::sleep_for(100ms); // still busy while the owner stops
        kept.put(std::move(reply));
        busy = false;
    };
    const auto port = startServer(server);
    Inbox<RemoteHTTPClient::Result> results;
    client.send({"127.0.0.1", port}, "GET", "/v1/state", {}, {}, 5.0,
                [&](RemoteHTTPClient::Result result) { results.put(std::move(result)); });
    ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);

    // Handlers call it themselves: it never waits for one.
    server.updateTXT({{"pairing", "1"}});
    release.set_value();
    server.stop();
    EXPECT_FALSE(busy) << "stop returned while a handler of its start still ran";

    // The reply outlives the stop and a new start.
    EXPECT_FALSE(server.start("again", {}, 0));
    EXPECT_EQ(server.state(), RemoteHTTPServer::ListenerState::listening);
    const auto reply = kept.take();
    ASSERT_TRUE(reply);
    (*reply)(200, {}, {});
    const auto result = results.take();
    ASSERT_TRUE(result);
    EXPECT_TRUE(responseOf(*result));
    ASSERT_EQ(dnssd.advertisements().size(), 2u);
    EXPECT_EQ(dnssd.advertisements()[0].service.txt, std::string("\x09pairing=1"));
}

TEST_F(RemoteHTTPLoopbackTest, NothingQueuedByAStartRunsAfterItsStop) {
    // The default port taken: the start's report of it and the ready of its random port are
    // queued together on the server's thread; the owner stops while the first still runs.
    RawSocket holder;
    holder.listen(RemoteProtocol::defaultPort);
    Inbox<std::string> first;
    std::promise<void> stopping;
    auto stopped = stopping.get_future().share();
    std::atomic<int> oldReady{0};
    RemoteHTTPServer server;
    server.onError = [&](const std::string&) {
        first.put("error");
        stopped.wait();
        std::this_thread::sleep_for(100ms);
    };
    server.onReady = [&](std::uint16_t) {
        if (++oldReady == 1) {
            first.put("ready");
        }
    };
    ASSERT_FALSE(server.start("禾鸢 · test · 0123abcd", {}, std::nullopt));
    const auto event = first.take();
    stopping.set_value();
    ASSERT_TRUE(event);
    if (*event == "ready") {
        GTEST_SKIP() << "the default port's other holder let go of it meanwhile";
    }
    server.stop();

    // Whatever the old start still had queued would run before the new start's calls.
    server.onError = [this](const std::string& text) { errors.put(text); };
    server.onReady = [this](std::uint16_t port) { ready.put(port); };
    ASSERT_FALSE(server.start("again", {}, 0));
    EXPECT_TRUE(ready.take());
    EXPECT_EQ(oldReady, 0);
    EXPECT_EQ(errors.size(), 0u);
}

TEST_F(RemoteHTTPLoopbackTest, ClientRefusesOversizedResponses) {
    RemoteHTTPServer server;
    server.onRequest = [](RemoteHTTPRequest request, RemoteHTTPServer::Reply reply) {
        if (request.path == "/big-body") {
            reply(200, {}, Bytes(RemoteProtocol::maxBodyBytes + 1, 'b'));
        } else if (request.path == "/big-head") {
            reply(200, {{"X-Pad", std::string(RemoteHTTPClient::maxHeaderBytes, 'p')}}, {});
        } else {
            reply(404, {}, Bytes(RemoteProtocol::maxBodyBytes, 'b'));
        }
    };
    const auto port = startServer(server);
    EXPECT_EQ(send(port, "GET", "/big-body"),
              RemoteHTTPClient::Result(RemoteClientError::badResponse));
    EXPECT_EQ(send(port, "GET", "/big-head"),
              RemoteHTTPClient::Result(RemoteClientError::badResponse));
    const auto largest = send(port, "GET", "/largest");
    ASSERT_TRUE(responseOf(largest));
    EXPECT_EQ(responseOf(largest)->status, 404);
    EXPECT_EQ(responseOf(largest)->body.size(), std::size_t(RemoteProtocol::maxBodyBytes));
}

TEST_F(RemoteHTTPLoopbackTest, ClientTimeoutsAndConnectionErrors) {
    // A peer that takes the connection and never answers.
    RawSocket silent;
    ASSERT_TRUE(silent.listen(0));
    EXPECT_EQ(send(silent.localPort(), "GET", "/v1/info", {}, {}, 0.2),
              RemoteHTTPClient::Result(RemoteClientError::timeout));

    // A peer that reads the request and closes without a response.
    RawSocket closer;
    ASSERT_TRUE(closer.listen(0));
    std::thread peer([&] {
        const int fd = closer.accept();
        char buffer[1024];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        const std::string unreadable = "HTTP/1.1 abc\r\n\r\n";
        ::send(fd, unreadable.data(), unreadable.size(), MSG_NOSIGNAL);
        ::close(fd);
    });
    EXPECT_EQ(send(closer.localPort(), "POST", "/v1/open", {}, Bytes{'x'}),
              RemoteHTTPClient::Result(RemoteClientError::badResponse));
    peer.join();

    // Nobody listening.
    std::uint16_t unused = 0;
    {
        RawSocket probe;
        ASSERT_TRUE(probe.listen(0));
        unused = probe.localPort();
    }
    const auto refused = send(unused, "GET", "/v1/info");
    ASSERT_TRUE(std::holds_alternative<std::error_code>(refused));
    EXPECT_EQ(std::get<std::error_code>(refused), std::errc::connection_refused);
}

TEST_F(RemoteHTTPLoopbackTest, ClientGoneEndsItsRequestsAndWaitsForTheirThreads) {
    RawSocket silent;
    ASSERT_TRUE(silent.listen(0));
    std::atomic<bool> completed = false;
    std::optional<RemoteHTTPClient::Result> result;
    const auto started = std::chrono::steady_clock::now();
    {
        const RemoteHTTPClient going;
        going.send({"127.0.0.1", silent.localPort()}, "GET", "/v1/info", {}, {}, 30.0,
                   [&](RemoteHTTPClient::Result r) {
                       // Long enough that a destructor which did not wait would return first.
                       std::this_thread::sleep_for(200ms);
                       result = std::move(r);
                       completed = true;
                   });
    }
    EXPECT_TRUE(completed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_TRUE(result && std::holds_alternative<std::error_code>(*result));
    EXPECT_EQ(std::get<std::error_code>(*result), std::errc::operation_canceled);

    // The last reference to a client may go in one of its own completions, on that request's
    // thread: it cannot wait for itself.
    // (What the thread touches after the test has its answer is its own.)
    const auto gone = std::make_shared<Inbox<bool>>();
    auto last = std::make_shared<RemoteHTTPClient>();
    last->send({"127.0.0.1", silent.localPort()}, "GET", "/v1/info", {}, {}, 0.1,
               [gone, keep = last](RemoteHTTPClient::Result) mutable {
                   keep.reset();
                   gone->put(true);
               });
    last.reset();
    EXPECT_TRUE(gone->take());
}

TEST(RemoteHTTPServerName, AdvertisedNameFitsOneDNSLabel) {
    platform::fake::ScriptedDnsServiceDiscovery dnssd;
    RemoteHTTPServer server(&dnssd);
    Inbox<std::uint16_t> ready;
    server.onReady = [&](std::uint16_t port) { ready.put(port); };
    // 10 bytes, then families of 18 bytes each that must never be cut apart: two fit in 63.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string name = "禾鸢 · ";
    for (int i = 0; i < 4; ++i) {
        name += family;
    }
    ASSERT_FALSE(server.start(name, {}, 0));
    ASSERT_TRUE(ready.take());
    const auto published = dnssd.advertisements().at(0).service.name;
    EXPECT_EQ(published, "禾鸢 · " + family + family);
    EXPECT_LE(published.size(), RemoteHTTPServer::maxServiceNameBytes);
    EXPECT_EQ(RemoteText::prefixFittingBytes("abc", 3), "abc");
    EXPECT_EQ(RemoteText::prefixFittingBytes("ab" + family, 10), "ab");
}

TEST_F(RemoteHTTPLoopbackTest, RestartTakesTheSamePortAgain) {
    RemoteHTTPServer server;
    server.onRequest = [](RemoteHTTPRequest, RemoteHTTPServer::Reply reply) { reply(200, {}, {}); };
    const auto port = startServer(server);
    ASSERT_NE(port, 0);
    for (int round = 0; round < 20; ++round) {
        server.stop();
        EXPECT_FALSE(server.start("again", {}, port));
        EXPECT_EQ(server.state(), RemoteHTTPServer::ListenerState::listening) << round;
        EXPECT_EQ(ready.take(), port);
    }
    EXPECT_FALSE(errors.take(100ms));
    EXPECT_TRUE(responseOf(send(port, "GET", "/v1/info")));
}

TEST_F(RemoteHTTPLoopbackTest, ARequestThatCanNeverBeAnsweredIsClosed) {
    // One connection at a time: a lost reply that held its connection would shut out every later
    // request.
    RemoteHTTPServer server(nullptr, {1, 10s});
    server.onRequest = [](RemoteHTTPRequest request, RemoteHTTPServer::Reply reply) {
        if (request.path != "/dropped") {
            reply(200, {}, Bytes{'o', 'k'});
        }
    };
    const auto port = startServer(server);
    EXPECT_EQ(send(port, "GET", "/dropped", {}, {}, 5.0),
              RemoteHTTPClient::Result(RemoteClientError::badResponse));
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        const auto result = send(port, "GET", "/v1/info");
        served = responseOf(result) && text(responseOf(result)->body) == "ok";
        if (!served) {
            std::this_thread::sleep_for(20ms);
        }
    }
    EXPECT_TRUE(served);

    RemoteHTTPServer unrouted(nullptr, {1, 10s});
    const auto unroutedPort = startServer(unrouted);
    EXPECT_EQ(send(unroutedPort, "GET", "/v1/info", {}, {}, 5.0),
              RemoteHTTPClient::Result(RemoteClientError::badResponse));
}

TEST_F(RemoteHTTPLoopbackTest, ServerDestroyedWhileARequestIsInFlight) {
    Inbox<RemoteHTTPServer::Reply> replies;
    Inbox<RemoteHTTPClient::Result> results;
    std::optional<RemoteHTTPServer::Reply> held;
    {
        RemoteHTTPServer server;
        server.onRequest = [&](RemoteHTTPRequest, RemoteHTTPServer::Reply reply) {
            replies.put(std::move(reply));
        };
        const auto port = startServer(server);
        client.send({"127.0.0.1", port}, "GET", "/v1/state", {}, {}, 5.0,
                    [&](RemoteHTTPClient::Result result) { results.put(std::move(result)); });
        held = replies.take();
        ASSERT_TRUE(held);
    }
    // The connection ended with the server; a reply that comes afterwards goes nowhere.
    const auto result = results.take();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, RemoteHTTPClient::Result(RemoteClientError::badResponse));
    (*held)(200, {}, Bytes{'o', 'k'});
    held.reset();
}

// A head of 60 KB of short lines, then the body a byte at a time, from several peers at once:
// each request arrives as if sent in one piece, and requests of others are answered meanwhile
// without waiting behind them.
TEST_F(RemoteHTTPLoopbackTest, TrickledBodiesReadAsOnePieceAndHoldUpNobody) {
    RemoteHTTPServer server;
    server.onRequest = [](RemoteHTTPRequest request, RemoteHTTPServer::Reply reply) {
        const auto headers = std::to_string(request.headers.size());
        reply(200, {{"X-Headers", headers}}, request.body);
    };
    const auto port = startServer(server);
    std::string head = "POST /v1/open HTTP/1.1\r\nContent-Length: 200\r\n";
    for (int line = 0; head.size() < 60000; ++line) {
        char name[16];
        std::snprintf(name, sizeof name, "h%04x: v\r\n", line);
        head += name;
    }
    head += "\r\n";
    std::string body;
    for (int i = 0; i < 200; ++i) {
        body.push_back(static_cast<char>('a' + i % 26));
    }

    RawSocket whole;
    ASSERT_TRUE(whole.connect(port));
    whole.send(head + body);
    const auto expected = whole.readToEnd();
    ASSERT_EQ(expected.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    ASSERT_TRUE(expected.bytes.ends_with(body));

    constexpr int kTricklers = 8;
    std::vector<std::string> replies(kTricklers);
    std::atomic<int> headsSent{0};
    std::atomic<bool> trickle{false};
    std::atomic<int> trickling{kTricklers};
    std::vector<std::thread> tricklers;
    for (int t = 0; t < kTricklers; ++t) {
        tricklers.emplace_back([&, t] {
            // From another machine than the probes, which one machine's share would refuse.
            RawSocket socket;
            const bool connected = socket.connect(port, "127.0.0.2");
            if (connected) {
                socket.sendAtOnce();
                socket.send(head);
            }
            ++headsSent;
            while (!trickle) {
                std::this_thread::sleep_for(1ms);
            }
            if (connected) {
                for (const char c : body) {
                    socket.send(std::string_view(&c, 1));
                    std::this_thread::sleep_for(500us);
                }
                replies[t] = socket.readToEnd().bytes;
            }
            --trickling;
        });
    }
    // The time from sending a small request to the end of its answer.
    const auto probe = [port] {
        RawSocket socket;
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_TRUE(socket.connect(port));
        socket.send("GET /v1/info HTTP/1.1\r\n\r\n");
        EXPECT_EQ(socket.readToEnd().bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - sent);
    };
    // Each head is parsed once, which takes a while in a slow build, and requests sent meanwhile
    // wait behind that. Once one goes through quickly again, the trickles begin.
    while (headsSent < kTricklers) {
        std::this_thread::sleep_for(1ms);
    }
    for (int attempt = 0; attempt < 500 && probe() >= 10ms; ++attempt) {
    }
    trickle = true;
    std::vector<std::chrono::microseconds> waits;
    while (trickling > 0) {
        waits.push_back(probe());
    }
    for (auto& trickler : tricklers) {
        trickler.join();
    }
    for (const auto& reply : replies) {
        EXPECT_EQ(reply, expected.bytes);
    }
    // Nine in ten within 10 ms (the machine's own load may delay one now and then); waiting
    // behind the trickles held every one up by tens of ms.
    ASSERT_FALSE(waits.empty());
    std::sort(waits.begin(), waits.end());
    EXPECT_LT(waits[waits.size() * 9 / 10], 10ms)
        << waits.size() << " requests, slowest " << waits.back().count() << " µs";
}
