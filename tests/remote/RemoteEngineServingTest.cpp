#include "remote/RemoteEngineTestSupport.h"
#include "remote/RemoteValidation.h"

#include <deque>
#include <limits>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::testing;
using namespace std::chrono_literals;

namespace {

RemoteHTTPRequest openPost(const RemoteEnvelope& envelope) {
    return TestPeer::post("/v1/open", envelope);
}

class RemoteEngineServingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.engine->store().upsert(
            pairRecord(peer.id, peer.name, RemoteRole::responder, peer.key)));
        rig.engine->executeOpen = [this](const RemoteOpenRequest& request) {
            executed.push_back(request);
            return RemoteOpenOutcome::success(request.action, "行情软件", "贵州茅台 600519");
        };
    }

    // Each request's replies, kept for as long as the test runs.
    Replies& post(const RemoteHTTPRequest& request) {
        auto& replies = pending.emplace_back();
        rig.engine->handleRequest(request, replies.reply());
        return replies;
    }
    Replies& postOpen(const RemoteOpenRequest& request) {
        return post(openPost(peer.envelopeOf(request)));
    }
    void runExecutions() { rig.manualExecution->runAll(); }

    std::optional<RemoteOpenResponse> response(const Replies& replies, std::size_t index = 0) {
        const auto all = replies.all();
        if (all.size() <= index) {
            return std::nullopt;
        }
        EXPECT_EQ(all[index].headers.at("Content-Type"), "application/x-nerevo-aead");
        return peer.open<RemoteOpenResponse>(all[index]);
    }

    EngineRig rig;
    TestPeer peer;
    std::vector<RemoteOpenRequest> executed;
    std::deque<Replies> pending;
};

struct CheckCase {
    std::string_view name;
    std::function<RemoteHTTPRequest(TestPeer&, std::int64_t now)> request;
    int status;
    std::string_view code;
    bool named = false;    // the refusal carries the request id and the reject log names it
    bool versions = false; // the body carries current and minSupported
};

RemoteHTTPRequest withInner(TestPeer& peer, std::int64_t now,
                            const std::function<void(RemoteOpenRequest&)>& change) {
    auto inner = peer.openRequest("req-1", now);
    change(inner);
    return openPost(peer.envelopeOf(inner));
}

RemoteHTTPRequest withEnvelope(TestPeer& peer, std::int64_t now,
                               const std::function<void(RemoteEnvelope&)>& change) {
    auto envelope = peer.envelopeOf(peer.openRequest("req-1", now));
    change(envelope);
    return openPost(envelope);
}

