/*
 * Checks how the engine learns whether its paired peer is reachable and what quote state it
 * reports. A test pairs, calls probe(), completes the captured request by hand with answer(), then
 * reads the outcome from results, the request count and the logs. Time and the main queue are
 * advanced by the tests, so the rescan, the half-second wait and the single retry after a
 * transport failure can be checked step by step. Order matters: an HTTP answer yields its result
 * at once, whereas a transport failure goes no further until the main queue runs.
 */
#include "remote/RemoteEngineTestSupport.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::testing;
using namespace std::chrono_literals;

namespace {

// Fixture that builds the peer's answers from the request sent last, so a test can spoil one field
// of an otherwise good answer and see what the engine makes of it.
class RemoteEngineProbingTest : public ScriptedEngineTest {
protected:
    // Stops the engine here because the probe callbacks append to results, which is destroyed
    // before the base class that holds the rig. The engine can already be null: one test resets
    // it.
    ~RemoteEngineProbingTest() override {
        if (rig.engine) {
            rig.engine->stop();
        }
    }

    // An unforced probe may be answered from the cache, a forced one goes to the peer. The
    // callback can run before probePeer returns, so results may already have grown when this
    // returns.
    void probe(bool force = false) {
        rig.engine->probePeer(force, [this](RemotePeerProbe result) { results.push_back(result); });
    }

    RemoteStateRequest sentRequest() const { return sentMessage<RemoteStateRequest>(); }

    // The peer's state answer to the request just sent.
    RemoteStateResponse responseTo(const RemoteStateRequest& request,
                                   std::string delivery = "app") const {
        RemoteStateResponse response;
        // The engine checks id, from and to. HttpAnswers changes them one at a time and gets a
        // reachable peer with unknown quote state each time, although the envelope opens.
        response.id = request.id;
        response.ts = rig.nowMs();
        response.from = RemoteDevice{peer.id, peer.name, "win"};
        response.to = RemoteDeviceRef{std::string(kLocalId)};
        response.ok = true;
        // The delivery decides the expected state: "app" gives readyApp and "browser" gives
        // readyBrowser.
        response.state = RemoteQuoteState{std::move(delivery), true, true, "行情软件"};
        return response;
    }
    // Wraps the answer in an envelope made with the peer's key and sends its JSON text as the body
    // of a 200.
    RemoteHTTPClient::Response sealed(const RemoteStateResponse& response) {
        const auto text = RemoteJson::encode(peer.envelopeOf(response, "resp")).value();
        return {200, Bytes(text.begin(), text.end())};
    }
    // Answers the newest request. With two probes under way, the older one has to be completed
    // through its own saved copy.
    void answerReady() { answer(sealed(responseTo(sentRequest()))); }

    // Expected when no address is known, or when a transport failure gets no further retry.
    static RemotePeerProbe offline() {
        return RemotePeerProbe::unreachable(RemoteReason::make(RemoteErrorCode::peerOffline));
    }
    static RemotePeerProbe ready() { return {true, PeerQuoteState::readyApp, std::nullopt}; }

    // One entry per completed probe, in order of completion. A probe still waiting for its retry
    // has none, so an empty vector also proves that nothing was reported early.
    std::vector<RemotePeerProbe> results;
};

} // namespace

TEST(PeerProbeRules, RescanOnlyOnTheFirstAttemptAndAtMostEveryThreeSeconds) {
    // The interval is inclusive: 3.0 s allows a rescan and 2.99 s does not. Attempt 2 never gets
    // one, however long ago the last was, which is what keeps a failed retry from looping.
    struct Case {
        int attempt;
        // Seconds since the last rescan, or nullopt when there has been none.
        std::optional<double> sinceLast;
        bool rescan;
    } cases[] = {
        {1, std::nullopt, true}, {0, std::nullopt, true},  {1, 3.0, true},
        {1, 2.99, false},        {2, std::nullopt, false}, {2, 10.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PeerProbeRules::shouldRediscoverPeer(c.attempt, c.sinceLast), c.rescan)
            << c.attempt << " " << c.sinceLast.value_or(-1);
    }
}

