/*
 * Tests the core of RemoteEngine: endpoint texts, who keeps the initiator role, request routing,
 * the pairing state, the published TXT record, the stored peer address, and starting and stopping.
 * Pure functions are checked with tables; the rest mostly goes through an EngineRig, whose fakes
 * and collected logs show what the engine did. A started engine has a server that listens on a
 * real port and reports from its own thread. Tests therefore wait with eventually or a future
 * before they look at a port or a log record that comes from there.
 */
#include "remote/RemoteEngineTestSupport.h"
#include "support/Files.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace nerevo;
using namespace nerevo::testing;
using platform::InterfaceAddress;
using PairingState = RemoteEngine::PairingState;
using namespace std::chrono_literals;

namespace {

// Sets neither headers nor a body. The router table counts on this: handlers that need a content
// type or a body refuse, and the refusal shows which one was reached.
RemoteHTTPRequest httpRequest(std::string method, std::string path) {
    RemoteHTTPRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.remoteHost = "127.0.0.1";
    return request;
}

// A peer as discovery would report it. The fields not set here keep their defaults.
RemoteDiscovery::Peer discovered(std::string id, std::string host, std::uint16_t port) {
    RemoteDiscovery::Peer peer;
    peer.id = std::move(id);
    peer.name = "书房的电脑";
    peer.platform = "win";
    peer.endpoint = RemoteEndpoint{std::move(host), port};
    return peer;
}

// Holds a TCP port on every IPv4 address until destroyed; silently holds nothing when another
// program has the port already (then it is just as taken).
class PortHolder {
public:
    explicit PortHolder(std::uint16_t port) {
        fd_ = ::socket(AF_INET6, SOCK_STREAM, 0);
        // Turned off so that the one IPv6 socket takes the port on the IPv4 addresses as well. It
        // has to be set before bind.
        int off = 0;
        ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_any;
        // A port that is already taken is no error here: the socket stays open without holding
        // anything.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            ::listen(fd_, 1);
        }
    }
    ~PortHolder() { ::close(fd_); }

private:
    int fd_ = -1;
};