const std::vector<CheckCase>& checkCases() {
    using namespace RemoteErrorCode;
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    static const std::vector<CheckCase> cases = {
        {"plain JSON",
         [](TestPeer& p, std::int64_t now) {
             auto request = withInner(p, now, [](auto&) {});
             request.headers["content-type"] = "application/json";
             return request;
         },
         415, unsupportedMedia},
        {"sealed type in capitals",
         [](TestPeer& p, std::int64_t now) {
             auto request = withInner(p, now, [](auto&) {});
             request.headers["content-type"] = "APPLICATION/X-NEREVO-AEAD";
             return request;
         },
         415, unsupportedMedia},
        {"no content type",
         [](TestPeer& p, std::int64_t now) {
             auto request = withInner(p, now, [](auto&) {});
             request.headers.clear();
             return request;
         },
         415, unsupportedMedia},
        {"65537 bytes",
         [](TestPeer& p, std::int64_t now) {
             auto request = withInner(p, now, [](auto&) {});
             request.body.assign(65537, ' ');
             return request;
         },
         413, tooLarge},
        {"65536 bytes pass the size check",
         [](TestPeer& p, std::int64_t now) {
             auto request = withInner(p, now, [](auto&) {});
             request.body.assign(65536, ' ');
             return request;
         },
         400, badRequest},
        {"not an envelope",
         [](TestPeer& p, std::int64_t now) {
             auto request = withInner(p, now, [](auto&) {});
             request.body = Bytes{'{', '}'};
             return request;
         },
         400, badRequest},
        {"envelope of a newer version",
         [](TestPeer& p, std::int64_t now) {
             return withEnvelope(p, now, [](RemoteEnvelope& e) { e.v = 2; });
         },
         426, versionUnsupported, false, true},
        {"envelope of type resp",
         [](TestPeer& p, std::int64_t now) {
             return withEnvelope(p, now, [](RemoteEnvelope& e) { e.type = "resp"; });
         },
         400, badRequest},
        {"unknown key id",
         [](TestPeer& p, std::int64_t now) {
             return withEnvelope(p, now, [](RemoteEnvelope& e) { e.kid = "0011223344556677"; });
         },
         403, unknownPeer},
        {"flipped ciphertext byte",
         [](TestPeer& p, std::int64_t now) {
             return withEnvelope(p, now, [](RemoteEnvelope& e) {
                 auto bytes = RemoteCrypto::base64URLDecode(e.ct).value();
                 bytes[3] ^= 0x01;
                 e.ct = RemoteCrypto::base64URLEncode(bytes);
             });
         },
         401, decryptFailed},
        {"changed sequence number",
         [](TestPeer& p, std::int64_t now) {
             return withEnvelope(p, now, [](RemoteEnvelope& e) { e.seq += 1000; });
         },
         401, decryptFailed},
        {"changed epoch",
         [](TestPeer& p, std::int64_t now) {
             return withEnvelope(p, now, [](RemoteEnvelope& e) { e.epoch += 1; });
         },
         401, decryptFailed},
        {"sealed by the wrong side",
         [](TestPeer& p, std::int64_t now) {
             TestPeer mirror = p;
             mirror.role = RemoteRole::responder;
             return openPost(mirror.envelopeOf(p.openRequest("req-1", now)));
         },
         401, decryptFailed},
        {"inner message not an open request",
         [](TestPeer& p, std::int64_t now) {
             return openPost(p.envelopeOf(p.stateRequest("req-1", now)));
         },
         401, decryptFailed},
        {"300001 ms ahead",
         [](TestPeer& p, std::int64_t now) {
             return withInner(p, now, [&](RemoteOpenRequest& r) { r.ts = now + 300001; });
         },
         401, clockSkew, true},
        {"300001 ms behind",
         [](TestPeer& p, std::int64_t now) {
             return withInner(p, now, [&](RemoteOpenRequest& r) { r.ts = now - 300001; });
         },
         401, clockSkew, true},
        {"smallest ts",
         [](TestPeer& p, std::int64_t now) {
             return withInner(p, now, [&](RemoteOpenRequest& r) { r.ts = kMin; });
         },
         401, clockSkew, true},
        {"largest ts",
         [](TestPeer& p, std::int64_t now) {
             return withInner(p, now, [&](RemoteOpenRequest& r) { r.ts = kMax; });
         },
         401, clockSkew, true},
        {"request of a newer version",
         [](TestPeer& p, std::int64_t now) {
             return withInner(p, now, [](RemoteOpenRequest& r) { r.v = 2; });
         },
         426, versionUnsupported, true, true},
        {"request of an older version",
         [](TestPeer& p, std::int64_t now) {
             return withInner(p, now, [](RemoteOpenRequest& r) { r.v = 0; });
         },
         426, versionTooOld, true, true},
        {"requires a newer version",
         [](TestPeer& p, std::int64_t now) {
             return withInner(p, now, [](RemoteOpenRequest& r) { r.minSupportedVersion = 2; });
         },
         426, versionTooOld, true, true},
        {"meant for another computer",
         [](TestPeer& p, std::int64_t now) {
             return withInner(p, now, [](RemoteOpenRequest& r) { r.to.id = "c3c3"; });
         },
         403, notLocalTarget, true},
        {"from another device than the key's",
         [](TestPeer& p, std::int64_t now) {
             return withInner(p, now, [](RemoteOpenRequest& r) { r.from.id = "c3c3"; });
         },
         403, peerMismatch, true},
        {"action close",
         [](TestPeer& p, std::int64_t now) {
             return withInner(p, now, [](RemoteOpenRequest& r) { r.action = "close"; });
         },
         400, badRequest, true},
        {"market sh",
         [](TestPeer& p, std::int64_t now) {
             return withInner(p, now, [](RemoteOpenRequest& r) { r.market = "sh"; });
         },
         400, badRequest, true},
        {"code not of its market",
         [](TestPeer& p, std::int64_t now) {
             return withInner(p, now, [](RemoteOpenRequest& r) { r.code = "AAPL"; });
         },
         400, badRequest, true},
    };
    return cases;
}

} // namespace

