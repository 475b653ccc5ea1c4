/*
 * Ends a pairing from both sides and checks what is left behind. When this side unpairs, the
 * record and key go first, the sealed notice is kept as a tombstone and sent, and the scripted
 * answer decides whether the tombstone is dropped or tried again on a timer. When the peer
 * unpairs, its sealed notice goes through handleRequest and the reply is opened with the peer's
 * key. The tests drive the rig's main loop, credentials and logs by hand, so order matters: pair
 * before unpair, and send before answer.
 */
#include "remote/RemoteEngineTestSupport.h"
#include "remote/RemoteText.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::testing;
using namespace std::chrono_literals;
using Unpair = RemoteEngine::RemoteUnpairResult;

namespace {

// Each completion adds to results, so an empty vector means that the engine has not reported yet,
// and the size shows whether it reported twice. Several tests depend on this to tell an immediate
// result from one that waits for the peer.
class RemoteEngineRevocationTest : public ScriptedEngineTest {
protected:
    void unpair() {
        rig.engine->unpair([this](Unpair result) { results.push_back(result); });
    }

    // The notice as the peer opens it.
    RemoteRevokeRequest sentNotice() const { return sentMessage<RemoteRevokeRequest>(); }
    // The peer's acknowledgement, sealed as the peer seals it.
    RemoteHTTPClient::Response sealedAck(bool ok = true) {
        // The label "resp" marks the direction. The sending tests show that an answer sealed as
        // "req" does not open, so an acknowledgement has to carry the response label to be a
        // genuine one.
        const auto text = RemoteJson::encode(peer.envelopeOf(RemoteRevokeAck{ok}, "resp")).value();
        return {200, Bytes(text.begin(), text.end())};
    }
    // The code is pasted into the JSON without escaping, so it must hold no quotes or backslashes.
    static std::string errorBody(std::string_view code) {
        return R"({"ok":false,"v":1,"error":{"code":")" + std::string(code) +
               R"(","message":"x","retryable":false}})";
    }

    std::optional<RemoteRevokeTombstone> tombstone() const {
        return rig.engine->revokeStore().tombstone(peer.id);
    }
    // The key lives in the credentials, apart from the record in the store. Both have to be
    // checked, because removing one says nothing about the other.
    bool pairKeyKept() const {
        return rig.credentials.entries().contains({"remote-pairs", peer.id});
    }
    // Tombstones keep their times in seconds, while messages carry milliseconds: 1767225600123 ms
    // becomes 1767225600.123.
    double nowSeconds() const { return static_cast<double>(rig.nowMs()) / 1000.0; }

    std::vector<Unpair> results;
};

// The receiving side: the peer unpairs and tells this computer.
class RemoteRevokeReceivingTest : public RemoteEngineRevocationTest {
protected:
    // Every field agrees with the pairing that pair() makes, so this notice is accepted as it
    // stands. The refusal rows change one field each, which ties a refusal to that field.
    RemoteRevokeRequest notice() const {
        RemoteRevokeRequest notice;
        notice.id = "6f1c0d1e-0000-4000-8000-000000000001";
        notice.ts = rig.nowMs();
        notice.from = RemoteDevice{peer.id, peer.name, "win"};
        notice.to = RemoteDeviceRef{std::string(kLocalId)};
        notice.reason = "user_unpair";
        notice.pairId = "0123456789abcdef";
        return notice;
    }
    // The default type differs from the application/x-nerevo-aead that the engine itself sends, so
    // each notice posted this way also shows that the header does not decide the outcome.
    Answer post(const RemoteEnvelope& envelope, std::string contentType = "text/plain") {
        return post(TestPeer::post("/v1/pair/revoke", envelope, std::move(contentType)));
    }
    // The reply is expected before handleRequest returns, and exactly once. Replies is local to
    // this call, so its count covers this request alone.
    Answer post(RemoteHTTPRequest request) {
        Replies replies;
        rig.engine->handleRequest(std::move(request), replies.reply());
        EXPECT_EQ(replies.size(), 1u);
        return replies.last();
    }
};

} // namespace

