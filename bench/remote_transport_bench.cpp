// Cost of the cross-device transport per request: framing, the server's work for a request
// over a real socket, TXT parsing, and the pair store's send reservation and replay check
// (which write the pair file).

#include "platform/fake/FakeCredentialStore.h"
#include "platform/fake/FakePlatform.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemoteDiscovery.h"
#include "remote/RemoteHTTPClient.h"
#include "remote/RemoteHTTPServer.h"
#include "remote/RemotePairStore.h"

#include <fstream>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

using namespace nerevo;

namespace {

std::string sealedRequest(std::size_t bodyBytes) {
    return "POST /v1/open HTTP/1.1\r\nConnection: close\r\nContent-Length: " +
           std::to_string(bodyBytes) +
           "\r\nContent-Type: application/x-nerevo-aead\r\nHost: nerevo\r\n\r\n" +
           std::string(bodyBytes, 'c');
}

RemotePairRecord pairRecord() {
    RemotePairRecord record;
    record.peerId = "ffeeddccbbaa99887766554433221100";
    record.peerName = "书房的电脑";
    record.peerPlatform = "win";
    record.pairId = "0123456789abcdef";
    record.key = RemoteCrypto::base64URLEncode(Bytes(32, 0x5a));
    record.role = RemoteRole::initiator;
    record.createdAt = 1767225600;
    return record;
}

void BM_ParseRequest(benchmark::State& state) {
    const std::string bytes = sealedRequest(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RemoteHTTPServer::parseRequest(bytes, "192.168.1.20"));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseRequest)->Arg(200)->Arg(65536);

// The largest buffer that is parsed again after a delivery without forming a request.
void BM_ParseRequestIncompleteAtTheCap(benchmark::State& state) {
    const std::string bytes(RemoteHTTPServer::maxBufferedBytes, 'p');
    for (auto _ : state) {
        benchmark::DoNotOptimize(RemoteHTTPServer::parseRequest(bytes, std::nullopt));
    }
}
BENCHMARK(BM_ParseRequestIncompleteAtTheCap);

// A head of about 60 KB of short header lines.
std::string longHead(std::size_t bodyBytes) {
    std::string head =
        "POST /v1/open HTTP/1.1\r\nContent-Length: " + std::to_string(bodyBytes) + "\r\n";
    for (int line = 0; head.size() < 60000; ++line) {
        head += "h" + std::to_string(line) + ": v\r\n";
    }
    return head + "\r\n";
}

// The server's thread, known from the first request it handles.
struct ServerThread {
    pid_t id = 0;
    clockid_t clock{};

    double cpuSeconds() const {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }
    bool isWaiting() const {
        std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto end = line.rfind(") ");
        return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
    }
    // Until the thread has run since the moment given and waits again: it has read what was
    // sent before that moment, alone.
    void waitUntilServed(double since) const {
        for (int spin = 0; spin < 1000000; ++spin) {
            if (cpuSeconds() > since && isWaiting()) {
                return;
            }
            std::this_thread::yield();
        }
    }
};

// Sends the request in one write, or the head in one write and then the body a byte at a time,
// each byte read by the server on its own; reads the reply to its end.
void sendRequest(std::uint16_t port, const std::string& head, const std::string& body,
                 const ServerThread* trickleTo) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const auto sendAll = [fd](std::string_view bytes) {
        while (!bytes.empty()) {
            const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    };
    if (trickleTo != nullptr) {
        sendAll(head);
        for (const char c : body) {
            const double since = trickleTo->cpuSeconds();
            sendAll(std::string_view(&c, 1));
            trickleTo->waitUntilServed(since);
        }
    } else {
        sendAll(head + body);
    }
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
}

// CPU time the server's thread spends on one request with a 60 KB head and a 200-byte body,
// sent in one piece or with the body a byte at a time (server_cpu_us per request).
void BM_ServerCpuPerRequest(benchmark::State& state) {
    const bool trickle = state.range(0) != 0;
    RemoteHTTPServer server;
    std::promise<std::uint16_t> ready;
    std::promise<ServerThread> serverThread;
    bool known = false;
    server.onReady = [&](std::uint16_t port) { ready.set_value(port); };
    server.onRequest = [&](RemoteHTTPRequest, RemoteHTTPServer::Reply reply) {
        if (!known) {
            known = true;
            ServerThread thread{static_cast<pid_t>(::gettid()), {}};
            pthread_getcpuclockid(pthread_self(), &thread.clock);
            serverThread.set_value(thread);
        }
        reply(200, {}, {});
    };
    server.start("bench", {}, 0);
    const auto port = ready.get_future().get();
    const std::string body(200, 'b');
    const std::string head = longHead(body.size());
    sendRequest(port, head, body, nullptr);
    const ServerThread thread = serverThread.get_future().get();
    double serverSeconds = 0;
    for (auto _ : state) {
        const double before = thread.cpuSeconds();
        sendRequest(port, head, body, trickle ? &thread : nullptr);
        serverSeconds += thread.cpuSeconds() - before;
    }
    state.counters["server_cpu_us"] =
        benchmark::Counter(serverSeconds * 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ServerCpuPerRequest)->ArgName("trickle")->Arg(0)->Iterations(40);
BENCHMARK(BM_ServerCpuPerRequest)->ArgName("trickle")->Arg(1)->Iterations(10);

void BM_ParseResponse(benchmark::State& state) {
    const std::string bytes =
        "HTTP/1.1 200 OK\r\nCache-Control: no-store\r\nConnection: close\r\n"
        "Content-Length: 300\r\nContent-Type: application/x-nerevo-aead\r\n\r\n" +
        std::string(300, 'r');
    for (auto _ : state) {
        benchmark::DoNotOptimize(RemoteHTTPClient::parseResponse(bytes));
    }
}
BENCHMARK(BM_ParseResponse);

void BM_ParseTXT(benchmark::State& state) {
    const std::string txt = RemoteHTTPServer::txtRecord({{"v", "1"},
                                                         {"min", "1"},
                                                         {"id", "00112233445566778899aabbccddeeff"},
                                                         {"name", "书房的电脑"},
                                                         {"platform", "mac"},
                                                         {"caps", "open,hint"},
                                                         {"state", "1"},
                                                         {"pairing", "0"},
                                                         {"r", "1767225600"},
                                                         {"ips", "192.168.1.20,10.0.0.7"}});
    for (auto _ : state) {
        benchmark::DoNotOptimize(RemoteDiscovery::parseTXT(txt));
    }
}
BENCHMARK(BM_ParseTXT);

// Per sealed message sent: one file write per 1,024 numbers.
void BM_NextSendSequence(benchmark::State& state) {
    platform::fake::TemporaryDirectory temp;
    platform::fake::MemoryCredentialStore credentials;
    RemotePairStore store("", credentials, temp.path(), nullptr);
    store.upsert(pairRecord());
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.nextSendSequence("ffeeddccbbaa99887766554433221100"));
    }
}
BENCHMARK(BM_NextSendSequence);

// Per message received: the accepted number is written to disk (flushed) every time.
void BM_AcceptIncoming(benchmark::State& state) {
    platform::fake::TemporaryDirectory temp;
    platform::fake::MemoryCredentialStore credentials;
    RemotePairStore store("", credentials, temp.path(), nullptr);
    store.upsert(pairRecord());
    std::uint64_t seq = 0;
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            store.acceptIncoming("ffeeddccbbaa99887766554433221100", 0, seq++, now));
    }
}
BENCHMARK(BM_AcceptIncoming);

} // namespace