TEST_F(RemoteEngineServingTest, EachCheckRefusesWithItsAnswerAndRunsNothing) {
    for (const auto& c : checkCases()) {
        SCOPED_TRACE(c.name);
        rig.logs.clear();
        auto request = c.request(peer, rig.nowMs());
        auto& replies = post(request);
        ASSERT_EQ(replies.size(), 1u);
        const auto answer = replies.last();
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.headers, (RemoteHTTPHeaders{{"Content-Type", "application/json"}}));
        const auto body = errorOf(answer);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->error.code, c.code);
        EXPECT_FALSE(body->error.retryable);
        EXPECT_EQ(body->error.message, RemoteCopy::message(c.code));
        EXPECT_EQ(body->id, c.named ? std::optional<std::string>("req-1") : std::nullopt);
        EXPECT_EQ(body->current, c.versions ? std::optional<std::int64_t>(1) : std::nullopt);
        EXPECT_EQ(body->minSupported, c.versions ? std::optional<std::int64_t>(1) : std::nullopt);

        const auto rejects = rig.logs.named("nv.remote.request.reject");
        ASSERT_EQ(rejects.size(), 1u);
        EXPECT_EQ(rejects[0].message, "拒绝远端请求");
        if (c.named) {
            ASSERT_GE(rejects[0].fields.size(), 4u);
            EXPECT_EQ(rejects[0].fields[3], (LogField{"rid", "req-1"}));
        } else {
            EXPECT_EQ(rejects[0].fields,
                      (LogFields{{"code", "E_BAD_REQUEST"}, {"market", "empty"}, {"len", "0"}}));
        }
    }
    runExecutions();
    EXPECT_TRUE(executed.empty());
    EXPECT_TRUE(rig.logs.named("nv.remote.request.recv").empty());
}

TEST_F(RemoteEngineServingTest, RejectLogNamesTheMarketAndCodeLengthNeverTheCode) {
    for (const auto& [market, label] : std::vector<std::pair<std::string, std::string>>{
             {"sh", "other"}, {"", "empty"}, {"us", "us"}}) {
        rig.logs.clear();
        auto inner = peer.openRequest("req-9", rig.nowMs(), "60051９", market, "close");
        post(openPost(peer.envelopeOf(inner)));
        const auto reject = rig.logs.named("nv.remote.request.reject").at(0);
        EXPECT_EQ(
            reject.fields,
            (LogFields{
                {"code", "E_BAD_REQUEST"}, {"market", label}, {"len", "8"}, {"rid", "req-9"}}));
    }
}