// A main thread of its own. A task posted from elsewhere has run, and is gone, by the time the
// post returns: whatever the poster still holds then goes last, on the poster's thread.
class ThreadMainQueue final : public platform::MainQueue {
public:
    ThreadMainQueue()
        : thread_([this] { run(); }) {}
    // Wakes the thread and waits for it. Tasks still queued are run first, because run returns
    // only when the queue is empty.
    ~ThreadMainQueue() override {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // Blocks until the task has run. To be called only from other threads, since the wait can end
    // only when the main thread gets to the task.
    void async(platform::Task task) override {
        std::unique_lock lock(mutex_);
        // Tasks run in the order they were posted, so a count is enough to find one's own. The
        // third post gets ticket 3 and returns once finished_ has reached 3.
        const auto ticket = ++posted_;
        tasks_.push_back(std::move(task));
        changed_.notify_all();
        changed_.wait(lock, [&] { return finished_ >= ticket; });
    }
    // Timers are accepted and never fire; the token that comes back is empty.
    platform::CancelToken after(platform::Duration, platform::Task) override { return {}; }
    platform::CancelToken every(platform::Duration, platform::Task) override { return {}; }
    bool isCurrent() const override { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // Wakes for a task or for the end. An empty queue after this can only mean that the
            // queue is being destroyed.
            changed_.wait(lock, [&] { return done_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            {
                // Moved into a block of its own so that the task, with all it captured, is
                // destroyed at the closing brace, on this thread and before it is counted as
                // finished.
                platform::Task task = std::move(tasks_.front());
                tasks_.pop_front();
                // The task runs and is destroyed without the lock, so other threads can post
                // meanwhile.
                lock.unlock();
                task();
            }
            lock.lock();
            // Counted only after the task is gone, which is what lets async promise that nothing
            // of it is left when it returns.
            ++finished_;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<platform::Task> tasks_;
    // Both counters only grow and are touched under mutex_. posted_ hands out the tickets, and
    // finished_ tells how far the thread has come.
    std::uint64_t posted_ = 0;
    std::uint64_t finished_ = 0;
    bool done_ = false;
    // Declared last because members are initialized in this order: the thread starts in run at
    // once and needs the mutex, the queue and the flags to exist.
    std::thread thread_;
};

} // namespace

TEST(RemoteEngineEndpoints, FromText) {
    // Spaces and tabs around the text are trimmed. In brackets the host ends at the closing
    // bracket, and the colon behind it may be missing; otherwise the text is split at the last
    // colon. The port is decimal from 1 to 65535, with an optional plus and leading zeros, and
    // nothing may follow it.
    struct Case {
        std::string_view text;
        std::optional<RemoteEndpoint> endpoint;
    } cases[] = {
        {"192.168.1.20:25181", RemoteEndpoint{"192.168.1.20", 25181}},
        {"  192.168.1.20:25181 \t", RemoteEndpoint{"192.168.1.20", 25181}},
        {"[fe80::1]:25181", RemoteEndpoint{"fe80::1", 25181}},
        {"[::1]25181", RemoteEndpoint{"::1", 25181}},
        {"fe80::1:25181", RemoteEndpoint{"fe80::1", 25181}}, // split at the last colon
        {"studio.local:+8080", RemoteEndpoint{"studio.local", 8080}},
        {"host:65535", RemoteEndpoint{"host", 65535}},
        {"host:00080", RemoteEndpoint{"host", 80}},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:", std::nullopt},
        {":25181", std::nullopt},
        {"host", std::nullopt},
        {"host:+", std::nullopt},
        {"host:-1", std::nullopt},
        {"host:80a", std::nullopt},
        {"[::1]", std::nullopt},
        {"192.168.1.20:25181\n", std::nullopt}, // line breaks are not trimmed
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RemoteEngine::endpointFromText(c.text), c.endpoint);
    }
}

TEST(RemoteEngineEndpoints, Text) {
    EXPECT_EQ(RemoteEngine::endpointText({"192.168.1.20", 25181}), "192.168.1.20:25181");
    // A host with colons gets brackets, or its last group could not be told from the port.
    EXPECT_EQ(RemoteEngine::endpointText({"fe80::1", 80}), "[fe80::1]:80");
    // An endpoint without a host or with port 0 has no text.
    EXPECT_EQ(RemoteEngine::endpointText({"", 80}), std::nullopt);
    EXPECT_EQ(RemoteEngine::endpointText({"host", 0}), std::nullopt);
    // What a text gives comes back as the same text.
    for (std::string_view text : {"10.0.0.2:1", "[::1]:25181", "studio.local:8080"}) {
        // Holds for texts already in the usual form. One such as host:00080 would come back as
        // host:80.
        EXPECT_EQ(RemoteEngine::endpointText(*RemoteEngine::endpointFromText(text)), text);
    }
}

TEST(RemoteEngineArbitration, SmallerLowerCaseIdKeepsTheInitiatorRole) {
    using A = RemoteEngine::PairingArbitration;
    // All three flags must be set, otherwise there is nothing to arbitrate. Swapping the two ids
    // swaps the outcome, as the first two rows show, so with different ids just one side keeps the
    // role. ABCD against abcd is the row that needs lower case: byte by byte it would be the
    // smaller, but in lower case the two are equal, and equal ids yield.
    struct Case {
        std::string_view local, peer;
        bool enabled, peerArbitrates, initiating;
        A expected;
    } cases[] = {
        {"aaaa", "bbbb", true, true, true, A::keepInitiator},
        {"bbbb", "aaaa", true, true, true, A::yieldToPeer},
        {"ABCD", "abcd", true, true, true, A::yieldToPeer}, // equal in lower case
        {"AAAA", "bbbb", true, true, true, A::keepInitiator},
        {"cccc", "BBBB", true, true, true, A::yieldToPeer},
        {"aaaa", "bbbb", false, true, true, A::none},
        {"aaaa", "bbbb", true, false, true, A::none},
        {"aaaa", "bbbb", true, true, false, A::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.local << " " << c.peer);
        EXPECT_EQ(
            RemoteEngine::arbitration(c.local, c.peer, c.enabled, c.peerArbitrates, c.initiating),
            c.expected);
    }
}

TEST(RemoteEngineRouter, RoutesByExactMethodAndPath) {
    EngineRig rig;
    // GET compares the whole text, so /v1/info?x is not /v1/info and gets 405, like a lower-case
    // get. POST sets aside what follows the question mark and reaches the open handler with
    // /v1/open?x=1; a POST to an unknown path gets 404.
    struct Case {
        std::string method, path;
        int status;
        std::string_view code; // empty: not answered by the router
    } cases[] = {
        {"GET", "/v1/info", 200, ""},
        {"GET", "/v1/info?x", 405, RemoteErrorCode::methodNotAllowed},
        {"GET", "/v1/open", 405, RemoteErrorCode::methodNotAllowed},
        {"get", "/v1/info", 405, RemoteErrorCode::methodNotAllowed},
        {"POST", "/v1/info", 404, RemoteErrorCode::notFound},
        {"POST", "/v1/nothing", 404, RemoteErrorCode::notFound},
        // Handed to the open and state handlers, which refuse the missing content type.
        {"POST", "/v1/open?x=1", 415, RemoteErrorCode::unsupportedMedia},
        {"POST", "?/v1/state", 415, RemoteErrorCode::unsupportedMedia},
        // The pairing handlers: the hello needs its content type, the others a body.
        {"POST", "/v1/pair/hello", 415, RemoteErrorCode::unsupportedMedia},
        {"POST", "/v1/pair/status?x", 400, RemoteErrorCode::badRequest},
        {"POST", "/v1/pair/finish", 400, RemoteErrorCode::badRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        Replies replies;
        // The engine was not started: routing and these answers do not need a running server.
        rig.engine->handleRequest(httpRequest(c.method, c.path), replies.reply());
        // Exactly one answer, and it is there by the time handleRequest returns.
        ASSERT_EQ(replies.size(), 1u);
        const auto answer = replies.last();
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 200) {
            const auto info = RemoteJson::decode<RemoteInfo>(answer.body);
            ASSERT_TRUE(info);
            EXPECT_EQ(*info, (RemoteInfo{1, 1, std::string(kLocalId), "客厅的电脑", "mac", false}));
            EXPECT_EQ(answer.headers.at("Content-Type"), "application/json; charset=utf-8");
        } else {
            EXPECT_EQ(errorOf(answer)->error.code, c.code);
        }
    }
}

TEST(RemoteEngineState, SetterLogsChangesOfNameAndAlwaysTells) {
    EngineRig rig;
    std::vector<PairingState> told;
    rig.engine->onPairingState = [&](const PairingState& state) { told.push_back(state); };
    // A fixed time, so that nothing here depends on when the test runs.
    const auto clock = std::chrono::system_clock::time_point(std::chrono::seconds(1767226200));

    rig.engine->setPairingState(PairingState::ResponderCode{"012345", clock});
    rig.engine->setPairingState(PairingState::ResponderCode{"987654", clock}); // same name
    rig.engine->setPairingState(PairingState::Paired{"书房的电脑"});
    rig.engine->setPairingState(PairingState::Idle{});
    rig.engine->setPairingState(PairingState::Failed{"配对码不对"});

    // Every set is told, five in all. The second code has the same state name as the first, so it
    // adds no log record and only four are written.
    EXPECT_EQ(told.size(), 5u);
    EXPECT_EQ(rig.engine->pairingState(), PairingState(PairingState::Failed{"配对码不对"}));
    const auto logged = rig.sharedLogs.named("nv.pair.state");
    ASSERT_EQ(logged.size(), 4u);
    // The fields are compared as a whole, so the test would also fail if the pairing code itself
    // got into the log.
    EXPECT_EQ(logged[0].fields, (LogFields{{"from", "idle"}, {"to", "responder_code"}}));
    EXPECT_EQ(logged[0].level, LogLevel::debug);
    EXPECT_FALSE(logged[0].message);
    EXPECT_EQ(logged[1].fields,
              (LogFields{{"from", "responder_code"}, {"to", "paired"}, {"peer", "书房的电脑"}}));
    // Leaving `paired` still names its peer.
    EXPECT_EQ(logged[2].fields,
              (LogFields{{"from", "paired"}, {"to", "idle"}, {"peer", "书房的电脑"}}));
    // A failure logs a general code as a field and the text for the user as the message, at error
    // level instead of debug.
    EXPECT_EQ(logged[3].fields,
              (LogFields{{"from", "idle"}, {"to", "failed"}, {"code", "pair_failed"}}));
    EXPECT_EQ(logged[3].level, LogLevel::error);
    EXPECT_EQ(logged[3].message, "配对码不对");
    // Never through the engine's own log callback.
    EXPECT_TRUE(rig.logs.named("nv.pair.state").empty());
}

TEST(RemoteEngineState, NamesAndFlagsOfEveryCase) {
    const auto at = std::chrono::system_clock::time_point{};
    // The four states in which a pairing is still under way count as pairing; paired, failed and
    // idle do not. A state without a named peer gives no name, not an empty one.
    const struct {
        PairingState state;
        std::string_view name;
        std::optional<std::string> peer;
        bool pairing;
    } cases[] = {
        {PairingState::ResponderCode{"000001", at}, "responder_code", std::nullopt, true},
        {PairingState::ResponderPendingApproval{"甲", "123 456", true},
         "responder_pending_approval", "甲", true},
        {PairingState::ResponderAwaitingFinish{"乙", "123 456"}, "responder_awaiting_finish", "乙",
         true},
        {PairingState::InitiatorAwaitingFingerprint{"丙", "123 456", false},
         "initiator_awaiting_fingerprint", "丙", true},
        {PairingState::Paired{"丁"}, "paired", "丁", false},
        {PairingState::Failed{"失败"}, "failed", std::nullopt, false},
        {PairingState::Idle{}, "idle", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.logName(), c.name);
        EXPECT_EQ(c.state.peerName(), c.peer) << c.name;
        EXPECT_EQ(c.state.isPairing(), c.pairing) << c.name;
        EXPECT_EQ(c.state.failureMessage().has_value(), c.name == "failed");
    }
}

TEST(RemoteEngineTXT, RecordServiceNameAndLocalEndpointText) {
    EngineRig rig;
    // Fixed so that the whole record can be compared at once.
    rig.engine->bonjourRevision = 1767225600u;
    const RemoteTXT expected{{"v", "1"},
                             {"min", "1"},
                             {"id", std::string(kLocalId)},
                             {"name", "客厅的电脑"},
                             {"platform", "mac"},
                             {"caps", "open,hint"},
                             {"state", "1"},
                             {"pairing", "0"},
                             {"r", "1767225600"},
                             {"ips", "192.168.1.7"}};
    EXPECT_EQ(rig.engine->bonjourTXT(), expected);
    rig.engine->setPairingState(PairingState::ResponderCode{"123456", {}});
    // The flag follows the pairing state: a code on display is enough to turn it on.
    EXPECT_EQ(rig.engine->bonjourTXT().at("pairing"), "1");
    // The engine is not listening yet, so a dash stands where the port would be.
    EXPECT_EQ(rig.engine->localEndpointText(), "192.168.1.7:—");

    // The service name ends in the first eight characters of the id; a shorter id, as below, is
    // used whole.
    EXPECT_EQ(RemoteEngine::serviceName({std::string(kLocalId), "客厅的电脑"}),
              "禾鸢 · 客厅的电脑 · a1a1a1a1");
    EXPECT_EQ(RemoteEngine::serviceName({"abc", "书房"}), "禾鸢 · 书房 · abc");

    // The loopback address is no use to another computer. The "ips" key is then missing, not
    // empty.
    EngineRig bare({.interfaces = {{"lo", InterfaceAddress::Family::ipv4, "127.0.0.1"}}});
    EXPECT_FALSE(bare.engine->bonjourTXT().contains("ips"));
    EXPECT_EQ(bare.engine->localEndpointText(), "—");

    EngineRig two({.interfaces = {{"eth0", InterfaceAddress::Family::ipv4, "192.168.1.7"},
                                  {"wlan0", InterfaceAddress::Family::ipv4, "10.0.0.9"}}});
    // Both addresses are listed, and not in the order of the interfaces.
    EXPECT_EQ(two.engine->bonjourTXT().at("ips"), "10.0.0.9,192.168.1.7");

    // The addresses offered for manual pairing are those this computer's own server lets a
    // peer come in from; with none of those, none.
    EngineRig outside({.interfaces = {{"eth0", InterfaceAddress::Family::ipv4, "203.0.113.7"},
                                      {"wlan0", InterfaceAddress::Family::ipv4, "172.20.1.2"},
                                      {"tun0", InterfaceAddress::Family::ipv4, "100.64.0.3"}}});
    EXPECT_EQ(outside.engine->localEndpointText(), "172.20.1.2:—");
    EngineRig publicOnly({.interfaces = {{"eth0", InterfaceAddress::Family::ipv4, "203.0.113.7"}}});
    EXPECT_EQ(publicOnly.engine->localEndpointText(), "—");
}

TEST(RemoteEngineDiscovery, PairedPeerAddressIsStoredOnceAndEveryPeerCached) {
    EngineRig rig;
    const Bytes key = pairKey();
    // Stored before start, which is when the engine loads its pairing. The old address differs
    // from the one discovered below, so that a change can be seen.
    ASSERT_TRUE(rig.engine->store().upsert(
        pairRecord(std::string(kPeerId), "书房的电脑", RemoteRole::responder, key, "10.0.0.1:1")));
    // Port 0 lets the system pick a free port, so tests do not get in each other's way.
    rig.engine->start(0);
    std::vector<std::vector<RemoteDiscovery::Peer>> told;
    rig.engine->onPeersChange = [&](const std::vector<RemoteDiscovery::Peer>& peers) {
        told.push_back(peers);
    };

    const auto other = discovered("c3c3", "10.0.0.3", 4000);
    // The paired peer comes second, behind a stranger, so it has to be found by its id and not by
    // its place.
    rig.engine->peersDidChange({other, discovered(std::string(kPeerId), "192.168.1.20", 25181)});
    EXPECT_EQ(rig.engine->store().recordForPeer(kPeerId)->lastEndpoint, "192.168.1.20:25181");
    // The engine's own copy of the record has to follow the store, or the two would disagree about
    // the address.
    EXPECT_EQ(rig.engine->pairedPeer()->lastEndpoint, "192.168.1.20:25181");
    // The counters of the stored record were not set back by a copy.
    EXPECT_EQ(rig.engine->store().recordForPeer(kPeerId)->key, RemoteCrypto::base64URLEncode(key));
    const auto fileBefore = test::readAll(rig.engine->store().fileURL());

    rig.engine->peersDidChange({discovered(std::string(kPeerId), "192.168.1.20", 25181)});
    EXPECT_EQ(test::readAll(rig.engine->store().fileURL()), fileBefore); // stored once
    // The callback comes with each list, also when the stored address stays as it was.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].size(), 1u);
    EXPECT_EQ(rig.engine->peers().size(), 1u);

    // A peer that is no longer listed keeps its cached endpoint; the stored address is preferred
    // over it, and the cache over the typed text.
    ASSERT_TRUE(rig.engine->store().updateLastEndpoint(kPeerId, std::nullopt));
    // Now no peer is listed at all. There is no pair record for c3c3, so its address can only come
    // from what was remembered.
    rig.engine->peersDidChange({});
    EXPECT_EQ(rig.engine->resolveEndpoint("c3c3"), (RemoteEndpoint{"10.0.0.3", 4000}));
}

TEST(RemoteEngineDiscovery, ManualEndpoint) {
    EngineRig rig;
    // There is no paired peer the address could belong to, so even a valid text is refused.
    EXPECT_FALSE(rig.engine->setManualEndpoint("10.0.0.5:25181")); // no pair record

    ASSERT_TRUE(rig.engine->store().upsert(pairRecord(std::string(kPeerId), "书房的电脑",
                                                      RemoteRole::responder, pairKey(),
                                                      "192.168.1.20:25181")));
    rig.engine->start(0);
    // Seen once and then gone: this leaves the address in the cache with no peer listed.
    rig.engine->peersDidChange({discovered(std::string(kPeerId), "192.168.1.20", 25181)});
    rig.engine->peersDidChange({});

    // Text that cannot be read must change nothing, neither the stored address nor the remembered
    // one.
    EXPECT_FALSE(rig.engine->setManualEndpoint("not an address"));
    EXPECT_EQ(rig.engine->store().recordForPeer(kPeerId)->lastEndpoint, "192.168.1.20:25181");
    EXPECT_TRUE(rig.engine->resolveEndpoint(std::string(kPeerId))); // the cache is untouched

    // The line break at the end is accepted here, although endpointFromText by itself refuses one.
    EXPECT_TRUE(rig.engine->setManualEndpoint(" \t10.0.0.5:25181\n"));
    EXPECT_EQ(rig.engine->store().recordForPeer(kPeerId)->lastEndpoint, "10.0.0.5:25181");
    EXPECT_EQ(rig.engine->pairedPeer()->lastEndpoint, "10.0.0.5:25181");

    // Blank text is not an error. It is how the address is cleared, and it clears the cache too,
    // or the old address would come back from there.
    EXPECT_TRUE(rig.engine->setManualEndpoint("   "));
    EXPECT_EQ(rig.engine->store().recordForPeer(kPeerId)->lastEndpoint, std::nullopt);
    // Neither the stored address nor the cache names the peer any more.
    EXPECT_EQ(rig.engine->resolveEndpoint(std::string(kPeerId)), std::nullopt);
}

TEST(RemoteEngineLifecycle, StartAndStopEachOnlyOnceAndStartReloadsThePairing) {
    EngineRig rig;
    std::vector<std::optional<RemotePairRecord>> pairings;
    std::vector<PairingState> states;
    rig.engine->onPairedPeerChange = [&](const std::optional<RemotePairRecord>& record) {
        pairings.push_back(record);
    };
    rig.engine->onPairingState = [&](const PairingState& state) { states.push_back(state); };

    rig.engine->start(0);
    // Logged on the server's thread just after the port is known.
    ASSERT_TRUE(eventually([&] { return !rig.logs.named("nv.remote.listen.ok").empty(); }));
    // The second call has no effect: one start record, one advertisement, and one report of the
    // pairing below.
    rig.engine->start(0);
    EXPECT_TRUE(rig.engine->isRunning());
    EXPECT_EQ(rig.logs.named("nv.remote.start.ok").size(), 1u);
    EXPECT_EQ(rig.dnssd.advertisements().size(), 1u);
    EXPECT_TRUE(rig.dnssd.browsing());
    // Start tells the pairing even when there is none, as an empty value.
    ASSERT_EQ(pairings.size(), 1u);
    EXPECT_FALSE(pairings[0]);
    const auto started = rig.logs.named("nv.remote.start.ok")[0];
    EXPECT_EQ(started.fields, (LogFields{{"device", "客厅的电脑"}, {"peer", "a1a1a1a1"}}));
    EXPECT_EQ(started.message, "已启动");
    // Read before stop, after which there is no port any more.
    const auto port = *rig.engine->listenPort();
    EXPECT_EQ(rig.logs.named("nv.remote.listen.ok")[0].message, "监听端口 " + std::to_string(port));

    rig.engine->stop();
    // The second stop adds no log record and no change of state.
    rig.engine->stop();
    EXPECT_FALSE(rig.engine->isRunning());
    EXPECT_FALSE(rig.engine->listenPort());
    EXPECT_EQ(rig.logs.named("nv.remote.stop.ok").size(), 1u);
    EXPECT_TRUE(rig.dnssd.advertisements()[0].withdrawn);
    EXPECT_FALSE(rig.dnssd.browsing());

    // Paired meanwhile (as a pairing would store it): the next start loads it.
    ASSERT_TRUE(rig.engine->store().upsert(
        pairRecord(std::string(kPeerId), "书房的电脑", RemoteRole::responder, pairKey())));
    rig.engine->start(0);
    // Two starts, two reports. Stopping does not report the pairing.
    ASSERT_EQ(pairings.size(), 2u);
    ASSERT_TRUE(pairings[1]);
    EXPECT_EQ(pairings[1]->peerId, kPeerId);
    EXPECT_EQ(rig.engine->pairedPeer()->peerId, kPeerId);
    ASSERT_EQ(states.size(), 3u); // idle at every start and stop
    for (const auto& state : states) {
        EXPECT_TRUE(state.is<PairingState::Idle>());
    }
    rig.engine->stop();
}

TEST(RemoteEngineLifecycle, TakenDefaultPortFallsBackAndIsLogged) {
    // Taken before the engine exists, so that the default port is busy when the engine asks for
    // it.
    PortHolder holder(RemoteProtocol::defaultPort);
    EngineRig rig;
    // Without an argument the engine tries the default port, and only then is there a fallback to
    // see.
    rig.engine->start();
    ASSERT_TRUE(eventually([&] { return rig.engine->listenPort().has_value(); }));
    // Possible only if PortHolder did not get the port itself because another program had it, and
    // that program has released it since.
    if (*rig.engine->listenPort() == RemoteProtocol::defaultPort) {
        GTEST_SKIP() << "the default port's other holder let go of it meanwhile";
    }
    EXPECT_TRUE(rig.engine->isRunning());
    // The listener's event, not discovery's.
    EXPECT_TRUE(rig.logs.named("nv.remote.discover.fail").empty());
    const auto fallback = rig.logs.named("nv.remote.listen.fail");
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].fields, (LogFields{{"code", "listen_failed"}}));
    // Only the beginning is compared, as the random port at the end differs each time.
    EXPECT_EQ(fallback[0].message->rfind("端口 25181 不可用，改用随机端口：", 0), 0u);
    rig.engine->stop();
}

