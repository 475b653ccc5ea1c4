/*
 * Sends open requests to the paired peer and checks what comes back to the caller, the store and
 * the log. sendOpen picks the oldest pairing, resolves an address, seals the request and hands it
 * to the scripted client; the answer given there is opened, checked against the request and turned
 * into a response or a reason. A send with no pairing or address completes at once, while the
 * others wait for the answer. Transport failures forget the cached address, and a peer that no
 * longer knows the pairing ends it here too.
 */
#include "remote/RemoteEngineTestSupport.h"
#include "remote/RemoteText.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::testing;
using namespace std::chrono_literals;
using Result = RemoteEngine::SendOpenResult;

namespace {

// A result holds either the peer's response or a reason for failure. One entry is expected per
// send, so tests with several sends clear the vector between them.
class RemoteEngineSendingTest : public ScriptedEngineTest {
protected:
    // Sends and keeps what the completion gets.
    void send(RemoteEngine::SendOpen arguments = {
                  .code = "600519", .market = "cn", .name = "贵州茅台"}) {
        rig.engine->sendOpen(std::move(arguments),
                             [this](Result result) { results.push_back(std::move(result)); });
    }
    RemoteOpenRequest sentRequest() const { return sentMessage<RemoteOpenRequest>(); }

    // The peer's sealed answer to the request just sent.
    RemoteOpenResponse responseTo(const RemoteOpenRequest& request) const {
        // This answer passes all of the engine's checks: it repeats the request's id, carries the
        // present time and names the two devices in reversed roles. The rows of SealedAnswers
        // spoil one part of it at a time.
        RemoteOpenResponse response;
        response.id = request.id;
        response.ts = rig.nowMs();
        response.from = RemoteDevice{peer.id, peer.name, "win"};
        response.to = RemoteDeviceRef{std::string(kLocalId)};
        response.ok = true;
        response.effectiveAction = "open";
        response.opened = RemoteOpened{"行情软件", "贵州茅台"};
        return response;
    }

    // Gives null when the entry is a response, so tests that could get either check the pointer
    // first. A missing entry makes at() throw.
    const RemoteReason* failure(std::size_t index = 0) const {
        return std::get_if<RemoteReason>(&results.at(index));
    }

    std::vector<Result> results;
};

} // namespace

TEST_F(RemoteEngineSendingTest, WithoutPairingNothingIsSent) {
    send({.code = "600519", .market = "cn", .requestId = "rid-1"});
    ASSERT_EQ(results.size(), 1u); // before sendOpen returned
    EXPECT_EQ(*failure(), RemoteReason::make(RemoteErrorCode::notPaired));
    EXPECT_TRUE(client->sent().empty());
    // The line has no peer field, since no peer was found, but it keeps the caller's request id so
    // that the failure can still be traced.
    EXPECT_EQ(rig.logs.named("nv.remote.send.fail").at(0).fields,
              (LogFields{{"code", "not_paired"}, {"rid", "rid-1"}}));
}