TEST_F(RemoteEngineServingTest, AcceptedRequestIsNormalisedLoggedRunAndAnsweredSealed) {
    for (const std::int64_t offset : {300000, -300000}) {
        SCOPED_TRACE(offset);
        executed.clear();
        rig.logs.clear();
        auto inner = peer.openRequest("req-" + std::to_string(offset), rig.nowMs() + offset, "700",
                                      "hk", offset > 0 ? "open" : "hint");
        inner.from.name = "书房\n的电脑";
        auto request = openPost(peer.envelopeOf(inner));
        request.headers["content-type"] = "application/x-nerevo-aead; charset=binary";
        auto& replies = post(request);
        EXPECT_EQ(replies.size(), 0u); // answered when the execution ends
        runExecutions();

        ASSERT_EQ(executed.size(), 1u);
        EXPECT_EQ(executed[0].code, "00700");
        EXPECT_EQ(executed[0].market, "hk");
        const auto answer = response(replies);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, inner.id);
        EXPECT_EQ(answer->ts, rig.nowMs());
        EXPECT_EQ(answer->from, (RemoteDevice{std::string(kLocalId), "客厅的电脑", "mac"}));
        EXPECT_EQ(answer->to.id, peer.id);
        EXPECT_TRUE(answer->ok);
        EXPECT_EQ(answer->effectiveAction, inner.action);
        EXPECT_EQ(answer->opened, (RemoteOpened{"行情软件", "贵州茅台 600519"}));
        EXPECT_FALSE(answer->deduped);
        EXPECT_FALSE(answer->dedupeOf);

        const auto received = rig.logs.named("nv.remote.request.recv");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].fields,
                  (LogFields{{"action", inner.action},
                             {"code_hash", RemoteValidation::codeHash("hk", "00700")},
                             {"peer", "书房的电脑"}}));
        EXPECT_EQ(received[0].message, "收到远端请求");
    }
}

TEST_F(RemoteEngineServingTest, SameEnvelopeTwiceIsAReplay) {
    const auto envelope = peer.envelopeOf(peer.openRequest("req-1", rig.nowMs()));
    post(openPost(envelope));
    runExecutions();
    auto& again = post(openPost(envelope));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.last().status, 401);
    EXPECT_EQ(errorOf(again.last())->error.code, RemoteErrorCode::replay);
    EXPECT_EQ(errorOf(again.last())->id, "req-1");
    EXPECT_EQ(executed.size(), 1u);
}

TEST_F(RemoteEngineServingTest, LoopIsAnsweredSealedAndNeverRun) {
    auto inner = peer.openRequest("req-1", rig.nowMs());
    inner.origin.id = std::string(kLocalId);
    auto& replies = postOpen(inner);
    runExecutions();
    const auto answer = response(replies);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->reason, RemoteReason::make(RemoteErrorCode::loop));
    EXPECT_FALSE(answer->deduped);
    EXPECT_TRUE(executed.empty());
    EXPECT_TRUE(rig.logs.all().empty());
    // Nothing is cached: the same request after a fix is not a duplicate.
    inner.origin.id = peer.id;
    postOpen(inner);
    runExecutions();
    EXPECT_EQ(executed.size(), 1u);
}

TEST_F(RemoteEngineServingTest, WithoutAnOpenHandlerTheAnswerIsAnInternalFailure) {
    rig.engine->executeOpen = nullptr;
    auto& replies = postOpen(peer.openRequest("req-1", rig.nowMs()));
    runExecutions();
    const auto answer = response(replies);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->reason, RemoteReason::make(RemoteErrorCode::internal, false));
}

TEST_F(RemoteEngineServingTest, RetryOfAFinishedRequestGetsTheStoredAnswerFor300Seconds) {
    const auto first = peer.openRequest("req-1", rig.nowMs());
    auto& original = postOpen(first);
    runExecutions();
    const auto stored = response(original);
    ASSERT_TRUE(stored);

    rig.clock.advance(299s);
    auto& retry = postOpen(first);
    ASSERT_EQ(retry.size(), 1u); // at once
    auto repeated = response(retry);
    ASSERT_TRUE(repeated);
    EXPECT_TRUE(repeated->deduped);
    EXPECT_FALSE(repeated->dedupeOf);
    repeated->deduped = false;
    EXPECT_EQ(*repeated, *stored); // id, ts and outcome as first sent
    EXPECT_EQ(executed.size(), 1u);

    // Another request under the same id.
    auto changed = first;
    changed.ts += 1;
    auto& conflict = postOpen(changed);
    ASSERT_EQ(conflict.size(), 1u);
    EXPECT_EQ(conflict.last().status, 409);
    EXPECT_EQ(errorOf(conflict.last())->error.code, RemoteErrorCode::idConflict);
    EXPECT_EQ(errorOf(conflict.last())->id, "req-1");

    // Once the answer is 300 s old the request runs again.
    rig.clock.advance(1s);
    auto& late = postOpen(first);
    runExecutions();
    EXPECT_EQ(executed.size(), 2u);
    EXPECT_FALSE(response(late)->deduped);
}