TEST(RemoteEngineLifecycle, OnceStoppedTheServerReachesTheOwnerNoMore) {
    // The fallback's report and the ready of the random port, queued on the server's thread:
    // the owner stops while its log is still busy with the report, and lets go of that log as
    // soon as stop returns.
    PortHolder holder(RemoteProtocol::defaultPort);
    std::promise<std::string> first;
    // A promise can be fulfilled only once. The exchange lets the first event through and drops
    // the later ones.
    std::atomic<bool> told{false};
    const auto tell = [&](const std::string& event) {
        if (!told.exchange(true)) {
            first.set_value(event);
        }
    };
    std::promise<void> stopping;
    // Shared so that the log callback can wait on its own copy until the test is about to call
    // stop.
    auto stopped = stopping.get_future().share();
    std::atomic<bool> busy{false};
    // Declared after everything the callback uses, so the rig goes first and the callback never
    // outlives what it refers to.
    EngineRig rig;
    rig.engine->onLog = [&](const LogRecord& record) {
        if (record.event == "nv.remote.listen.ok") {
            tell(record.event);
        } else if (record.event == "nv.remote.listen.fail") {
            // Stays true for as long as the callback runs. If stop returned without waiting for
            // the callback, the check behind it would still find it set.
            busy = true;
            tell(record.event);
            stopped.wait();
            // Gives stop time to begin while the callback is still at work; without the pause the
            // callback might be over before stop could have to wait for it.
            std::this_thread::sleep_for(100ms);
            busy = false;
        }
    };
    rig.engine->start();
    auto event = first.get_future();
    // Only remembered here and asserted after stopping is set. Leaving the test earlier would keep
    // the server's thread waiting in the callback for good.
    const bool heard = event.wait_for(10s) == std::future_status::ready;
    stopping.set_value();
    ASSERT_TRUE(heard);
    if (event.get() == "nv.remote.listen.ok") {
        GTEST_SKIP() << "the default port's other holder let go of it meanwhile";
    }
    rig.engine->stop();
    EXPECT_FALSE(busy) << "stop returned while the server still called the owner";

    // The owner's log goes. What the old start still had queued would arrive before the next
    // start's ready.
    rig.engine->onLog = rig.logs.sink();
    rig.engine->start(0);
    ASSERT_TRUE(eventually([&] { return !rig.logs.named("nv.remote.listen.ok").empty(); }));
    const auto ready = rig.logs.named("nv.remote.listen.ok");
    // A ready left over from the first start would be a second record, or would name another port
    // than the one in use now.
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].message, "监听端口 " + std::to_string(*rig.engine->listenPort()));
    rig.engine->stop();
}