TEST_F(RemoteEngineProbingTest, SecondProbeWithinFiveSecondsIsAnsweredFromTheCache) {
    EXPECT_FALSE(rig.engine->cachedPeerProbe()); // nothing paired
    pair();
    EXPECT_FALSE(rig.engine->cachedPeerProbe());
    probe();
    ASSERT_EQ(sentCount(), 1u);
    const auto sent = lastSent();
    EXPECT_EQ(sent.endpoint, (RemoteEndpoint{"192.168.1.20", 25181}));
    EXPECT_EQ(sent.path, "/v1/state");
    EXPECT_EQ(sent.headers, (RemoteHTTPHeaders{{"Content-Type", "application/x-nerevo-aead"}}));
    EXPECT_EQ(sent.timeout, 0.8);
    const auto request = sentRequest();
    EXPECT_EQ(request.from, (RemoteDevice{std::string(kLocalId), "客厅的电脑", "mac"}));
    EXPECT_EQ(request.to.id, peer.id);
    EXPECT_EQ(request.ts, rig.nowMs());
    EXPECT_EQ(rig.logs.named("nv.remote.probe.send").at(0).fields,
              (LogFields{{"rid", request.id},
                         {"peer", peer.id},
                         {"attempt", "1"},
                         {"endpoint", "192.168.1.20:25181"}}));
    // Between send and answer, so the log must show 0.25 s elapsed.
    rig.clock.advance(250ms);
    answerReady();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], ready());
    EXPECT_EQ(rig.logs.named("nv.remote.probe.ok").at(0).fields,
              (LogFields{{"rid", request.id},
                         {"status", "200"},
                         {"elapsed_s", "0.25"},
                         {"reachable", "true"},
                         {"quote", "readyApp"},
                         {"attempt", "1"},
                         {"endpoint", "192.168.1.20:25181"}}));

    // The cache's age counts from the answer. Counted from the send it would be 250 + 4999 ms
    // here, past five seconds, and a second request would go out.
    rig.clock.advance(4999ms);
    probe();
    EXPECT_EQ(sentCount(), 1u);
    EXPECT_EQ(results.at(1), ready());
    // Left unanswered on purpose: the cached result stays that of the first answer, and the age
    // keeps counting from there.
    probe(true);
    EXPECT_EQ(sentCount(), 2u);
    EXPECT_EQ(results.size(), 2u);
    rig.clock.advance(1ms); // 5.0 s: too old for a probe, not for the menu
    // Sends although the forced probe is still under way; probes are not merged.
    probe();
    EXPECT_EQ(sentCount(), 3u);
    // cachedPeerProbe() still returns the last result after ten minutes. The five seconds limit
    // what probePeer may reuse, not what is kept.
    rig.clock.advance(10min);
    EXPECT_EQ(rig.engine->cachedPeerProbe(), ready());
}

// Three outcomes settled from local state alone: each completes inside probePeer, with no request
// and no log line.
TEST_F(RemoteEngineProbingTest, AnswersKnownWithoutAsking) {
    probe();
    ASSERT_EQ(results.size(), 1u); // before probePeer returned
    EXPECT_EQ(results[0],
              RemotePeerProbe::unreachable(RemoteReason::make(RemoteErrorCode::notPaired)));

    // Paired, but with no stored address and nothing discovered, so there is nowhere to send.
    pair(std::nullopt);
    probe();
    EXPECT_EQ(results.at(1), offline());
    EXPECT_FALSE(rig.engine->cachedPeerProbe()); // not cached

    // Discovery says the peer answers no state queries.
    rig.engine->peersDidChange({discovered({"10.0.0.3", 25181}, false)});
    probe();
    EXPECT_EQ(results.at(2), RemotePeerProbe::reachableQuoteUnknown());
    // Unlike the offline result above, this one is cached.
    EXPECT_EQ(rig.engine->cachedPeerProbe(), RemotePeerProbe::reachableQuoteUnknown());
    EXPECT_EQ(sentCount(), 0u);
    EXPECT_TRUE(rig.logs.all().empty());
}