TEST_F(RemoteEngineServingTest, RetryWhileRunningIsAnsweredRightAfterTheFirst) {
    const auto first = peer.openRequest("req-1", rig.nowMs());
    auto& original = postOpen(first);
    auto& retry = postOpen(first);
    auto changed = first;
    changed.code = "000001";
    auto& conflict = postOpen(changed);
    ASSERT_EQ(conflict.size(), 1u); // another request under an id that is running
    EXPECT_EQ(conflict.last().status, 409);
    EXPECT_EQ(errorOf(conflict.last())->error.code, RemoteErrorCode::idConflict);
    EXPECT_EQ(original.size() + retry.size(), 0u);

    runExecutions();
    ASSERT_EQ(executed.size(), 1u);
    const auto answer = response(original);
    const auto merged = response(retry);
    ASSERT_TRUE(answer && merged);
    EXPECT_FALSE(answer->deduped);
    EXPECT_TRUE(merged->deduped);
    EXPECT_EQ(merged->dedupeOf, "req-1");
    EXPECT_EQ(merged->id, "req-1");
    EXPECT_EQ(merged->ts, answer->ts);
}

TEST_F(RemoteEngineServingTest, SameStockWithinThreeSecondsIsMergedIntoTheEarlierRequest) {
    // Finished: answered at once with the earlier answer.
    postOpen(peer.openRequest("req-1", rig.nowMs()));
    runExecutions();
    rig.clock.advance(2900ms);
    auto& finished = postOpen(peer.openRequest("req-2", rig.nowMs()));
    ASSERT_EQ(finished.size(), 1u);
    auto merged = response(finished);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->id, "req-1");
    EXPECT_TRUE(merged->deduped);
    EXPECT_EQ(merged->dedupeOf, "req-1");
    EXPECT_EQ(executed.size(), 1u);

    // Three seconds after the first arrived it runs on its own; a hint is another stock.
    rig.clock.advance(100ms);
    auto& own = postOpen(peer.openRequest("req-3", rig.nowMs()));
    auto& hint = postOpen(peer.openRequest("req-4", rig.nowMs(), "600519", "cn", "hint"));
    // Still running: the next one waits for it.
    auto& waiting = postOpen(peer.openRequest("req-5", rig.nowMs()));
    EXPECT_EQ(waiting.size(), 0u);
    runExecutions();
    ASSERT_EQ(executed.size(), 3u);
    EXPECT_EQ(response(own)->id, "req-3");
    EXPECT_FALSE(response(own)->deduped);
    EXPECT_EQ(response(hint)->effectiveAction, "hint");
    const auto late = response(waiting);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->id, "req-3");
    EXPECT_TRUE(late->deduped);
    EXPECT_EQ(late->dedupeOf, "req-3");
}

TEST_F(RemoteEngineServingTest, AnswersGoToNoOneOnceTheEngineIsGone) {
    auto& replies = postOpen(peer.openRequest("req-1", rig.nowMs()));
    rig.engine.reset(); // the queued execution goes with it
    EXPECT_EQ(replies.size(), 0u);
    EXPECT_TRUE(executed.empty());
}