TEST_F(RemoteEngineSendingTest, RequestIsSealedForTheOldestPairing) {
    pair();
    // A later pairing with a key and address of its own. Had it been chosen, the endpoint and the
    // recipient below would differ, and the peer could not open the request.
    ASSERT_TRUE(rig.engine->store().upsert(pairRecord("d4d4", "后来的电脑", RemoteRole::initiator,
                                                      pairKey(7), "10.0.0.4:1", 1767229200.0)));
    send({.code = "AAPL",
          .market = "us",
          .name = "苹果",
          .action = RemoteAction::hint,
          .timeout = 2.5,
          .requestId = "given-id",
          .ts = 1767225600123});
    // The request is on its way, and the completion stays silent until the client answers.
    ASSERT_TRUE(results.empty());
    const auto sent = lastSent();
    EXPECT_EQ(sent.endpoint, (RemoteEndpoint{"192.168.1.20", 25181}));
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/open");
    EXPECT_EQ(sent.headers, (RemoteHTTPHeaders{{"Content-Type", "application/x-nerevo-aead"}}));
    EXPECT_EQ(sent.timeout, 2.5);
    const auto request = sentRequest();
    EXPECT_EQ(request.id, "given-id");
    EXPECT_EQ(request.ts, 1767225600123);
    EXPECT_EQ(request.from, (RemoteDevice{std::string(kLocalId), "客厅的电脑", "mac"}));
    EXPECT_EQ(request.to.id, peer.id);
    EXPECT_EQ(request.origin.id, kLocalId);
    EXPECT_EQ(request.code, "AAPL");
    EXPECT_EQ(request.market, "us");
    EXPECT_EQ(request.name, "苹果");
    EXPECT_EQ(request.action, "hint");
    EXPECT_EQ(rig.logs.named("nv.remote.send.ok").at(0).fields,
              (LogFields{{"rid", "given-id"},
                         {"peer", peer.id},
                         {"endpoint", "192.168.1.20:25181"},
                         {"stock", "AAPL"},
                         {"action", "hint"}}));

    // By default: a new lower-case UUID and now.
    send();
    // This reads the latest message, so it is the second request, whose id and time the engine had
    // to fill in.
    const auto fresh = sentRequest();
    EXPECT_EQ(fresh.id.size(), 36u);
    EXPECT_EQ(fresh.id, RemoteText::lowercased(fresh.id));
    // In a UUID written as 8-4-4-4-12 digits, the dashes before this point are at 8 and 13, so
    // index 14 is the version digit, and 4 means random.
    EXPECT_EQ(fresh.id[14], '4');
    EXPECT_EQ(fresh.ts, rig.nowMs());
    EXPECT_EQ(lastSent().timeout, 10.0);
}

TEST_F(RemoteEngineSendingTest, EndpointResolutionOrder) {
    pair("10.0.0.2:2002");
    // The typed address is IPv6, so it needs brackets to set it apart from the port. They are gone
    // in the resolved host: "fe80::1" and 25181.
    rig.engine->manualEndpointProvider = [] { return std::string("[fe80::1]:25181"); };
    RemoteDiscovery::Peer seen;
    seen.id = peer.id;
    seen.endpoint = RemoteEndpoint{"10.0.0.1", 1001};
    rig.engine->peersDidChange({seen});
    // Written again after the sighting, so that the stored address differs from the one seen,
    // whatever the sighting itself left in the store.
    ASSERT_TRUE(rig.engine->store().updateLastEndpoint(peer.id, "10.0.0.2:2002"));

    // All the sources are filled with different addresses and then taken away one by one, so each
    // answer shows which source comes next: seen now, stored, cached, typed.
    EXPECT_EQ(rig.engine->resolveEndpoint(peer.id), (RemoteEndpoint{"10.0.0.1", 1001}));
    rig.engine->peersDidChange({});
    EXPECT_EQ(rig.engine->resolveEndpoint(peer.id), (RemoteEndpoint{"10.0.0.2", 2002}));
    // A stored text that does not parse is passed over like a missing one, and the address
    // resolved just before is used from the cache.
    ASSERT_TRUE(rig.engine->store().updateLastEndpoint(peer.id, "not an endpoint"));
    EXPECT_EQ(rig.engine->resolveEndpoint(peer.id), (RemoteEndpoint{"10.0.0.2", 2002})); // cached
    // A time-out forgets the cached endpoint: the typed text is next.
    send();
    answer(RemoteClientError::timeout);
    EXPECT_EQ(rig.engine->resolveEndpoint(peer.id), (RemoteEndpoint{"fe80::1", 25181}));
    EXPECT_EQ(rig.engine->resolveEndpoint(peer.id), (RemoteEndpoint{"fe80::1", 25181}));

    // None of these is a usable address: no port, an empty port, port 0 and no text at all. Each
    // send ends at once, without a request.
    for (std::string text : {"10.0.0.5", "10.0.0.5:", "10.0.0.5:0", ""}) {
        SCOPED_TRACE(text);
        rig.engine->manualEndpointProvider = [text] { return text; };
        results.clear();
        send({.code = "600519", .market = "cn", .requestId = "rid-2"});
        ASSERT_EQ(results.size(), 1u); // a typed text is not trimmed and never cached
        EXPECT_EQ(*failure(), RemoteReason::make(RemoteErrorCode::peerOffline));
    }
    // The caller only hears that the peer is offline. The log tells this case apart from a
    // connection that failed, which is logged as "transport".
    EXPECT_EQ(rig.logs.named("nv.remote.send.fail").back().fields,
              (LogFields{{"code", "endpoint_unresolved"}, {"rid", "rid-2"}, {"peer", peer.id}}));
}