TEST_F(RemoteEngineRevocationTest, WithoutPairingThereIsNothingToTell) {
    // A failed state and a code window with a session are both set up first, so that unpairing has
    // something to clear even though no record exists.
    rig.engine->setPairingState(RemoteEngine::PairingState::Failed{"配对失败"});
    RemoteEngineTestAccess::openCodeWindow(*rig.engine, "session-1");
    unpair();
    // With no peer to inform, the result is delivered although no request goes out. A caller
    // therefore cannot take delivered as proof that a peer answered.
    EXPECT_EQ(results, std::vector{Unpair::delivered});
    EXPECT_TRUE(rig.engine->pairingState().is<RemoteEngine::PairingState::Idle>());
    EXPECT_FALSE(rig.engine->isPairingBusy()); // the handshake was cleared
    EXPECT_EQ(sentCount(), 0u);
    EXPECT_TRUE(rig.logs.all().empty());
}

TEST_F(RemoteEngineRevocationTest, UnpairEndsThePairingAtOnceAndTellsThePeer) {
    pair();
    // The second record carries a later time, so the one from pair() stays the oldest. That is the
    // one unpair() has to pick, and this one has to survive.
    ASSERT_TRUE(rig.engine->store().upsert(pairRecord("d4d4", "后来的电脑", RemoteRole::initiator,
                                                      pairKey(7), "10.0.0.4:1", 1767229200.0)));
    rig.engine->setPairingState(RemoteEngine::PairingState::Paired{peer.name});
    std::vector<std::optional<RemotePairRecord>> told;
    rig.engine->onPairedPeerChange = [&](const auto& record) { told.push_back(record); };
    unpair();

    // The oldest pairing is gone here whatever becomes of the notice.
    EXPECT_FALSE(rig.engine->store().recordForPeer(peer.id));
    EXPECT_TRUE(rig.engine->store().recordForPeer("d4d4"));
    EXPECT_FALSE(pairKeyKept());
    EXPECT_FALSE(rig.engine->pairedPeer());
    // One call with no record, although d4d4 is still stored: the engine does not move on to the
    // next pairing, and pairedPeer() is empty too.
    EXPECT_EQ(told, (std::vector<std::optional<RemotePairRecord>>{std::nullopt}));
    EXPECT_TRUE(rig.engine->pairingState().is<RemoteEngine::PairingState::Idle>());
    // Everything on this side is finished by now, but the completion still waits for the peer's
    // answer.
    EXPECT_TRUE(results.empty());

    ASSERT_EQ(sentCount(), 1u);
    const auto sent = lastSent();
    EXPECT_EQ(sent.endpoint, (RemoteEndpoint{"192.168.1.20", 25181}));
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/pair/revoke");
    EXPECT_EQ(sent.headers, (RemoteHTTPHeaders{{"Content-Type", "application/x-nerevo-aead"}}));
    EXPECT_EQ(sent.timeout, 3.0);
    const auto notice = sentNotice();
    EXPECT_EQ(notice.v, 1);
    EXPECT_EQ(notice.id.size(), 36u);
    EXPECT_EQ(notice.id, RemoteText::lowercased(notice.id));
    EXPECT_EQ(notice.ts, rig.nowMs());
    EXPECT_EQ(notice.from, (RemoteDevice{std::string(kLocalId), "客厅的电脑", "mac"}));
    EXPECT_EQ(notice.to.id, peer.id);
    EXPECT_EQ(notice.reason, "user_unpair");
    EXPECT_EQ(notice.pairId, "0123456789abcdef");

    const auto stored = tombstone();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->peerName, peer.name);
    EXPECT_EQ(stored->endpoint, "192.168.1.20:25181");
    // The tombstone holds the very bytes that were sent, as base64url text. The pair key has just
    // been deleted, so a later attempt cannot seal a new notice and has to send these bytes again.
    EXPECT_EQ(RemoteCrypto::base64URLDecode(stored->envelope), sent.body);
    EXPECT_EQ(stored->createdAt, nowSeconds());
    // The first send is not counted when it leaves. The count goes up once an attempt has failed,
    // as the table of answers below shows.
    EXPECT_EQ(stored->attempts, 0);
    EXPECT_FALSE(rig.credentials.entries().contains({"remote-revokes", peer.id}))
        << "a notice keeps no key";
    const auto logged = rig.logs.all();
    // The order counts: the notice is reported as kept before the unpairing is reported as done.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].event, "nv.pair.revoke.pending");
    EXPECT_EQ(logged[0].fields, (LogFields{{"peer", peer.name}}));
    EXPECT_EQ(logged[0].message, "已保留待送达通知");
    EXPECT_EQ(logged[1].event, "nv.pair.revoke.ok");
    EXPECT_EQ(logged[1].message, "已解除配对（本机），开始通知对端");

    // The answer settles three things together: the completion runs, the tombstone goes and the
    // retry timer stops. A timer left active would go on with nothing to send.
    answer(sealedAck());
    EXPECT_EQ(results, std::vector{Unpair::delivered});
    EXPECT_FALSE(tombstone());
    EXPECT_EQ(rig.logs.all().back().message, "解除配对通知已送达");
    EXPECT_EQ(rig.main.activeTimers(), 0u);
}