TEST_F(RemoteEngineServingTest, StateRequests) {
    const auto ask = [&](RemoteStateRequest inner,
                         std::string contentType = std::string(RemoteEnvelope::contentType)) {
        return post(TestPeer::post("/v1/state", peer.envelopeOf(inner), contentType)).last();
    };

    // Without a provider: a sealed answer saying to ask again.
    auto answer = ask(peer.stateRequest("st-1", rig.nowMs()));
    auto state = peer.open<RemoteStateResponse>(answer);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->id, "st-1");
    EXPECT_EQ(state->to.id, peer.id);
    EXPECT_EQ(state->from.id, kLocalId);
    EXPECT_FALSE(state->ok);
    EXPECT_FALSE(state->state);
    EXPECT_EQ(state->reason, RemoteReason::make(RemoteErrorCode::internal, true));
    EXPECT_EQ(rig.logs.named("nv.remote.state.recv").at(0).fields,
              (LogFields{{"peer", "书房的电脑"}, {"delivery", "-"}}));

    const RemoteQuoteState quote{"app", true, true, "行情软件"};
    rig.engine->stateProvider = [&] { return std::optional(quote); };
    state = peer.open<RemoteStateResponse>(ask(peer.stateRequest("st-2", rig.nowMs())));
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->ok);
    EXPECT_EQ(state->state, quote);
    EXPECT_FALSE(state->reason);
    EXPECT_EQ(rig.logs.named("nv.remote.state.recv").at(1).fields,
              (LogFields{{"peer", "书房的电脑"}, {"delivery", "app"}}));

    rig.logs.clear();
    struct Refused {
        std::string_view name;
        std::function<Answer()> send;
        int status;
        std::string_view code;
        std::optional<std::string> id;
    } refused[] = {
        {"plain JSON",
         [&] { return ask(peer.stateRequest("st-3", rig.nowMs()), "application/json"); }, 415,
         RemoteErrorCode::unsupportedMedia, std::nullopt},
        {"an open request inside",
         [&] {
             return post(TestPeer::post("/v1/state",
                                        peer.envelopeOf(peer.openRequest("st-4", rig.nowMs()))))
                 .last();
         },
         401, RemoteErrorCode::decryptFailed, std::nullopt},
        {"300001 ms old", [&] { return ask(peer.stateRequest("st-5", rig.nowMs() - 300001)); }, 401,
         RemoteErrorCode::clockSkew, "st-5"},
        {"replayed",
         [&] {
             const auto envelope = peer.envelopeOf(peer.stateRequest("st-6", rig.nowMs()));
             post(TestPeer::post("/v1/state", envelope));
             return post(TestPeer::post("/v1/state", envelope)).last();
         },
         401, RemoteErrorCode::replay, "st-6"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const auto refusal = r.send();
        EXPECT_EQ(refusal.status, r.status);
        EXPECT_EQ(errorOf(refusal)->error.code, r.code);
        EXPECT_EQ(errorOf(refusal)->id, r.id);
    }
    // Refusals of state requests leave no trace in the log.
    EXPECT_EQ(rig.logs.named("nv.remote.request.reject").size(), 0u);
    EXPECT_EQ(rig.logs.named("nv.remote.state.recv").size(), 1u); // the first of the replay pair
}

TEST_F(RemoteEngineServingTest, SealingTakesTheNextPositionOfTheStoredRecord) {
    const auto record = *rig.engine->store().recordForPeer(peer.id);
    auto stale = record;
    stale.sendNext = 0;
    const auto first = RemoteJson::decode<RemoteEnvelope>(
        rig.engine->sealEnvelope(bytesOf("a"), stale, "resp").value());
    const auto second = RemoteJson::decode<RemoteEnvelope>(
        rig.engine->sealEnvelope(bytesOf("b"), stale, "resp").value());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->seq, first->seq + 1); // never the copy's counters twice
    EXPECT_EQ(first->kid, record.keyId());
    EXPECT_EQ(first->type, "resp");
    EXPECT_EQ(first->open(peer.key, RemoteRole::responder, "resp").value(), Bytes{'a'});

    auto stranger = record;
    stranger.peerId = "c3c3";
    EXPECT_EQ(rig.engine->sealEnvelope(bytesOf("a"), stranger, "resp").error(),
              RemoteCryptoError::badCiphertext);
}