TEST_F(RemoteEngineProbingTest, HttpAnswers) {
    pair();
    rig.engine->start(0);
    // A tombstone for the same peer id. It must still be there after the table has run, which
    // shows that none of those answers touched the revoke store.
    ASSERT_TRUE(rig.engine->revokeStore().put(
        {1, peer.id, peer.name, std::nullopt, "ZW52", rig.nowMs() / 1000.0, 0, 0}));
    rig.engine->peersDidChange({discovered({"192.168.1.20", 25181})});
    // Collects what onPairedPeerChange reports; nullopt means that the pairing is gone.
    std::vector<std::optional<RemotePairRecord>> told;
    rig.engine->onPairedPeerChange = [&](const auto& record) { told.push_back(record); };
    const auto unknown = RemotePeerProbe::reachableQuoteUnknown();

    // One HTTP answer and the result it must give. The answer is a function of the request because
    // the id to echo is known only once the probe has been sent.
    struct Case {
        std::string_view name;
        std::function<RemoteHTTPClient::Response(const RemoteStateRequest&)> answer;
        RemotePeerProbe probe;
    } cases[] = {
        {"ready in the app", [&](const auto& r) { return sealed(responseTo(r)); }, ready()},
        {"ready in the browser",
         [&](const auto& r) { return sealed(responseTo(r, "browser")); },
         {true, PeerQuoteState::readyBrowser, std::nullopt}},
        {"no state there",
         [&](const auto& r) {
             // A properly sealed refusal still proves that the peer is there, so the result is
             // reachable with unknown quote state, not offline.
             auto response = responseTo(r);
             response.ok = false;
             response.state.reset();
             response.reason = RemoteReason::make(RemoteErrorCode::internal, true);
             return sealed(response);
         },
         unknown},
        {"does not open", [](const auto&) { return plain(200, R"({"ok":true})"); }, unknown},
        {"another key",
         [&](const auto& r) {
             // The ids are all correct and only the key differs, so the envelope itself must be
             // what fails.
             TestPeer stranger = peer;
             stranger.key = pairKey(9);
             const auto text =
                 RemoteJson::encode(stranger.envelopeOf(responseTo(r), "resp")).value();
             return RemoteHTTPClient::Response{200, Bytes(text.begin(), text.end())};
         },
         unknown},
        {"for another computer",
         [&](const auto& r) {
             auto response = responseTo(r);
             response.to.id = "c3c3";
             return sealed(response);
         },
         unknown},
        {"from someone else",
         [&](const auto& r) {
             auto response = responseTo(r);
             response.from.id = "c3c3";
             return sealed(response);
         },
         unknown},
        {"for another request",
         [&](const auto& r) {
             auto response = responseTo(r);
             response.id = "earlier";
             return sealed(response);
         },
         unknown},
        {"500", [](const auto&) { return plain(500, ""); }, unknown},
        {"plain 403 unknown peer, another pairing's",
         [](const auto&) {
             return plain(
                 403,
                 R"({"ok":false,"v":1,"error":{"code":"E_UNKNOWN_PEER","message":"x","retryable":false}})");
         },
         RemotePeerProbe::unreachable(RemoteReason::make("E_UNKNOWN_PEER"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        // Forced, or the result cached by the previous case would answer and nothing would be
        // sent.
        probe(true);
        // The store has to change between the send and the answer. Changed before the send, the
        // 403 would concern the current pairing and remove it, as in the loop further down.
        if (c.name.ends_with("another pairing's")) {
            // Paired anew with the peer while the probe of the old pairing was on its way.
            auto renewed = record();
            renewed.pairId = "fedcba9876543210";
            ASSERT_TRUE(rig.engine->store().upsert(renewed));
        }
        answer(c.answer(sentRequest()));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], c.probe);
        // Unknown and unreachable results are cached just like ready ones.
        EXPECT_EQ(rig.engine->cachedPeerProbe(), c.probe);
    }
    // None of these answers unpaired anything, not even an unknown peer answering for a pairing
    // that is no longer the current one.
    auto after = rig.engine->store().recordForPeer(peer.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->pairId, "fedcba9876543210");
    EXPECT_TRUE(rig.engine->revokeStore().tombstone(peer.id));
    EXPECT_TRUE(rig.engine->pairedPeer());
    EXPECT_EQ(rig.engine->resolveEndpoint(peer.id), (RemoteEndpoint{"192.168.1.20", 25181}));
    EXPECT_TRUE(told.empty());

    // The peer says it holds no such pairing (either code, 401 or 403): it goes here too.
    for (const auto& [status, code] : {std::pair{401, "E_UNKNOWN_PEER"}, {403, "E_NOT_PAIRED"}}) {
        SCOPED_TRACE(code);
        // Needed in each round, since the round before ended with the pairing removed.
        pair();
        rig.engine->peersDidChange({discovered({"192.168.1.20", 25181})});
        // Cleared after pairing and discovery, so that what remains is caused by the answer alone.
        told.clear();
        results.clear();
        probe(true);
        answer(plain(status, std::string(R"({"ok":false,"v":1,"error":{"code":")") + code +
                                 R"(","message":"x","retryable":false}})"));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], RemotePeerProbe::unreachable(RemoteReason::make(code)));
        EXPECT_FALSE(rig.engine->store().recordForPeer(peer.id));
        EXPECT_FALSE(rig.engine->revokeStore().tombstone(peer.id));
        EXPECT_FALSE(rig.engine->pairedPeer());
        EXPECT_TRUE(rig.engine->pairingState().is<RemoteEngine::PairingState::Idle>());
        // Exactly one report, with nullopt: the removal is announced once.
        EXPECT_EQ(told, (std::vector<std::optional<RemotePairRecord>>{std::nullopt}));
        // Asked again, the peer is not paired here any more: nothing is sent.
        const std::size_t sent = sentCount();
        results.clear();
        probe(true);
        EXPECT_EQ(results.at(0),
                  RemotePeerProbe::unreachable(RemoteReason::make(RemoteErrorCode::notPaired)));
        EXPECT_EQ(sentCount(), sent);
    }
    const auto logged = rig.logs.named("nv.remote.probe.ok");
    // Index 9 is the last of the ten table cases. Reaching it shows that every HTTP answer is
    // logged as probe.ok, even a 500 or one that does not open; the reachable field tells them
    // apart.
    EXPECT_EQ(logged.at(9).fields[1], (LogField{"status", "403"}));
    EXPECT_EQ(logged.at(9).fields[3], (LogField{"reachable", "false"}));
    // One for each round of the loop. The 403 for the replaced pairing logged none.
    EXPECT_EQ(rig.logs.named("nv.pair.revoke.recv").size(), 2u);
}