TEST_F(RemoteEngineRevocationTest, AnswersToTheNotice) {
    // The answer is a function, not a value, so that an acknowledgement is sealed only when its
    // row runs, after that row has paired and sent its notice.
    struct Case {
        std::string_view name;
        std::function<RemoteHTTPClient::Result()> answer;
        Unpair result;
        bool kept; // stored, counted and sent again 30 s later
        std::string_view code;
        std::string_view remoteCode;
    } cases[] = {
        {"time-out", [] { return RemoteClientError::timeout; }, Unpair::unreachable, true,
         "pair_network_failed", ""},
        {"503", [] { return plain(503, errorBody("E_UNAVAILABLE")); }, Unpair::unconfirmed, true,
         "pair_revoke_retry", "E_UNAVAILABLE"},
        {"429 without a body", [] { return plain(429, ""); }, Unpair::unconfirmed, true,
         "pair_revoke_retry", "E_INTERNAL"},
        {"403 peer mismatch", [] { return plain(403, errorBody("E_PEER_MISMATCH")); },
         Unpair::unconfirmed, false, "pair_revoke_rejected", "E_PEER_MISMATCH"},
        // The peer no longer holds the pairing, whatever the status: done.
        {"403 unknown peer", [] { return plain(403, errorBody("E_UNKNOWN_PEER")); },
         Unpair::delivered, false, "", ""},
        {"401 unknown peer", [] { return plain(401, errorBody("E_UNKNOWN_PEER")); },
         Unpair::delivered, false, "", ""},
        // 200 is delivered, its body unread: the peer's plain answer once its record is gone.
        {"plain acknowledgement", [] { return plain(200, R"({"ok":true})"); }, Unpair::delivered,
         false, "", ""},
        {"200 whatever it says", [this] { return sealedAck(false); }, Unpair::delivered, false, "",
         ""},
        {"sealed acknowledgement", [this] { return sealedAck(); }, Unpair::delivered, false, "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        rig.logs.clear();
        // The previous row's unpair() removed the record and the key, so each row has to pair
        // afresh.
        pair();
        unpair();
        // The client's list grows over all the rows, so the count is taken here and later checks
        // are relative to it.
        const std::size_t sent = sentCount();
        answer(c.answer());
        EXPECT_EQ(results, std::vector{c.result});
        EXPECT_EQ(tombstone().has_value(), c.kept);
        if (!c.code.empty()) {
            // The logs were cleared at the start of the row, so the first failure found belongs to
            // this row.
            const auto failed = rig.logs.named("nv.pair.revoke.fail").at(0);
            EXPECT_EQ(*field(failed, "code"), c.code);
            if (!c.remoteCode.empty()) {
                EXPECT_EQ(*field(failed, "remote_code"), c.remoteCode);
            }
        }
        if (c.kept) {
            EXPECT_EQ(tombstone()->attempts, 1);
            EXPECT_EQ(tombstone()->lastAttemptAt, nowSeconds());
            // The retry is due 30 s after the attempt. At 29 s nothing may have gone out, and one
            // more second releases it.
            rig.main.advance(29s);
            EXPECT_EQ(sentCount(), sent);
            rig.main.advance(1s);
            EXPECT_EQ(sentCount(), sent + 1); // the retry
            // With sent counting the first notice, its index is sent - 1: in the first row sent is
            // 1, so the retry is compared with entry 0. Equal bytes mean that the notice was not
            // sealed again.
            EXPECT_EQ(lastSent().body, client->sent().at(sent - 1).body);
            // The retry just sent is left unanswered, so its tombstone is removed by hand. The
            // timer does not notice that by itself and has to be asked to stop, or the next row
            // would start with a timer already running.
            rig.engine->revokeStore().remove(peer.id);
            rig.engine->stopRevokeTimerIfIdle();
        }
        EXPECT_EQ(rig.main.activeTimers(), 0u);
    }
    EXPECT_EQ(rig.logs.named("nv.pair.revoke.fail").size(), 0u); // the last row
    EXPECT_EQ(rig.logs.named("nv.pair.revoke.ok").back().message, "解除配对通知已送达");
}

TEST_F(RemoteEngineRevocationTest, OfflinePeerWithoutAnAddressIsToldByALaterRetry) {
    pair(std::nullopt);
    unpair();
    // With no address there is no answer to wait for, so the completion runs inside unpair(). The
    // tombstone stays, which means that unreachable is not the end of the notice.
    EXPECT_EQ(results, std::vector{Unpair::unreachable}); // at once
    EXPECT_EQ(sentCount(), 0u);
    ASSERT_TRUE(tombstone());
    EXPECT_EQ(tombstone()->endpoint, std::nullopt);
    // Finding no address is not an attempt, so the count stays at 0 here and after the timer's
    // next try.
    EXPECT_EQ(tombstone()->attempts, 0);
    // Entry 0 is the line that says the notice was kept, and entry 1 the one about the missing
    // address. The retry below adds the third.
    const auto missing = rig.logs.named("nv.pair.revoke.pending").at(1);
    EXPECT_EQ(missing.fields,
              (LogFields{{"code", "pair_peer_endpoint_missing"}, {"peer", peer.name}}));
    EXPECT_EQ(missing.message, "暂时找不到对端地址");

    rig.main.advance(30s); // a retry, still nowhere to send it
    EXPECT_EQ(sentCount(), 0u);
    EXPECT_EQ(rig.logs.named("nv.pair.revoke.pending").size(), 3u);

    // Seen again, but it does not answer yet.
    rig.engine->peersDidChange({discovered({"10.0.0.8", 41000})});
    // The sighting itself triggers the send, without waiting for the timer.
    ASSERT_EQ(sentCount(), 1u);
    EXPECT_EQ(lastSent().endpoint, (RemoteEndpoint{"10.0.0.8", 41000}));
    answer(std::make_error_code(std::errc::connection_refused));
    EXPECT_EQ(tombstone()->attempts, 1);
    // From the first real failure on, the usual 30 s interval applies, and the address learned
    // from the sighting is used.
    rig.main.advance(30s);
    ASSERT_EQ(sentCount(), 2u);
    answer(sealedAck());
    EXPECT_FALSE(tombstone());
    EXPECT_EQ(results.size(), 1u); // retries report only to the log
    // Two more intervals pass without a send, because the acknowledgement removed the tombstone.
    rig.main.advance(60s);
    EXPECT_EQ(sentCount(), 2u);
}

TEST_F(RemoteEngineRevocationTest, ResumeDropsOldOrDamagedNoticesAndSpacesAttempts) {
    // Taken once, so that all the ages below are measured from the same moment.
    const double now = nowSeconds();
    // The rows sit on the limits. Seven days are 604800 s: a notice of exactly that age is still
    // sent, and one second more drops it. A last attempt 3 s ago holds a notice back but keeps it,
    // while 5 s is long enough to send again. The text "!!" is outside the base64url alphabet, so
    // there are no bytes to send.
    struct Case {
        std::string peerId;
        double createdAt;
        double lastAttemptAt;
        std::string envelope;
        bool sent;
        bool kept;
    } cases[] = {
        {"expired", now - 604801, 0, "ZW52", false, false},
        {"seven-days", now - 604800, 0, "ZW52", true, true},
        {"tried-3s-ago", now - 60, now - 3, "ZW52", false, true},
        {"tried-5s-ago", now - 60, now - 5, "ZW52", true, true},
        {"damaged", now - 60, 0, "!!", false, false},
    };
    int host = 1;
    for (const auto& c : cases) {
        const std::string endpoint = "10.0.0." + std::to_string(host++) + ":25181";
        ASSERT_TRUE(rig.engine->revokeStore().put(
            {1, c.peerId, "电脑", endpoint, c.envelope, c.createdAt, 1, c.lastAttemptAt}));
    }
    rig.engine->resumePendingRevokes();
    host = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peerId);
        const std::string address = "10.0.0." + std::to_string(host++);
        const auto sent = client->sent();
        EXPECT_EQ(std::any_of(sent.begin(), sent.end(),
                              [&](const auto& s) { return s.endpoint.host == address; }),
                  c.sent);
        EXPECT_EQ(rig.engine->revokeStore().tombstone(c.peerId).has_value(), c.kept);
    }
    const auto dropped = rig.logs.named("nv.pair.revoke.fail");
    // Only the two dropped notices are logged as failures. The one tried 3 s ago is skipped
    // without such a line, since it is merely postponed.
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].fields, (LogFields{{"code", "pair_tombstone_expired"}, {"peer", "电脑"}}));
    EXPECT_EQ(dropped[0].message, "解除配对通知已过期");
    EXPECT_EQ(dropped[1].fields, (LogFields{{"code", "pair_tombstone_corrupt"}, {"peer", "电脑"}}));
    EXPECT_EQ(dropped[1].message, "解除配对通知损坏，已丢弃");
    EXPECT_FALSE(rig.credentials.entries().contains({"remote-revokes", "expired"}));
}