TEST_F(RemoteEngineSendingTest, TransportFailureForgetsTheEndpointAndRescansWhileRunning) {
    pair();
    send({.code = "600519", .market = "cn", .requestId = "rid-1"});
    // Removing the stored address after the send leaves the cache as the only source. If the
    // time-out did not clear it, the check below would still find an address.
    ASSERT_TRUE(rig.engine->store().updateLastEndpoint(peer.id, std::nullopt));
    answer(RemoteClientError::timeout);
    EXPECT_EQ(*failure(), RemoteReason::make(RemoteErrorCode::peerOffline));
    EXPECT_EQ(rig.engine->resolveEndpoint(peer.id), std::nullopt);
    const auto failed = rig.logs.named("nv.remote.send.fail").at(0);
    EXPECT_EQ(failed.fields.size(), 4u);
    EXPECT_EQ(failed.fields[0], (LogField{"code", "transport"}));
    // The rig's clock has not moved since the send, so the elapsed time is exactly zero.
    EXPECT_EQ(failed.fields[3], (LogField{"elapsed_s", "0.00"}));
    rig.main.runPending();
    EXPECT_EQ(rig.dnssd.browsesStarted(), 0); // not running: discovery is left alone

    rig.engine->start(0);
    // The failure before left no address to resolve, so without a typed one the next send would
    // end before reaching the client.
    ASSERT_TRUE(rig.engine->setManualEndpoint("192.168.1.20:25181"));
    send();
    // 1250 ms on the rig's clock must show up as "1.25": seconds with two decimals.
    rig.clock.advance(1250ms);
    answer(std::make_error_code(std::errc::connection_refused));
    EXPECT_EQ(rig.logs.named("nv.remote.send.fail").at(1).fields[3],
              (LogField{"elapsed_s", "1.25"}));
    // Pending work is run before counting, so that a rescan queued by the failure is included.
    rig.main.runPending();
    EXPECT_EQ(rig.dnssd.browsesStarted(), 2);
    rig.engine->stop();
}

