// Two engines advertising and browsing through the namespace's avahi-daemon.

#include "platform/fake/FakeCredentialStore.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/avahi/AvahiServiceDiscovery.h"
#include "remote/RemoteEngine.h"

#include <algorithm>
#include <map>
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
