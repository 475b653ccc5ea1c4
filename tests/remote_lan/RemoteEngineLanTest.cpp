// Two engines advertising and browsing through the namespace's avahi-daemon.

#include "platform/linux/avahi/AvahiServiceDiscovery.h"
#include "remote/RemoteEngineTestSupport.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::testing;
using namespace std::chrono_literals;

namespace {

struct LanEngine {
    LanEngine(platform::MainQueue& main, const std::filesystem::path& folder, std::string id,
              std::string name)
        : dnssd(platform::makeAvahiServiceDiscovery())
        , engine(RemoteEngine::create({std::move(id), std::move(name)}, "",
                                      {.main = main,
                                       .credentials = credentials,
                                       .dnssd = *dnssd,
                                       .storeDirectory = folder})) {
        engine->onPeersChange = [this](const std::vector<RemoteDiscovery::Peer>& list) {
            peers = list;
        };
    }

    std::optional<RemoteDiscovery::Peer> peer(std::string_view id) const {
        const auto it = std::find_if(peers.begin(), peers.end(),
                                     [&](const RemoteDiscovery::Peer& p) { return p.id == id; });
        return it == peers.end() ? std::nullopt : std::optional(*it);
    }

    platform::fake::MemoryCredentialStore credentials;
    std::unique_ptr<platform::DnsServiceDiscovery> dnssd;
    std::vector<RemoteDiscovery::Peer> peers;
    std::shared_ptr<RemoteEngine> engine;
};

template <class Condition>
bool pumpUntil(platform::fake::ManualMainQueue& main, Condition condition,
               std::chrono::milliseconds timeout = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        main.runPending();
        main.advance(20ms);
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The advertisements as a third computer sees them, on the queue it is given.
class Advertisements {
public:
    explicit Advertisements(platform::MainQueue& queue)
        : observer_(platform::makeAvahiServiceDiscovery())
        , browse_(observer_->browse(
              "_nerevo._tcp.", queue,
              [this](const platform::DnsServiceEvent& event) { handle(event); })) {}

    bool has(const RemoteEngine& engine) {
        return present_[RemoteEngine::serviceName(engine.identity())] > 0;
    }
    // Resolves the engine's service (again, while the queue is pumped) until it is at the port.
    bool resolvesAt(const RemoteEngine& engine, std::uint16_t port) {
        const std::string name = RemoteEngine::serviceName(engine.identity());
        if (ports_[name] != port && !resolving_) {
            resolving_ = true;
            browse_->resolve(name);
        }
        return ports_[name] == port;
    }

private:
    void handle(const platform::DnsServiceEvent& event) {
        using Kind = platform::DnsServiceEvent::Kind;
        if (event.kind == Kind::found) {
            present_[event.name] += 1;
        } else if (event.kind == Kind::removed) {
            present_[event.name] -= 1;
        } else if (event.kind == Kind::resolved) {
            ports_[event.name] = event.service.port;
            resolving_ = false;
        } else if (event.kind == Kind::notResolved) {
            resolving_ = false;
        }
    }

    std::unique_ptr<platform::DnsServiceDiscovery> observer_;
    std::map<std::string, int> present_;
    std::map<std::string, std::uint16_t> ports_;
    bool resolving_ = false;
    std::unique_ptr<platform::DnsServiceBrowse> browse_;
};

} // namespace

TEST(RemoteEngineLan, EnginesSeeEachOthersRecordAndLoseItAfterStop) {
    platform::fake::TemporaryDirectory temp;
    platform::fake::ManualMainQueue main;
    const std::string idA = "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1";
    const std::string idB = "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2";
    LanEngine a(main, temp.path() / "a", idA, "客厅的电脑");
    LanEngine b(main, temp.path() / "b", idB, "书房的电脑");
    a.engine->bonjourRevision = 7;
    b.engine->bonjourRevision = 9;
    // Watches the advertisements come and go, so that none outlives the test.
    Advertisements advertised(main);

    a.engine->start(0);
    b.engine->start(0);
    ASSERT_TRUE(pumpUntil(main, [&] {
        return a.peer(idB) && b.peer(idA) && b.engine->listenPort() && a.engine->listenPort();
    }));
    const auto seen = *a.peer(idB);
    EXPECT_EQ(seen.name, "书房的电脑");
    EXPECT_EQ(seen.platform, "mac");
    EXPECT_EQ(seen.version, 1);
    EXPECT_EQ(seen.minVersion, 1);
    EXPECT_EQ(seen.revision, 9u);
    EXPECT_TRUE(seen.stateSupported);
    EXPECT_FALSE(seen.pairing);
    EXPECT_EQ(seen.endpoint.port, *b.engine->listenPort());
    EXPECT_TRUE(seen.endpoint.host.starts_with("10.231.0.")) << seen.endpoint.host;
    EXPECT_EQ(b.peer(idA)->revision, 7u);
    // What was discovered is where requests go.
    EXPECT_EQ(a.engine->resolveEndpoint(idB), seen.endpoint);

    b.engine->stop();
    ASSERT_TRUE(pumpUntil(main, [&] { return !a.peer(idB); }));
    EXPECT_TRUE(b.peers.empty()); // its own discovery stopped and said so
    a.engine->stop();
    ASSERT_TRUE(
        pumpUntil(main, [&] { return !advertised.has(*a.engine) && !advertised.has(*b.engine); }));
}

TEST(RemoteEngineLan, ProbeFindsAPeerRestartedOnAnotherPortByRescanning) {
    platform::fake::TemporaryDirectory temp;
    platform::fake::ManualMainQueue main;
    const std::string idA(kLocalId);
    const std::string idB(kPeerId);
    LanEngine a(main, temp.path() / "a", idA, "客厅的电脑");
    LanEngine b(main, temp.path() / "b", idB, "书房的电脑");
    const Bytes key = RemoteCrypto::randomBytes(32).value();
    ASSERT_TRUE(
        a.engine->store().upsert(pairRecord(idB, "书房的电脑", RemoteRole::initiator, key)));
    ASSERT_TRUE(
        b.engine->store().upsert(pairRecord(idA, "客厅的电脑", RemoteRole::responder, key)));
    b.engine->stateProvider = [] {
        return std::optional(RemoteQuoteState{"app", true, true, "行情软件"});
    };
    LogRecorder logs;
    a.engine->onLog = logs.sink();
    // On a queue of its own, so that the engines hear of an advertisement only when the test
    // lets them.
    platform::fake::ManualMainQueue watch;
    Advertisements advertised(watch);

    a.engine->start(0);
    b.engine->start(0);
    ASSERT_TRUE(pumpUntil(main, [&] { return a.peer(idB) && b.engine->listenPort(); }));
    const std::uint16_t oldPort = *b.engine->listenPort();
    const std::string oldEndpoint = *RemoteEngine::endpointText(a.peer(idB)->endpoint);
    EXPECT_EQ(a.engine->store().recordForPeer(idB)->lastEndpoint, oldEndpoint);

    // Gone, and back on another port before this side has heard of it.
    b.engine->stop();
    ASSERT_TRUE(pumpUntil(main, [&] { return !a.peer(idB); }));
    ASSERT_TRUE(pumpUntil(watch, [&] { return !advertised.has(*b.engine); }));
    do {
        b.engine->stop();
        b.engine->start(0);
        ASSERT_TRUE(pumpUntil(watch, [&] { return b.engine->listenPort().has_value(); }));
    } while (*b.engine->listenPort() == oldPort);
    const std::uint16_t newPort = *b.engine->listenPort();
    ASSERT_TRUE(pumpUntil(watch, [&] { return advertised.resolvesAt(*b.engine, newPort); }));

    std::optional<RemotePeerProbe> result;
    std::mutex resultMutex;
    a.engine->probePeer(false, [&](RemotePeerProbe probe) {
        std::lock_guard lock(resultMutex);
        result = probe;
    });
    ASSERT_TRUE(pumpUntil(main, [&] {
        std::lock_guard lock(resultMutex);
        return result.has_value();
    }));
    EXPECT_EQ(*result, (RemotePeerProbe{true, PeerQuoteState::readyApp, std::nullopt}));
    const auto sent = logs.named("nv.remote.probe.send");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(*field(sent[0], "endpoint"), oldEndpoint);
    const std::string found = *field(sent[1], "endpoint");
    EXPECT_TRUE(found.ends_with(":" + std::to_string(newPort))) << found;
    EXPECT_EQ(logs.named("nv.remote.probe.retry").size(), 1u);
    const auto retried = logs.named("nv.remote.probe.retry.result");
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(*field(retried[0], "code"), "rediscovered");
    EXPECT_EQ(a.engine->store().recordForPeer(idB)->lastEndpoint, found);

    a.engine->stop();
    b.engine->stop();
    ASSERT_TRUE(
        pumpUntil(watch, [&] { return !advertised.has(*a.engine) && !advertised.has(*b.engine); }));
}

TEST(RemoteEngineLan, PairsWithThePeerDiscoveryReportsOpenForPairing) {
    platform::fake::TemporaryDirectory temp;
    platform::fake::ManualMainQueue main;
    const std::string idA(kLocalId);
    const std::string idB(kPeerId);
    LanEngine a(main, temp.path() / "a", idA, "客厅的电脑");
    LanEngine b(main, temp.path() / "b", idB, "书房的电脑");
    Advertisements advertised(main);
    a.engine->start(0);
    b.engine->start(0);
    ASSERT_TRUE(pumpUntil(main, [&] { return a.peer(idB) && b.engine->listenPort(); }));
    EXPECT_FALSE(a.peer(idB)->pairing);

    // The code window is published; a new scan (a resolved service is not watched) sees it.
    ASSERT_TRUE(b.engine->openCodeWindow());
    const auto rescanUntil = [&](bool pairing) {
        for (int scan = 0; scan < 10; ++scan) {
            a.engine->restartDiscovery();
            if (pumpUntil(
                    main, [&] { return a.peer(idB) && a.peer(idB)->pairing == pairing; }, 1500ms)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(rescanUntil(true));
    // The daemon can still hold an address of an earlier run of this peer: a hello that finds
    // nobody there rescans, as the engine itself does then, and the user's second try goes out.
    std::optional<RemoteReason> failure;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::atomic<bool> answered = false;
        a.engine->startPairing(*a.peer(idB), "", [&](std::optional<RemoteReason> result) {
            failure = std::move(result);
            answered = true;
        });
        ASSERT_TRUE(pumpUntil(main, [&] { return answered.load(); }));
        if (!failure || failure->code != RemoteErrorCode::peerOffline) {
            break;
        }
        ASSERT_TRUE(rescanUntil(true));
    }
    EXPECT_FALSE(failure) << failure->code << " " << failure->message;
    ASSERT_TRUE(pumpUntil(main, [&] {
        return b.engine->pairingState().is<RemoteEngine::PairingState::ResponderPendingApproval>();
    }));
    b.engine->approvePendingPairing();
    ASSERT_TRUE(pumpUntil(main, [&] {
        return a.engine->pairingState().is<RemoteEngine::PairingState::Paired>() &&
               b.engine->pairingState().is<RemoteEngine::PairingState::Paired>();
    }));
    EXPECT_EQ(a.engine->store().recordForPeer(idB)->role, RemoteRole::initiator);
    EXPECT_EQ(b.engine->store().recordForPeer(idA)->role, RemoteRole::responder);
    EXPECT_EQ(a.engine->store().recordForPeer(idB)->keyData(),
              b.engine->store().recordForPeer(idA)->keyData());
    // Paired: the entrance is closed again.
    ASSERT_TRUE(rescanUntil(false));

    a.engine->stop();
    b.engine->stop();
    ASSERT_TRUE(
        pumpUntil(main, [&] { return !advertised.has(*a.engine) && !advertised.has(*b.engine); }));
}