TEST_F(RemoteEngineSendingTest, SealedAnswers) {
    pair();
    // Keeps the response as it was before sealing, so that the caller's copy can be compared with
    // it whole.
    std::optional<RemoteOpenResponse> sealed;
    const auto seal = [&](RemoteOpenResponse response) {
        sealed = response;
        return peer.sealedAnswer(response);
    };
    // The answer is built from the request because each send makes a new id, and a usable answer
    // has to repeat it.
    struct Case {
        std::string_view name;
        std::function<RemoteHTTPClient::Response(const RemoteOpenRequest&)> answer;
        std::optional<std::string_view> failure; // none: the response reaches the caller
    } cases[] = {
        {"usable", [&](const auto& r) { return seal(responseTo(r)); }, std::nullopt},
        {"refused by the peer's application",
         [&](const auto& r) {
             // The peer's application refused, but the answer itself is sound. It therefore
             // arrives as a response with ok false, not as a failure of the sending.
             auto response = responseTo(r);
             response.ok = false;
             response.reason = RemoteReason::make(RemoteErrorCode::quoteAppNotRunning, true);
             return seal(response);
         },
         std::nullopt},
        {"300000 ms ahead",
         [&](const auto& r) {
             auto response = responseTo(r);
             // The clocks may differ by five minutes: 300000 ms is still accepted, while the row
             // with 300001 ms is stale.
             response.ts += 300000;
             return seal(response);
         },
         std::nullopt},
        {"merged into an earlier request",
         [&](const auto& r) {
             auto response = responseTo(r);
             // The id is not the request's own, which is allowed only because the answer is marked
             // as merged and its id equals dedupeOf.
             response.id = "earlier";
             response.deduped = true;
             response.dedupeOf = "earlier";
             return seal(response);
         },
         std::nullopt},
        {"300001 ms behind",
         [&](const auto& r) {
             auto response = responseTo(r);
             response.ts -= 300001;
             return seal(response);
         },
         RemoteErrorCode::staleResponse},
        {"answer to another request",
         [&](const auto& r) {
             auto response = responseTo(r);
             response.id = "other";
             return seal(response);
         },
         RemoteErrorCode::staleResponse},
        {"merged but not bound",
         [&](const auto& r) {
             auto response = responseTo(r);
             // Marked as merged, but the id is "other" while dedupeOf is "earlier". The two have
             // to agree, so the mark alone does not excuse a foreign id.
             response.id = "other";
             response.deduped = true;
             response.dedupeOf = "earlier";
             return seal(response);
         },
         RemoteErrorCode::staleResponse},
        {"from another device",
         [&](const auto& r) {
             auto response = responseTo(r);
             response.from.id = "c3c3";
             return seal(response);
         },
         RemoteErrorCode::staleResponse},
        {"for another device",
         [&](const auto& r) {
             auto response = responseTo(r);
             response.to.id = "c3c3";
             return seal(response);
         },
         RemoteErrorCode::staleResponse},
        {"another key id",
         [&](const auto& r) {
             // A copy of the peer with a different key, so the real peer can go on answering the
             // rows that follow.
             TestPeer other = peer;
             other.key = pairKey(9);
             return other.sealedAnswer(responseTo(r));
         },
         RemoteErrorCode::decryptFailed},
        {"sealed as a request",
         [&](const auto& r) {
             // Right key and right contents, but sealed with the label for requests. The direction
             // is part of what is checked.
             const auto text = RemoteJson::encode(peer.envelopeOf(responseTo(r), "req")).value();
             return RemoteHTTPClient::Response{200, Bytes(text.begin(), text.end())};
         },
         RemoteErrorCode::decryptFailed},
        {"our own request sent back",
         [&](const auto&) {
             // These bytes were sealed with the shared key, by this side. They must not pass for
             // an answer, or anyone on the way could return the request as its own reply.
             return RemoteHTTPClient::Response{200, lastSent().body};
         },
         RemoteErrorCode::decryptFailed},
        {"not an envelope", [&](const auto&) { return plain(200, "{}"); },
         RemoteErrorCode::decryptFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        send();
        // The request is opened from what the client just got, so the answer is bound to this send
        // and not to an earlier row's.
        answer(c.answer(sentRequest()));
        ASSERT_EQ(results.size(), 1u);
        if (c.failure) {
            ASSERT_TRUE(failure());
            EXPECT_EQ(*failure(), RemoteReason::make(*c.failure));
        } else {
            const auto* got = std::get_if<RemoteOpenResponse>(&results[0]);
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, *sealed); // deduped, dedupeOf, outcome unchanged
        }
    }
    // The log is not cleared between the rows, so the index is the row number from 0: entry 5 is
    // "answer to another request" and the last one is "not an envelope".
    const auto logged = rig.logs.named("nv.remote.result");
    EXPECT_EQ(logged[0].fields,
              (LogFields{{"rid", logged[0].fields[0].second}, {"ok", "1"}, {"remote_code", "-"}}));
    EXPECT_EQ(logged[1].fields[1], (LogField{"ok", "0"}));
    EXPECT_EQ(logged[1].fields[2], (LogField{"remote_code", "E_QUOTE_APP_NOT_RUNNING"}));
    EXPECT_EQ(logged[5].fields.back(), (LogField{"reason", "unbound"}));
    EXPECT_EQ(logged.back().fields.back(), (LogField{"reason", "decode"}));
}

