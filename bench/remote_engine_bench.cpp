// One sealed open request from one engine to another over loopback and its sealed answer: both
// HTTP exchanges' framing, sealing and opening on both sides, the pair files written by the
// replay check, the execution queue, and the client's thread per request. Likewise a forced
// state probe, and the cached probe a menu asks for while it is drawn.

#include "platform/fake/FakeCredentialStore.h"
#include "platform/fake/FakeDnsServiceDiscovery.h"
#include "platform/fake/FakePlatform.h"
#include "remote/RemoteEngine.h"

#include <future>
#include <thread>

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

constexpr std::string_view kIdA = "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1";
constexpr std::string_view kIdB = "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2";

RemotePairRecord pairRecord(std::string_view peerId, RemoteRole role) {
    RemotePairRecord record;
    record.peerId = std::string(peerId);
    record.peerName = "另一台电脑";
    record.peerPlatform = "mac";
    record.pairId = "0123456789abcdef";
    record.key = RemoteCrypto::base64URLEncode(Bytes(32, 0x5a));
    record.role = role;
    record.createdAt = 1767225600;
    return record;
}

// Two paired engines with their stores in files, listening on loopback.
struct Loopback {
    struct Side {
        Side(Loopback& loop, std::string_view id, std::string_view folder)
            : engine(RemoteEngine::create({std::string(id), std::string(folder)}, "",
                                          {.main = loop.main,
                                           .credentials = credentials,
                                           .dnssd = dnssd,
                                           .storeDirectory = loop.temp.path() / folder})) {}
        platform::fake::MemoryCredentialStore credentials;
        platform::fake::ScriptedDnsServiceDiscovery dnssd;
        std::shared_ptr<RemoteEngine> engine;
    };

    Loopback()
        : a(*this, kIdA, "a")
        , b(*this, kIdB, "b") {
        a.engine->store().upsert(pairRecord(kIdB, RemoteRole::initiator));
        b.engine->store().upsert(pairRecord(kIdA, RemoteRole::responder));
        b.engine->stateProvider = [] {
            return std::optional(RemoteQuoteState{"app", true, true, "行情软件"});
        };
        b.engine->executeOpen = [](const RemoteOpenRequest& request) {
            return RemoteOpenOutcome::success(request.action, "行情软件", request.code);
        };
        for (auto* side : {&a, &b}) {
            side->engine->start(0);
            while (!side->engine->listenPort()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        a.engine->setManualEndpoint("127.0.0.1:" + std::to_string(*b.engine->listenPort()));
    }
    ~Loopback() {
        a.engine->stop();
        b.engine->stop();
    }

    platform::fake::TemporaryDirectory temp;
    platform::fake::ManualMainQueue main;
    Side a;
    Side b;
};

// One round trip per repetition, so that the median over repetitions is the median trip.
void BM_SealedOpenRoundTrip(benchmark::State& state) {
    static Loopback loop;
    static int counter = 0;
    for (auto _ : state) {
        // Another stock each time: the same stock within 3 s would be answered from the cache.
        const std::string code = std::to_string(600000 + counter++ % 100000);
        std::promise<bool> done;
        loop.a.engine->sendOpen({.code = code, .market = "cn"},
                                [&done](RemoteEngine::SendOpenResult result) {
                                    const auto* response = std::get_if<RemoteOpenResponse>(&result);
                                    done.set_value(response && response->ok);
                                });
        if (!done.get_future().get()) {
            state.SkipWithError("the open was not carried out");
            break;
        }
    }
}
BENCHMARK(BM_SealedOpenRoundTrip)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(500)
    ->ReportAggregatesOnly(true);

// What a jump waits for before it is handed over (the cache bypassed).
void BM_StateProbeRoundTrip(benchmark::State& state) {
    static Loopback loop;
    for (auto _ : state) {
        std::promise<bool> done;
        loop.a.engine->probePeer(true, [&done](RemotePeerProbe probe) {
            done.set_value(probe.quote == PeerQuoteState::readyApp);
        });
        if (!done.get_future().get()) {
            state.SkipWithError("the probe did not reach the peer");
            break;
        }
    }
}
BENCHMARK(BM_StateProbeRoundTrip)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(500)
    ->ReportAggregatesOnly(true);

void BM_CachedPeerProbe(benchmark::State& state) {
    static Loopback loop;
    std::promise<void> probed;
    loop.a.engine->probePeer(true, [&probed](RemotePeerProbe) { probed.set_value(); });
    probed.get_future().get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(loop.a.engine->cachedPeerProbe());
    }
}
BENCHMARK(BM_CachedPeerProbe);

} // namespace