TEST_F(RemoteEngineProbingTest, TimeOutRescansAndRetriesOnTheDefaultPortAfterHalfASecond) {
    // A port other than the default, so that the retry's move to 25181 is visible.
    pair("192.168.1.20:40000");
    rig.engine->start(0);
    // Taken after start(), so that the difference below counts the rescan alone.
    const int browses = rig.dnssd.browsesStarted();
    probe();
    const auto first = sentRequest();
    EXPECT_EQ(lastSent().endpoint, (RemoteEndpoint{"192.168.1.20", 40000}));
    rig.clock.advance(800ms);
    answer(RemoteClientError::timeout);
    // A first failure is not reported; the caller hears nothing until the retry has ended.
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(
        rig.logs.named("nv.remote.probe.fail").at(0).fields,
        (LogFields{
            {"code", "transport"}, {"rid", first.id}, {"elapsed_s", "0.80"}, {"attempt", "1"}}));

    rig.main.runPending(); // the failure continues on the main queue
    EXPECT_EQ(rig.dnssd.browsesStarted(), browses + 1);
    EXPECT_EQ(
        rig.logs.named("nv.remote.probe.retry").at(0).fields,
        (LogFields{
            {"code", "endpoint_stale"}, {"rid", first.id}, {"peer", peer.id}, {"wait_s", "0.5"}}));
    // The empty list of the restarted discovery does not end the wait.
    rig.engine->peersDidChange({});
    // 499 ms sends nothing and one more millisecond sends the retry, which fixes the wait at
    // exactly half a second.
    rig.main.advance(499ms);
    EXPECT_EQ(sentCount(), 1u);
    rig.main.advance(1ms);
    ASSERT_EQ(sentCount(), 2u);
    // Logs the stored address, although the retry itself goes to the default port.
    EXPECT_EQ(rig.logs.named("nv.remote.probe.retry.result").at(0).fields,
              (LogFields{{"code", "rediscover_timeout"},
                         {"peer", peer.id},
                         {"endpoint", "192.168.1.20:40000"},
                         {"wait_s", "0.50"}}));

    // Attempt 2, forced, on the stored host's default port; its address is kept only now that a
    // sealed answer came from there.
    EXPECT_EQ(lastSent().endpoint, (RemoteEndpoint{"192.168.1.20", 25181}));
    EXPECT_EQ(rig.logs.named("nv.remote.probe.send").at(1).fields[2], (LogField{"attempt", "2"}));
    EXPECT_EQ(rig.engine->store().recordForPeer(peer.id)->lastEndpoint, "192.168.1.20:40000");
    answerReady();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], ready());
    EXPECT_EQ(rig.engine->store().recordForPeer(peer.id)->lastEndpoint, "192.168.1.20:25181");
    EXPECT_EQ(rig.engine->pairedPeer()->lastEndpoint, "192.168.1.20:25181");
    const auto update = rig.logs.named("nv.remote.endpoint.update").at(0);
    EXPECT_EQ(update.fields, (LogFields{{"peer", peer.id},
                                        {"from", "192.168.1.20:40000"},
                                        {"to", "192.168.1.20:25181"}}));
    EXPECT_EQ(update.message, "重试成功，已刷新对端地址");
}