TEST(RemoteEngineLifecycle, ReleasedOffTheMainThreadItIsTornDownOnTheMainThread) {
    platform::fake::TemporaryDirectory temp;
    platform::fake::ScriptedDnsServiceDiscovery dnssd;
    platform::fake::MemoryCredentialStore credentials;
    ThreadMainQueue main;
    // Goes with the engine, and tells on which thread.
    struct Witness {
        std::promise<std::thread::id> thread;
        // Runs when the last owner lets go, on whatever thread that happens, and passes on that
        // thread's id.
        ~Witness() { thread.set_value(std::this_thread::get_id()); }
    };
    // The future is taken now, because the pointer is then moved into the engine's log callback.
    // After that the test holds no reference, and the witness can only go with the engine.
    auto witness = std::make_shared<Witness>();
    auto gone = witness->thread.get_future();
    auto engine = RemoteEngine::create(
        RemoteIdentity{std::string(kLocalId), "客厅的电脑"}, "",
        {.main = main,
         .credentials = credentials,
         .dnssd = dnssd,
         .storeDirectory = temp.path() / "remote",
         .sharedLog = [witness = std::exchange(witness, {})](const LogRecord&) {}});
    engine.reset(); // here, not on the main thread
    // A bounded wait: an engine that is never torn down fails the test instead of hanging it.
    ASSERT_EQ(gone.wait_for(10s), std::future_status::ready);
    EXPECT_NE(gone.get(), std::this_thread::get_id());
}