TEST_F(RemoteEngineRevocationTest, NothingGoesWhileAHandshakeRuns) {
    using Access = RemoteEngineTestAccess;
    struct Case {
        std::string_view name;
        std::function<void(RemoteEngine&)> setUp;
        bool busy;
    } cases[] = {
        {"nothing", [](RemoteEngine&) {}, false},
        {"a code window only", [](RemoteEngine& e) { Access::openCodeWindow(e); }, false},
        {"a request for the code window",
         [](RemoteEngine& e) { Access::openCodeWindow(e, "session-1"); }, true},
        {"an approved code window",
         [](RemoteEngine& e) { Access::openCodeWindow(e, std::nullopt, true); }, true},
        {"a request waiting for approval", [](RemoteEngine& e) { Access::awaitApproval(e); }, true},
        {"an initiator handshake", [](RemoteEngine& e) { Access::awaitFingerprint(e); }, true},
    };
    // Created at second 1, this notice is far past its seven days, so a resume that got through
    // would drop it. That it survives the busy rows shows that they stop the resume before even
    // the age is looked at.
    ASSERT_TRUE(rig.engine->revokeStore().put(
        {1, peer.id, peer.name, "10.0.0.1:25181", "ZW52", 1.0, 0, 0}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row set up. Otherwise a busy row would make the next one busy
        // as well.
        rig.engine->clearPairingSessions();
        c.setUp(*rig.engine);
        EXPECT_EQ(rig.engine->isPairingBusy(), c.busy);
        // Resuming is tried only in the busy rows. In the idle ones it would drop the expired
        // notice, which the later rows still need.
        if (c.busy) {
            rig.engine->resumePendingRevokes();
            rig.engine->peersDidChange({discovered({"10.0.0.2", 25181})});
            EXPECT_EQ(sentCount(), 0u);
            EXPECT_TRUE(tombstone()); // waits, even past its age
        }
    }
    rig.engine->clearPairingSessions();
    // The same call that did nothing in the busy rows now drops the notice, so it was the
    // handshake alone that held it back.
    rig.engine->resumePendingRevokes();
    EXPECT_FALSE(tombstone());
}

TEST_F(RemoteEngineRevocationTest, WithoutAStoredTombstoneTheNoticeGoesOnceFromMemory) {
    for (const bool acknowledged : {true, false}) {
        SCOPED_TRACE(acknowledged);
        results.clear();
        rig.logs.clear();
        pair();
        // A folder where the notices' file would go, once they have been read: it cannot be
        // written.
        const auto file = rig.engine->revokeStore().fileURL();
        // Reading comes first so that the store has its contents before a folder takes the file's
        // place. Only the write then fails, not the read.
        rig.engine->revokeStore().all();
        std::filesystem::create_directories(file);
        unpair();
        // The empty folder is removed again, so that the next round can pair and set up the same
        // obstacle from the start.
        std::filesystem::remove(file);
        EXPECT_FALSE(tombstone());
        EXPECT_FALSE(rig.engine->store().recordForPeer(peer.id));
        EXPECT_EQ(rig.logs.named("nv.pair.revoke.fail").at(0).fields,
                  (LogFields{{"code", "pair_tombstone_write"}}));
        // The count runs over both rounds: one send after the first, two after the second.
        ASSERT_EQ(sentCount(), acknowledged ? 1u : 2u);
        answer(acknowledged ? RemoteHTTPClient::Result(sealedAck())
                            : RemoteHTTPClient::Result(RemoteClientError::timeout));
        // A time-out gives the same result as it does for a stored notice. The difference is that
        // no tombstone is left to try again from.
        EXPECT_EQ(results, std::vector{acknowledged ? Unpair::delivered : Unpair::unreachable});
        EXPECT_EQ(rig.main.activeTimers(), 0u); // never retried
    }
}

TEST_F(RemoteEngineRevocationTest, NoticeThatCannotBeSealedStillUnpairsHere) {
    // With the epoch at the largest 32-bit value and the sequence at its limit, neither number can
    // go up, so there is nothing left to seal the notice with.
    auto exhausted = record();
    exhausted.sendEpoch = std::numeric_limits<std::uint32_t>::max();
    exhausted.sendNext = RemoteProtocol::sequenceLimit;
    ASSERT_TRUE(rig.engine->store().upsert(exhausted));
    // Without a sealed notice there is nothing to store or send, so the result comes at once. The
    // local unpairing must not depend on the sealing, or an exhausted pairing could not be
    // removed.
    unpair();
    EXPECT_EQ(results, std::vector{Unpair::unconfirmed});
    EXPECT_FALSE(rig.engine->store().recordForPeer(peer.id));
    EXPECT_FALSE(tombstone());
    EXPECT_EQ(sentCount(), 0u);
    const auto failed = rig.logs.named("nv.pair.revoke.fail").at(0);
    EXPECT_EQ(failed.fields, (LogFields{{"code", "pair_revoke_seal"}}));
    EXPECT_EQ(failed.message, "revoke 报文封装失败，无法通知对端");
}

TEST_F(RemoteEngineRevocationTest, NoAnswerIsHandledOnceTheEngineIsGone) {
    pair();
    unpair();
    // Copied before the engine goes, because the test still calls it afterwards, as a late answer
    // from the network would. The callback has to find out that the engine is gone before using
    // it.
    const auto completion = lastSent().completion;
    rig.engine.reset();
    rig.main.runPending();
    completion(sealedAck());
    EXPECT_TRUE(results.empty());
}

TEST_F(RemoteRevokeReceivingTest, RefusedNoticesKeepThePairing) {
    // Paired once for all the rows: a row that wrongly ended the pairing would fail its own check
    // and those of the rows after it.
    pair();
    struct Case {
        std::string_view name;
        std::function<RemoteHTTPRequest()> request;
        int status;
        std::string_view code;
        std::string_view logged; // the reject log's code, if any
    } cases[] = {
        {"not an envelope",
         [] {
             RemoteHTTPRequest request;
             request.method = "POST";
             request.path = "/v1/pair/revoke";
             request.body = Bytes{'{', '}'};
             return request;
         },
         400, "E_BAD_REQUEST", ""},
        {"a newer version",
         [&] {
             // Only the version on the envelope changes, after sealing. The answer is 426 with its
             // own code, not a decryption failure, so a newer peer learns the real reason.
             auto envelope = peer.envelopeOf(notice());
             envelope.v = 2;
             return TestPeer::post("/v1/pair/revoke", envelope);
         },
         426, "E_VERSION_UNSUPPORTED", ""},
        {"does not open",
         [&] {
             auto envelope = peer.envelopeOf(notice());
             // Swapping between 'A' and 'B' makes sure that the character really changes, whatever
             // it was before.
             envelope.ct[3] = envelope.ct[3] == 'A' ? 'B' : 'A';
             return TestPeer::post("/v1/pair/revoke", envelope);
         },
         401, "E_DECRYPT_FAILED", ""},
        {"not a notice",
         [&] { return TestPeer::post("/v1/pair/revoke", peer.envelopeOf(RemoteRevokeAck{true})); },
         403, "E_PEER_MISMATCH", "pair_payload_invalid"},
        {"no pair id",
         [&] {
             auto n = notice();
             // An empty pair id is refused like a wrong one. It does not count as a notice for
             // whichever pairing exists.
             n.pairId.clear();
             return TestPeer::post("/v1/pair/revoke", peer.envelopeOf(n));
         },
         403, "E_PEER_MISMATCH", "pair_pair_mismatch"},
        {"another pairing",
         [&] {
             auto n = notice();
             n.pairId = "fedcba9876543210";
             return TestPeer::post("/v1/pair/revoke", peer.envelopeOf(n));
         },
         403, "E_PEER_MISMATCH", "pair_pair_mismatch"},
        {"for another computer",
         [&] {
             auto n = notice();
             n.to.id = "c3c3";
             return TestPeer::post("/v1/pair/revoke", peer.envelopeOf(n));
         },
         403, "E_PEER_MISMATCH", "pair_pair_mismatch"},
        {"from someone else",
         [&] {
             auto n = notice();
             // The envelope is sealed with the right key and opens, but the sender named inside is
             // someone else. A good seal alone is therefore not enough to end the pairing.
             n.from.id = "c3c3";
             return TestPeer::post("/v1/pair/revoke", peer.envelopeOf(n));
         },
         403, "E_PEER_MISMATCH", "pair_pair_mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.logs.clear();
        const auto answer = post(c.request());
        EXPECT_EQ(answer.status, c.status);
        // Refusals go out as plain JSON, even in the rows where the notice opened and a sealed
        // answer would have been possible.
        EXPECT_EQ(answer.headers, (RemoteHTTPHeaders{{"Content-Type", "application/json"}}));
        const auto body = errorOf(answer);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->error.code, c.code);
        EXPECT_FALSE(body->id);
        EXPECT_TRUE(rig.engine->store().recordForPeer(peer.id));
        const auto rejected = rig.logs.named("nv.pair.revoke.reject");
        // The first three rows fail before a notice has been read and leave no reject line. The
        // other five opened and were turned down for their contents, which is logged with a more
        // exact code than the peer gets.
        EXPECT_EQ(rejected.size(), c.logged.empty() ? 0u : 1u);
        if (!c.logged.empty()) {
            EXPECT_EQ(*field(rejected.at(0), "code"), c.logged);
        }
    }
    EXPECT_TRUE(pairKeyKept());
}

TEST_F(RemoteRevokeReceivingTest, AcceptedNoticeUnpairsAndIsAcknowledgedSealed) {
    pair();
    // This side has a notice of its own waiting for the same peer, as when both unpair at about
    // the same time. It has no address, so it cannot be sent from here.
    ASSERT_TRUE(rig.engine->revokeStore().put(
        {1, peer.id, peer.name, std::nullopt, "ZW52", nowSeconds(), 0, 0}));
    rig.engine->setPairingState(RemoteEngine::PairingState::Paired{peer.name});
    std::vector<std::optional<RemotePairRecord>> told;
    rig.engine->onPairedPeerChange = [&](const auto& record) { told.push_back(record); };
    // Sealed once and posted twice, so the second post is an exact repeat of the first.
    const auto envelope = peer.envelopeOf(notice());

    const auto answer = post(envelope); // the content type is not looked at
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers, (RemoteHTTPHeaders{{"Content-Type", "application/x-nerevo-aead"}}));
    // The acknowledgement opens with the pair key although that key is gone from the credentials
    // afterwards, so it must be sealed with a key obtained before the removal.
    EXPECT_EQ(peer.open<RemoteRevokeAck>(answer), RemoteRevokeAck{true});
    EXPECT_FALSE(rig.engine->store().recordForPeer(peer.id));
    EXPECT_FALSE(pairKeyKept());
    EXPECT_FALSE(tombstone()); // this side's own notice is not needed any more
    EXPECT_FALSE(rig.engine->pairedPeer());
    EXPECT_TRUE(rig.engine->pairingState().is<RemoteEngine::PairingState::Idle>());
    EXPECT_EQ(told, (std::vector<std::optional<RemotePairRecord>>{std::nullopt}));
    const auto received = rig.logs.named("nv.pair.revoke.recv").at(0);
    EXPECT_EQ(received.fields, (LogFields{{"peer", peer.name}}));
    EXPECT_EQ(received.message, "收到解除配对");

    // The same notice again finds no record: the plain acknowledgement peers rely on.
    const auto again = post(envelope);
    // A peer whose first acknowledgement was lost sends its notice again and must still get 200,
    // since that status is what ends its retries. No key is left to seal with, hence the plain
    // body.
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.headers, (RemoteHTTPHeaders{{"Content-Type", "application/json"}}));
    EXPECT_EQ(RemoteJson::decode<RemoteRevokeAck>(again.body), RemoteRevokeAck{true});
    EXPECT_EQ(*field(rig.logs.named("nv.pair.revoke.reply").at(0), "code"), "pair_record_missing");
}