TEST_F(RemoteEngineProbingTest, RetryOnTheDefaultPortKeepsTheAddressUnlessTheAnswerIsSealed) {
    pair("192.168.1.20:40000");
    // Neither answer is sealed, so neither proves that the paired peer is the one answering,
    // whatever its status.
    for (
        const auto& refusal :
        {plain(200, R"({"ok":true})"),
         plain(
             500,
             R"({"ok":false,"v":1,"error":{"code":"E_INTERNAL","message":"x","retryable":false}})")}) {
        results.clear();
        // A second round within three seconds of the last rescan would get no retry and end as
        // offline at once.
        rig.clock.advance(5s); // past the last rescan
        probe(true);
        answer(RemoteClientError::timeout);
        rig.main.runPending();
        rig.main.advance(500ms);
        ASSERT_EQ(lastSent().endpoint, (RemoteEndpoint{"192.168.1.20", 25181}));
        answer(refusal); // whoever holds the default port there
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(rig.engine->store().recordForPeer(peer.id)->lastEndpoint, "192.168.1.20:40000");
    }
    EXPECT_TRUE(rig.logs.named("nv.remote.endpoint.update").empty());
}

TEST_F(RemoteEngineProbingTest, PeerShowingUpEndsTheWaitAtOnce) {
    pair("192.168.1.20:40000");
    rig.engine->start(0);
    probe();
    // A system error takes the same path as the client's own time-out: rescan, wait, retry.
    answer(std::make_error_code(std::errc::connection_refused));
    rig.main.runPending();
    rig.clock.advance(120ms);
    // A list containing the peer ends the wait after 0.12 s, and the retry goes to the announced
    // address, not to the default port.
    rig.engine->peersDidChange({discovered({"10.0.0.9", 41000})});
    ASSERT_EQ(sentCount(), 2u);
    EXPECT_EQ(lastSent().endpoint, (RemoteEndpoint{"10.0.0.9", 41000}));
    EXPECT_EQ(rig.logs.named("nv.remote.probe.retry.result").at(0).fields,
              (LogFields{{"code", "rediscovered"},
                         {"peer", peer.id},
                         {"endpoint", "10.0.0.9:41000"}, // stored by the discovery change
                         {"wait_s", "0.12"}}));
    rig.main.advance(1s); // the time-out was cancelled: still one retry
    EXPECT_EQ(sentCount(), 2u);
    answerReady();
    EXPECT_EQ(results, std::vector{ready()});
    EXPECT_TRUE(rig.logs.named("nv.remote.endpoint.update").empty()); // the same address
}

