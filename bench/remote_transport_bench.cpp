// Cost of the cross-device transport per request: framing, TXT parsing, and the pair store's
// send reservation and replay check (which write the pair file).

#include "platform/fake/FakeCredentialStore.h"
#include "platform/fake/FakePlatform.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemoteDiscovery.h"
#include "remote/RemoteHTTPClient.h"
#include "remote/RemoteHTTPServer.h"
#include "remote/RemotePairStore.h"

#include <benchmark/benchmark.h>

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
