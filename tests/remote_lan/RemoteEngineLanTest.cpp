// Two engines advertising and browsing through the namespace's avahi-daemon.

#include "platform/fake/FakeCredentialStore.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/avahi/AvahiServiceDiscovery.h"
#include "remote/RemoteEngine.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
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
bool pumpUntil(platform::fake::ManualMainQueue& main, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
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

RemotePairRecord pairedWith(std::string peerId, std::string peerName, RemoteRole role,
                            const Bytes& key) {
    RemotePairRecord record;
    record.peerId = std::move(peerId);
    record.peerName = std::move(peerName);
    record.peerPlatform = "mac";
    record.pairId = "0123456789abcdef";
    record.key = RemoteCrypto::base64URLEncode(key);
    record.role = role;
    record.createdAt = 1767225600.0;
    return record;
}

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
    const auto observer = platform::makeAvahiServiceDiscovery();
    std::map<std::string, int> present;
    const auto browse =
        observer->browse("_nerevo._tcp.", main, [&](const platform::DnsServiceEvent& event) {
            if (event.kind == platform::DnsServiceEvent::Kind::found) {
                present[event.name] += 1;
            } else if (event.kind == platform::DnsServiceEvent::Kind::removed) {
                present[event.name] -= 1;
            }
        });
    const auto advertised = [&](const RemoteEngine& engine) {
        return present[RemoteEngine::serviceName(engine.identity())] > 0;
    };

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
    ASSERT_TRUE(pumpUntil(main, [&] { return !advertised(*a.engine) && !advertised(*b.engine); }));
}

TEST(RemoteEngineLan, ProbeFindsAPeerRestartedOnAnotherPortByRescanning) {
    platform::fake::TemporaryDirectory temp;
    platform::fake::ManualMainQueue main;
    const std::string idA = "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1";
    const std::string idB = "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2";
    LanEngine a(main, temp.path() / "a", idA, "客厅的电脑");
    LanEngine b(main, temp.path() / "b", idB, "书房的电脑");
    const Bytes key = RemoteCrypto::randomBytes(32).value();
    ASSERT_TRUE(
        a.engine->store().upsert(pairedWith(idB, "书房的电脑", RemoteRole::initiator, key)));
    ASSERT_TRUE(
        b.engine->store().upsert(pairedWith(idA, "客厅的电脑", RemoteRole::responder, key)));
    b.engine->stateProvider = [] {
        return std::optional(RemoteQuoteState{"app", true, true, "行情软件"});
    };
    std::vector<LogRecord> logged;
    std::mutex logMutex;
    a.engine->onLog = [&](const LogRecord& record) {
        std::lock_guard lock(logMutex);
        logged.push_back(record);
    };
    const auto events = [&](std::string_view name) {
        std::lock_guard lock(logMutex);
        std::vector<LogRecord> out;
        std::copy_if(logged.begin(), logged.end(), std::back_inserter(out),
                     [&](const LogRecord& r) { return r.event == name; });
        return out;
    };
    // Watches the advertisements on a queue of its own, so that the engines hear of them only
    // when the test lets them.
    platform::fake::ManualMainQueue watch;
    const auto observer = platform::makeAvahiServiceDiscovery();
    std::map<std::string, int> present;
    std::map<std::string, std::uint16_t> resolvedPort;
    bool resolving = false;
    const auto browse =
        observer->browse("_nerevo._tcp.", watch, [&](const platform::DnsServiceEvent& event) {
            if (event.kind == platform::DnsServiceEvent::Kind::found) {
                present[event.name] += 1;
            } else if (event.kind == platform::DnsServiceEvent::Kind::removed) {
                present[event.name] -= 1;
            } else if (event.kind == platform::DnsServiceEvent::Kind::resolved) {
                resolvedPort[event.name] = event.service.port;
                resolving = false;
            } else if (event.kind == platform::DnsServiceEvent::Kind::notResolved) {
                resolving = false;
            }
        });
    const auto advertised = [&](const RemoteEngine& engine) {
        return present[RemoteEngine::serviceName(engine.identity())] > 0;
    };

    a.engine->start(0);
    b.engine->start(0);
    ASSERT_TRUE(pumpUntil(main, [&] { return a.peer(idB) && b.engine->listenPort(); }));
    const std::uint16_t oldPort = *b.engine->listenPort();
    const std::string oldEndpoint = *RemoteEngine::endpointText(a.peer(idB)->endpoint);
    EXPECT_EQ(a.engine->store().recordForPeer(idB)->lastEndpoint, oldEndpoint);

    // Gone, and back on another port before this side has heard of it.
    b.engine->stop();
    ASSERT_TRUE(pumpUntil(main, [&] { return !a.peer(idB); }));
    ASSERT_TRUE(pumpUntil(watch, [&] { return !advertised(*b.engine); }));
    do {
        b.engine->stop();
        b.engine->start(0);
        ASSERT_TRUE(pumpUntil(watch, [&] { return b.engine->listenPort().has_value(); }));
    } while (*b.engine->listenPort() == oldPort);
    const std::uint16_t newPort = *b.engine->listenPort();
    // Published in full: the observer resolves it at its new port.
    const std::string nameB = RemoteEngine::serviceName(b.engine->identity());
    ASSERT_TRUE(pumpUntil(watch, [&] { return advertised(*b.engine); }));
    ASSERT_TRUE(pumpUntil(watch, [&] {
        if (resolvedPort[nameB] != newPort && !resolving) {
            resolving = true;
            browse->resolve(nameB);
        }
        return resolvedPort[nameB] == newPort;
    }));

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
    const auto sent = events("nv.remote.probe.send");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].fields.back().second, oldEndpoint);
    EXPECT_TRUE(sent[1].fields.back().second.ends_with(":" + std::to_string(newPort)))
        << sent[1].fields.back().second;
    EXPECT_EQ(events("nv.remote.probe.retry").size(), 1u);
    const auto retried = events("nv.remote.probe.retry.result");
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(retried[0].fields.front().second, "rediscovered");
    EXPECT_EQ(a.engine->store().recordForPeer(idB)->lastEndpoint, sent[1].fields.back().second);

    a.engine->stop();
    b.engine->stop();
    ASSERT_TRUE(pumpUntil(watch, [&] { return !advertised(*a.engine) && !advertised(*b.engine); }));
}