TEST_F(RemoteEngineProbingTest, FailedRetryIsCachedWithoutAThirdAttempt) {
    pair();
    probe();
    answer(RemoteClientError::timeout);
    rig.main.runPending();
    rig.main.advance(500ms);
    ASSERT_EQ(sentCount(), 2u);
    // A bad response counts as a transport failure too, so its result also arrives through the
    // main queue.
    answer(RemoteClientError::badResponse);
    EXPECT_TRUE(results.empty());
    rig.main.runPending();
    EXPECT_EQ(results, std::vector{offline()});
    EXPECT_EQ(rig.engine->cachedPeerProbe(), offline());
    rig.main.advance(10s);
    EXPECT_EQ(sentCount(), 2u);
    EXPECT_EQ(rig.logs.named("nv.remote.probe.retry").size(), 1u);
    EXPECT_EQ(rig.logs.named("nv.remote.probe.fail").at(1).fields[3], (LogField{"attempt", "2"}));
}

TEST_F(RemoteEngineProbingTest, FailuresWhileARescanWaitsOrSoonAfterAreAnsweredAtOnce) {
    pair();
    probe(); // its rescan starts at t = 0
    // Kept because the next probe replaces what lastSent() returns, and both requests are
    // completed below.
    const auto waiting = lastSent();
    probe(true);
    const auto during = lastSent();
    // The order decides the roles: the first failure starts the rescan, and the second finds it
    // waiting and is answered as offline.
    waiting.completion(RemoteClientError::timeout);
    during.completion(RemoteClientError::timeout);
    rig.main.runPending();
    EXPECT_EQ(results, std::vector{offline()}); // the second one, at once
    rig.main.advance(500ms);
    answerReady(); // the retry of the first
    EXPECT_EQ(results.size(), 2u);

    rig.main.advance(2400ms); // t = 2.9 s
    // 2.9 s after the rescan began, so no new one starts. Forced because the ready answer cached
    // at 0.5 s is still young enough to be reused.
    probe(true);
    answer(RemoteClientError::timeout);
    rig.main.runPending();
    EXPECT_EQ(results.size(), 3u);
    EXPECT_EQ(results.back(), offline());

    rig.main.advance(100ms); // t = 3.0 s: a rescan may start again
    probe(true);
    answer(RemoteClientError::timeout);
    rig.main.runPending();
    // Still three: this probe is waiting for its retry, while the one at 2.9 s was answered at
    // once. The interval runs from the start of the rescan at 0 s, not from its end at 0.5 s.
    EXPECT_EQ(results.size(), 3u);
    EXPECT_EQ(rig.logs.named("nv.remote.probe.retry").size(), 2u);
}

TEST_F(RemoteEngineProbingTest, NoCompletionOnceTheEngineIsGone) {
    pair();
    probe();
    answer(RemoteClientError::timeout);
    // The failure is already queued, so the queued step must cope with the engine being gone: no
    // callback, no rescan and no retry.
    rig.engine.reset(); // before the failure reached the main queue
    rig.main.runPending();
    rig.main.advance(1s);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(sentCount(), 1u);
}

TEST_F(RemoteEngineProbingTest, StopEndsAWaitingRescanWithItsRetry) {
    pair();
    rig.engine->start(0);
    probe();
    answer(RemoteClientError::timeout);
    rig.main.runPending();
    // Stopping does not drop the waiting probe. The retry goes out before stop() returns, logged
    // with the same code as a wait that ran out.
    rig.engine->stop();
    ASSERT_EQ(sentCount(), 2u);
    EXPECT_EQ(*field(rig.logs.named("nv.remote.probe.retry.result").at(0), "code"),
              "rediscover_timeout");
    // The stopped engine still takes the answer to that retry, so the caller gets its result.
    answerReady();
    EXPECT_EQ(results, std::vector{ready()});
    // Runs past the half second at which the wait would have ended; a timer left over from it
    // would send a third request.
    rig.main.advance(1s);
    EXPECT_EQ(sentCount(), 2u);
}
