// Two engines in one process pairing over 127.0.0.1 through their real servers and clients, by
// address and code and without a code, and when both start at once; then opens both ways.

#include "remote/RemotePairingTestSupport.h"
#include "support/Files.h"

#include <future>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace nerevo;
using namespace nerevo::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Peer = RemoteDiscovery::Peer;

// The real client, except that it can hold back the next hello until the test lets it go.
class DelayingClient final : public RemoteHTTPClient {
public:
    void holdNextHello() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    bool holds() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(held_);
    }
    void release() {
        std::function<void()> held;
        {
            std::lock_guard lock(mutex_);
            held = std::move(held_);
        }
        held();
    }
    void send(const RemoteEndpoint& endpoint, std::string method, std::string path,
              RemoteHTTPHeaders headers, Bytes body, double timeoutSeconds,
              Completion completion) const override {
        {
            std::lock_guard lock(mutex_);
            if (holding_ && path == "/v1/pair/hello") {
                holding_ = false;
                held_ = [=, this] {
                    RemoteHTTPClient::send(endpoint, method, path, headers, body, timeoutSeconds,
                                           completion);
                };
                return;
            }
        }
        RemoteHTTPClient::send(endpoint, std::move(method), std::move(path), std::move(headers),
                               std::move(body), timeoutSeconds, std::move(completion));
    }

private:
    mutable std::mutex mutex_;
    mutable bool holding_ = false;
    mutable std::function<void()> held_;
};

class RemoteEnginePairingLoopbackTest : public ::testing::Test {
protected:
    void make(std::string idA, std::string idB) {
        a = std::make_unique<EngineRig>(
            EngineOptions{.realTime = true, .client = clientA, .id = std::move(idA)});
        b = std::make_unique<EngineRig>(EngineOptions{
            .realTime = true, .client = clientB, .id = std::move(idB), .name = "书房的电脑"});
        for (auto* rig : {a.get(), b.get()}) {
            rig->engine->executeOpen = [this, rig](const RemoteOpenRequest& request) {
                std::lock_guard lock(mutex);
                executed.emplace_back(rig, request.code);
                return RemoteOpenOutcome::success(request.action, "行情软件", request.code);
            };
            rig->engine->start(0);
            ASSERT_TRUE(eventually([&] { return rig->engine->listenPort().has_value(); }));
        }
    }
    void SetUp() override { make(std::string(kLocalId), std::string(kPeerId)); }