TEST(RemoteEngineLifecycle, SecondEngineOnTheSameStoreStaysStopped) {
    EngineRig first;
    first.engine->start(0);
    ASSERT_TRUE(first.engine->isRunning());

    // Same directory and same instance name as the first, which still holds the store.
    EngineRig second({.storeDirectory = first.temp.path() / "remote"});
    second.engine->start(0);
    EXPECT_FALSE(second.engine->isRunning());
    // A start that failed must leave nothing visible on the network, neither an advertisement nor
    // a search.
    EXPECT_TRUE(second.dnssd.advertisements().empty());
    EXPECT_FALSE(second.dnssd.browsing());
    const auto failed = second.logs.named("nv.remote.start.fail");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].fields, (LogFields{{"code", "remote_start_failed"}}));
    EXPECT_EQ(failed[0].message, "启动失败：另一个禾鸢进程正在使用这份配对记录");

    // Another instance name is another store.
    EngineRig other({.storeDirectory = first.temp.path() / "remote", .instance = "b"});
    // The directory is the same and the first engine is still running; the instance name alone
    // keeps the two apart.
    other.engine->start(0);
    EXPECT_TRUE(other.engine->isRunning());
}

TEST(RemoteEngineLifecycle, IdentityUpdateRepublishesOnlyTheTXTRecord) {
    EngineRig rig;
    // Before the start this only changes the name that the start will then publish.
    rig.engine->updateIdentity({std::string(kLocalId), "早先的名字"});
    EXPECT_TRUE(rig.dnssd.advertisements().empty()); // not running: nothing published
    rig.engine->start(0);
    // The advertisement may come after start has returned, so it is waited for before the next
    // change.
    ASSERT_TRUE(eventually([&] { return !rig.dnssd.advertisements().empty(); }));
    rig.engine->updateIdentity({std::string(kLocalId), "新名字"});
    // The same advertisement as before. Its service name keeps the name from the start, and only
    // the TXT record carries the new one.
    const auto published = rig.dnssd.advertisements()[0].service;
    EXPECT_EQ(published.name, "禾鸢 · 早先的名字 · a1a1a1a1");
    EXPECT_EQ(RemoteDiscovery::parseTXT(published.txt).at("name"), "新名字");
    rig.engine->stop();
}