TEST_F(RemoteEngineSendingTest, RefusalsOtherThanAnUnknownPeerKeepThePairing) {
    pair();
    rig.engine->start(0);
    // A notice waiting for the same peer. Ending the pairing would remove it too, so it serves as
    // one more sign that the pairing was left alone.
    ASSERT_TRUE(rig.engine->revokeStore().put(
        {1, peer.id, peer.name, std::nullopt, "ZW52", rig.nowMs() / 1000.0, 0, 0}));
    RemoteDiscovery::Peer seen;
    seen.id = peer.id;
    seen.endpoint = RemoteEndpoint{"10.0.0.1", 1001};
    rig.engine->peersDidChange({seen});
    // The peer is seen and then lost again, which leaves its address in the cache only. The last
    // part of the test depends on that.
    rig.engine->peersDidChange({});
    // Taken after the sighting, so that any change the sighting made to the record is not blamed
    // on the refusals.
    const auto fileBefore = rig.engine->store().recordForPeer(peer.id);
    const auto keysBefore = rig.credentials.entries();
    std::vector<std::optional<RemotePairRecord>> told;
    rig.engine->onPairedPeerChange = [&](const auto& record) { told.push_back(record); };

    // E_NOT_PAIRED sounds final but keeps the pairing. An unknown code is passed on with its retry
    // flag but with this side's own general text, and a body that cannot be read counts as an
    // internal error.
    struct Case {
        int status;
        std::string body;
        RemoteReason reason;
    } cases[] = {
        {401,
         R"({"ok":false,"v":1,"error":{"code":"E_NOT_PAIRED","message":"no","retryable":false}})",
         RemoteReason::make("E_NOT_PAIRED")},
        {503,
         R"({"ok":false,"v":1,"error":{"code":"E_FUTURE_CODE","message":"x","retryable":true}})",
         {"E_FUTURE_CODE", std::string(RemoteCopy::message(RemoteErrorCode::internal)), true}},
        {500, "", RemoteReason::make(RemoteErrorCode::internal)},
        {500, "<html>oops</html>", RemoteReason::make(RemoteErrorCode::internal)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        results.clear();
        send();
        answer(plain(c.status, c.body));
        ASSERT_TRUE(failure());
        EXPECT_EQ(*failure(), c.reason);
    }
    auto after = rig.engine->store().recordForPeer(peer.id);
    ASSERT_TRUE(after);
    // Every send uses up sequence numbers, so these two fields are levelled before the records are
    // compared whole. Any other difference would show.
    after->sendNext = fileBefore->sendNext; // only the sends moved on
    after->sendReservedHi = fileBefore->sendReservedHi;
    EXPECT_EQ(after, fileBefore);
    EXPECT_EQ(rig.credentials.entries(), keysBefore);
    EXPECT_TRUE(rig.engine->revokeStore().tombstone(peer.id));
    EXPECT_TRUE(rig.engine->pairedPeer());
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(rig.logs.named("nv.pair.revoke.recv").empty());
    // Resolved from the cache once the stored address is gone.
    ASSERT_TRUE(rig.engine->store().updateLastEndpoint(peer.id, std::nullopt));
    EXPECT_EQ(rig.engine->resolveEndpoint(peer.id), (RemoteEndpoint{"10.0.0.1", 1001}));
    EXPECT_EQ(rig.logs.named("nv.remote.recv").back().fields[2], (LogField{"status", "500"}));
    rig.engine->stop();
}

TEST_F(RemoteEngineSendingTest, ThePeersOwnTextOnlyReachesTheLogAndThereSafely) {
    pair();
    // A line break and an escape sequence that could forge log lines or colour a terminal,
    // followed by enough text to go past the log's limit of 200 bytes.
    std::string message = "坏\n\x1b[31m";
    message += std::string(300, 'x');
    const std::string body = R"({"ok":false,"v":1,"error":{"code":"E_BUSY\u0007","message":)" +
                             RemoteJson::Object(message).dump() + R"(,"retryable":true}})";
    send();
    answer(plain(429, body));
    // The code reaches the caller as the peer sent it, with the control character decoded. The
    // message is replaced by this side's own text for internal errors.
    EXPECT_EQ(failure()->code, "E_BUSY\a");
    EXPECT_EQ(failure()->message, RemoteCopy::message(RemoteErrorCode::internal));
    const auto logged = rig.logs.named("nv.remote.result").at(0);
    EXPECT_EQ(logged.fields[0], (LogField{"code", "E_BUSY\\u0007"}));
    const auto text = *field(logged, "remote_message");
    // rfind with position 0 looks only at the start, so this is a prefix check: the control
    // characters are written out as visible escapes, not removed.
    EXPECT_EQ(text.rfind("坏\\u000a\\u001b[31mxxx", 0), 0u);
    EXPECT_LE(text.size(), 200u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(RemoteEngineText, LogSafeAndErrorBodies) {
    EXPECT_EQ(RemoteEngine::logSafe("plain 文本"), "plain 文本");
    // Backslashes are doubled, so a real one cannot be mistaken for the start of an escape.
    EXPECT_EQ(RemoteEngine::logSafe("a\tb\\c\x7f"), "a\\u0009b\\\\c\\u007f");
    EXPECT_EQ(RemoteEngine::logSafe("\xc2\x85"), "\\u0085"); // C1 control
    // One replacement for each bad byte: 0xff cannot start a character, and 0xe4 0xb8 is a
    // three-byte character with its end missing, which makes three in all.
    EXPECT_EQ(RemoteEngine::logSafe("\xff\xe4\xb8"), "\\ufffd\\ufffd\\ufffd");
    // Cut before a character that would not fit whole.
    EXPECT_EQ(RemoteEngine::logSafe(std::string(199, 'a') + "文"), std::string(199, 'a'));
    // The limit counts bytes, not characters. Above, 199 bytes and a three-byte character would
    // make 202, so the text stops at 199; here single bytes fill it to exactly 200.
    EXPECT_EQ(RemoteEngine::logSafe(std::string(250, 'a')).size(), 200u);

    EXPECT_EQ(RemoteEngine::reasonFromErrorBody(bytesOf("")),
              RemoteReason::make(RemoteErrorCode::internal));
    EXPECT_EQ(RemoteEngine::peerMessageForLog(bytesOf("not json")), "");
}

TEST_F(RemoteEngineSendingTest, NoCompletionOnceTheEngineIsGone) {
    pair();
    send();
    // The copy outlives the engine, so calling it is like an answer that arrives too late. Neither
    // the engine nor the caller's completion may be touched then.
    const auto completion = lastSent().completion;
    rig.engine.reset();
    completion(RemoteClientError::timeout);
    EXPECT_TRUE(results.empty());
}

TEST_F(RemoteEngineSendingTest, PeerThatDroppedThePairingIsUnpairedLocally) {
    pair();
    rig.engine->start(0);
    // This side's own notice for the peer becomes pointless once the peer has forgotten the
    // pairing, and has to go with it.
    ASSERT_TRUE(rig.engine->revokeStore().put(
        {1, peer.id, peer.name, std::nullopt, "ZW52", rig.nowMs() / 1000.0, 0, 0}));
    rig.engine->setPairingState(RemoteEngine::PairingState::Paired{peer.name});
    std::vector<std::optional<RemotePairRecord>> told;
    rig.engine->onPairedPeerChange = [&](const auto& record) { told.push_back(record); };
    // Reads the current text at each call, so that the check further down sees the advertisement
    // after the change. There has to be one already, or at(0) throws.
    const auto txtUpdates = [&] { return rig.dnssd.advertisements().at(0).service.txt; };
    // Advertising does not have to be in place when start() returns, so the test waits for it
    // before going on.
    ASSERT_TRUE(eventually([&] { return !rig.dnssd.advertisements().empty(); }));

    // Whatever the status, the peer's "unknown peer" ends the pairing here; the sender still
    // hears the peer's reason.
    send();
    answer(plain(
        404,
        R"({"ok":false,"v":1,"error":{"code":"E_UNKNOWN_PEER","message":"no","retryable":true}})"));
    // The answer says 404 and calls itself retryable, but neither matters: the error code alone
    // ends the pairing, and the flag is merely passed on.
    ASSERT_TRUE(failure());
    EXPECT_EQ(*failure(), (RemoteReason{"E_UNKNOWN_PEER",
                                        std::string(RemoteCopy::message("E_UNKNOWN_PEER")), true}));
    EXPECT_FALSE(rig.engine->store().recordForPeer(peer.id));
    EXPECT_TRUE(rig.credentials.entries().empty());
    EXPECT_FALSE(rig.engine->revokeStore().tombstone(peer.id));
    EXPECT_FALSE(rig.engine->pairedPeer());
    EXPECT_EQ(rig.engine->resolveEndpoint(peer.id), std::nullopt);
    EXPECT_TRUE(rig.engine->pairingState().is<RemoteEngine::PairingState::Idle>());
    // The advertisement has to follow the local change, or other computers would go on seeing this
    // one as paired.
    EXPECT_EQ(RemoteDiscovery::parseTXT(txtUpdates()).at("pairing"), "0");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0]);
    // The same event as for a notice received from the peer, with another message, so the log
    // shows which way the news came.
    const auto logged = rig.logs.named("nv.pair.revoke.recv").at(0);
    EXPECT_EQ(logged.fields, (LogFields{{"peer", peer.name}}));
    EXPECT_EQ(logged.message, "对方已解除配对");
    // The next send finds nothing to send to.
    results.clear();
    send();
    // The failure is now notPaired, not peerOffline: the record itself is gone, so no address is
    // even looked for.
    EXPECT_EQ(failure()->code, RemoteErrorCode::notPaired);
    rig.engine->stop();
}
