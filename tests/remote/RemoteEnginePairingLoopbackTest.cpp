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
        heldAnswered_ = false;
    }
    bool holds() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(held_);
    }
    // The hello held last has had its answer, and its sender has dealt with it.
    bool heldAnswered() const {
        std::lock_guard lock(mutex_);
        return heldAnswered_;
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
                                           [this, completion](Result result) {
                                               completion(std::move(result));
                                               std::lock_guard lock(mutex_);
                                               heldAnswered_ = true;
                                           });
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
    mutable bool heldAnswered_ = false;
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

    // Runs both main queues (the poll's timers) until the condition holds. Their time goes as
    // fast as real time: ahead of it, a busy machine's slow requests would meet the handshake's
    // time-outs.
    template <class Condition>
    bool pump(Condition condition) {
        auto last = std::chrono::steady_clock::now();
        return eventually([&] {
            const auto now = std::chrono::steady_clock::now();
            a->main.advance(now - last);
            b->main.advance(now - last);
            last = now;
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
        // Had it come after the other pairing ended, it would start a handshake of its own.
        ASSERT_TRUE(eventually([&] { return held.heldAnswered(); }));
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

TEST_F(RemoteEnginePairingLoopbackTest, BothSidesStopAdvertisingThePairingEntranceOncePaired) {
    // Both windows are on their manual face: each shows a code of its own, and B pairs with A's.
    const std::string code = a->engine->openCodeWindow().value();
    b->engine->openCodeWindow();
    const auto advertised = [](const EngineRig& rig) {
        return RemoteDiscovery::parseTXT(rig.dnssd.advertisements().at(0).service.txt)
            .at("pairing");
    };
    ASSERT_TRUE(eventually([&] { return advertised(*a) == "1" && advertised(*b) == "1"; }));
    startPairing(*b, peerOf(*a), code);
    ASSERT_TRUE(pump([&] { return is(*a, PairingState::ResponderPendingApproval{}); }));
    a->engine->approvePendingPairing();
    expectPaired(*b, *a);
    EXPECT_EQ(advertised(*a), "0");
    EXPECT_EQ(advertised(*b), "0");
    // Nor does B say it is open to pairing when asked directly.
    std::promise<RemoteEngine::ManualProbeResult> probed;
    a->engine->probeManualEndpoint("127.0.0.1:" + std::to_string(*b->engine->listenPort()),
                                   [&](RemoteEngine::ManualProbeResult r) { probed.set_value(r); });
    const auto found = probed.get_future().get();
    ASSERT_TRUE(std::holds_alternative<Peer>(found));
    EXPECT_FALSE(std::get<Peer>(found).pairing);
    EXPECT_FALSE(b->engine->openCode());
}

TEST_F(RemoteEnginePairingLoopbackTest, AFailedAttemptLeavesThisSidesOwnCodeRunningAndUsable) {
    // A shows its code and tries B's with a wrong one.
    const auto mine = a->engine->openCodeWindow().value();
    const auto before = a->engine->openCode().value();
    const std::string theirs = b->engine->openCodeWindow().value();
    const std::string wrong = theirs == "000000" ? "111111" : "000000";
    std::promise<std::optional<RemoteReason>> failed;
    a->engine->startPairing(peerOf(*b), wrong,
                            [&](std::optional<RemoteReason> f) { failed.set_value(f); });
    const auto failure = failed.get_future().get();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, RemoteErrorCode::pairingCodeInvalid);
    EXPECT_TRUE(is(*a, PairingState::Failed{}));
    // Its own code is still the one shown, with the same expiry, and it still pairs.
    EXPECT_EQ(a->engine->openCode(), before);
    b->engine->cancelPairing();
    startPairing(*b, peerOf(*a), mine);
    ASSERT_TRUE(pump([&] { return is(*a, PairingState::ResponderPendingApproval{}); }));
    a->engine->approvePendingPairing();
    expectPaired(*b, *a);
}

TEST_F(RemoteEnginePairingLoopbackTest, AnUnpairingTheOtherSideMissedEndsThereAtItsNextSend) {
    // A (responder) knows no address of B: nothing told B of the pairing's end.
    const std::string code = a->engine->openCodeWindow().value();
    startPairing(*b, peerOf(*a), code);
    ASSERT_TRUE(pump([&] { return is(*a, PairingState::ResponderPendingApproval{}); }));
    a->engine->approvePendingPairing();
    expectPaired(*b, *a);
    std::promise<RemoteEngine::RemoteUnpairResult> unpaired;
    a->engine->unpair([&](RemoteEngine::RemoteUnpairResult r) { unpaired.set_value(r); });
    EXPECT_EQ(unpaired.get_future().get(), RemoteEngine::RemoteUnpairResult::unreachable);
    ASSERT_TRUE(a->engine->revokeStore().tombstone(b->engine->identity().id));

    // B's next send hears that A holds no such pairing, and B's pairing ends too.
    std::vector<std::optional<RemotePairRecord>> toldB;
    std::mutex toldMutex;
    b->engine->onPairedPeerChange = [&](const std::optional<RemotePairRecord>& record) {
        std::lock_guard lock(toldMutex);
        toldB.push_back(record);
    };
    std::promise<RemoteEngine::SendOpenResult> sent;
    RemoteEngine::SendOpen open;
    open.code = "600519";
    open.market = "cn";
    b->engine->sendOpen(open, [&](RemoteEngine::SendOpenResult r) { sent.set_value(r); });
    const auto result = sent.get_future().get();
    ASSERT_TRUE(std::holds_alternative<RemoteReason>(result));
    EXPECT_EQ(std::get<RemoteReason>(result).code, RemoteErrorCode::unknownPeer);
    EXPECT_FALSE(b->engine->pairedPeer());
    EXPECT_TRUE(b->engine->store().all().empty());
    EXPECT_TRUE(is(*b, PairingState::Idle{}));
    {
        std::lock_guard lock(toldMutex);
        EXPECT_EQ(toldB, (std::vector<std::optional<RemotePairRecord>>{std::nullopt}));
    }

    // Once A sees B again, its notice is answered (no pairing there: plainly) and counts as
    // delivered; nothing is retried after that.
    a->engine->peersDidChange({peerOf(*b)});
    // Logged just after the notice leaves the store.
    ASSERT_TRUE(pump([&] {
        const auto done = a->logs.named("nv.pair.revoke.ok");
        return !done.empty() && done.back().message == "解除配对通知已送达";
    }));
    EXPECT_TRUE(a->engine->revokeStore().all().empty());
    const std::size_t attempts = a->logs.named("nv.pair.revoke.fail").size() +
                                 a->logs.named("nv.pair.revoke.pending").size();
    a->main.advance(120s);
    EXPECT_EQ(a->logs.named("nv.pair.revoke.fail").size() +
                  a->logs.named("nv.pair.revoke.pending").size(),
              attempts);
}

TEST_F(RemoteEnginePairingLoopbackTest, PairingAgainDropsTheNoticeOfTheEarlierPairing) {
    const auto pairBy = [&](EngineRig& initiator, EngineRig& responder) {
        const std::string code = responder.engine->openCodeWindow().value();
        startPairing(initiator, peerOf(responder), code);
        ASSERT_TRUE(pump([&] { return is(responder, PairingState::ResponderPendingApproval{}); }));
        responder.engine->approvePendingPairing();
        expectPaired(initiator, responder);
    };
    // A's notice of the end of the first pairing cannot reach B; B still holds that pairing.
    for (const bool noticeOnInitiator : {true, false}) {
        SCOPED_TRACE(noticeOnInitiator);
        // Fresh engines: one that initiated before knows the other's address, and its notice
        // would reach it.
        a.reset();
        b.reset();
        make(std::string(kLocalId), std::string(kPeerId));
        pairBy(*b, *a);
        a->engine->unpair();
        const std::string peerB = b->engine->identity().id;
        ASSERT_TRUE(a->engine->revokeStore().tombstone(peerB));
        b->engine->unpair(); // its own notice reaches A at once, which holds nothing any more
        ASSERT_TRUE(pump([&] { return b->engine->revokeStore().all().empty(); }));
        ASSERT_TRUE(a->engine->revokeStore().tombstone(peerB));
        if (noticeOnInitiator) {
            pairBy(*a, *b);
        } else {
            pairBy(*b, *a);
        }
        EXPECT_FALSE(a->engine->revokeStore().tombstone(peerB));
        // The new pairing is left alone by the old notice, which never goes out now.
        a->engine->peersDidChange({peerOf(*b)});
        a->main.advance(60s);
        EXPECT_TRUE(b->engine->pairedPeer());
    }
}