    // Runs both main queues (the poll's timers) until the condition holds.
    template <class Condition>
    bool pump(Condition condition) {
        return eventually([&] {
            a->main.advance(100ms);
            b->main.advance(100ms);
            return condition();
        });
    }
    static bool is(const EngineRig& rig, auto kind) {
        return rig.engine->pairingState().is<decltype(kind)>();
    }
    static std::string fingerprintOf(const EngineRig& rig) {
        const auto state = rig.engine->pairingState();
        if (const auto* waiting =
                std::get_if<PairingState::ResponderPendingApproval>(&state.value)) {
            return waiting->fingerprint;
        }
        if (const auto* waiting =
                std::get_if<PairingState::InitiatorAwaitingFingerprint>(&state.value)) {
            return waiting->fingerprint;
        }
        return {};
    }
    // Only a side that gives its own attempt up to the other's may fail.
    static void startPairing(EngineRig& from, const Peer& to, std::string code,
                             bool mayYield = false) {
        from.engine->startPairing(to, std::move(code), [mayYield](std::optional<RemoteReason> f) {
            EXPECT_TRUE(!f || (mayYield && f->code == RemoteErrorCode::pairingPeerInitiating))
                << f->code;
        });
    }
    // Both stores hold the pairing: the same key and pair id, opposite roles, and only empty key
    // fields in owner-only files.
    void expectPaired(const EngineRig& initiator, const EngineRig& responder) {
        ASSERT_TRUE(pump([&] {
            return is(initiator, PairingState::Paired{}) && is(responder, PairingState::Paired{});
        }));
        const auto i = initiator.engine->store().recordForPeer(responder.engine->identity().id);
        const auto r = responder.engine->store().recordForPeer(initiator.engine->identity().id);
        ASSERT_TRUE(i && r);
        EXPECT_EQ(i->role, RemoteRole::initiator);
        EXPECT_EQ(r->role, RemoteRole::responder);
        EXPECT_EQ(i->pairId, r->pairId);
        EXPECT_EQ(i->keyData(), r->keyData());
        ASSERT_TRUE(i->keyData());
        EXPECT_EQ(i->lastEndpoint, "127.0.0.1:" + std::to_string(*responder.engine->listenPort()));
        for (const auto* rig : {&initiator, &responder}) {
            const fs::path file = rig->engine->store().fileURL();
            struct stat info {};
            ASSERT_EQ(::stat(file.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            const auto document = RemoteJson::parseObject(test::readAll(file));
            ASSERT_TRUE(document);
            EXPECT_EQ((*document)["records"][0]["key"], "");
        }
    }
    // An open from one engine is carried out by the other.
    void expectOpens(EngineRig& from, EngineRig& to, const std::string& code) {
        std::promise<RemoteEngine::SendOpenResult> promise;
        RemoteEngine::SendOpen open;
        open.code = code;
        open.market = "cn";
        from.engine->sendOpen(open, [&](RemoteEngine::SendOpenResult r) { promise.set_value(r); });
        auto future = promise.get_future();
        ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
        const auto result = future.get();
        ASSERT_TRUE(std::holds_alternative<RemoteOpenResponse>(result));
        EXPECT_TRUE(std::get<RemoteOpenResponse>(result).ok);
        std::lock_guard lock(mutex);
        EXPECT_EQ(executed.back(), std::make_pair(static_cast<const EngineRig*>(&to), code));
    }

    std::mutex mutex;
    std::vector<std::pair<const EngineRig*, std::string>> executed;
    std::shared_ptr<DelayingClient> clientA = std::make_shared<DelayingClient>();
    std::shared_ptr<DelayingClient> clientB = std::make_shared<DelayingClient>();
    std::unique_ptr<EngineRig> a;
    std::unique_ptr<EngineRig> b;
};

} // namespace

TEST_F(RemoteEnginePairingLoopbackTest, ByAddressAndCodeThenOpensBothWays) {
    const std::string code = a->engine->openCodeWindow().value();
    std::promise<RemoteEngine::ManualProbeResult> probed;
    b->engine->probeManualEndpoint("127.0.0.1:" + std::to_string(*a->engine->listenPort()),
                                   [&](RemoteEngine::ManualProbeResult r) { probed.set_value(r); });
    const auto found = probed.get_future().get();
    ASSERT_TRUE(std::holds_alternative<Peer>(found));
    EXPECT_TRUE(std::get<Peer>(found).pairing);
    startPairing(*b, std::get<Peer>(found), code);

    ASSERT_TRUE(pump([&] {
        return is(*a, PairingState::ResponderPendingApproval{}) &&
               is(*b, PairingState::InitiatorAwaitingFingerprint{});
    }));
    // Both screens show the same check code.
    EXPECT_EQ(fingerprintOf(*a), fingerprintOf(*b));
    EXPECT_EQ(fingerprintOf(*a).size(), 7u);
    a->engine->approvePendingPairing();
    expectPaired(*b, *a);

    // The responder learns the initiator's address from the user, as discovery would give it.
    ASSERT_TRUE(
        a->engine->setManualEndpoint("127.0.0.1:" + std::to_string(*b->engine->listenPort())));
    expectOpens(*b, *a, "600519");
    expectOpens(*a, *b, "000001");
}

TEST_F(RemoteEnginePairingLoopbackTest, WithoutACode) {
    a->engine->openCodeWindow();
    startPairing(*b, peerOf(*a), "");
    ASSERT_TRUE(pump([&] { return is(*a, PairingState::ResponderPendingApproval{}); }));
    const auto state = a->engine->pairingState();
    EXPECT_TRUE(std::get<PairingState::ResponderPendingApproval>(state.value).autoMode);
    a->engine->approvePendingPairing();
    expectPaired(*b, *a);
}

TEST_F(RemoteEnginePairingLoopbackTest, BothStartingAtOnceEndWithOneInitiator) {
    const struct {
        std::string_view name;
        std::string idA, idB;
        bool holdA; // whose hello waits until the other one has been answered
        bool aInitiates;
    } cases[] = {
        {"the smaller id's hello waits", std::string(kLocalId), std::string(kPeerId), true, true},
        {"the larger id's hello waits", std::string(kLocalId), std::string(kPeerId), false, true},
        {"equal ids, the first's hello waits", "A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1",
         std::string(kLocalId), true, false},
        {"equal ids, the second's hello waits", "A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1",
         std::string(kLocalId), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        a.reset();
        b.reset();
        make(c.idA, c.idB);
        a->engine->openCodeWindow();
        b->engine->openCodeWindow();
        DelayingClient& held = c.holdA ? *clientA : *clientB;
        EngineRig& heldRig = c.holdA ? *a : *b;
        EngineRig& other = c.holdA ? *b : *a;
        held.holdNextHello();
        startPairing(heldRig, peerOf(other), "", true);
        ASSERT_TRUE(held.holds());
        startPairing(other, peerOf(heldRig), "", true);
        // The other side's hello has been answered and settled: it initiates, or it gave way.
        ASSERT_TRUE(pump([&] {
            return is(other, PairingState::InitiatorAwaitingFingerprint{}) ||
                   other.engine->pairingNotice();
        }));
        held.release();
        EngineRig& initiator = c.aInitiates ? *a : *b;
        EngineRig& responder = c.aInitiates ? *b : *a;
        ASSERT_TRUE(pump([&] {
            return is(initiator, PairingState::InitiatorAwaitingFingerprint{}) &&
                   is(responder, PairingState::ResponderPendingApproval{});
        }));
        EXPECT_EQ(responder.engine->pairingNotice(), std::string(RemoteEngine::yieldNotice));
        EXPECT_FALSE(initiator.engine->pairingNotice());
        EXPECT_EQ(fingerprintOf(initiator), fingerprintOf(responder));
        responder.engine->approvePendingPairing();
        expectPaired(initiator, responder);
    }
}
