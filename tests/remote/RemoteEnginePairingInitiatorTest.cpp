// The asking side of pairing against a scripted client: the typed address's probe, the hello,
// the challenge's checks, the status poll, the finish and the stored record; and arbitration
// when the other computer's hello arrives meanwhile.

#include "remote/RemotePairingTestSupport.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::testing;
using namespace std::chrono_literals;

namespace {

using Peer = RemoteDiscovery::Peer;

// Drives the engine as the side that asks for pairing. The requests it sends pile up in the
// scripted client, and a test answers them by calling their completions by hand, so each step of
// the handshake runs when the test says so. The usual order is start(), then accept() or answer(0,
// ...), then answerPoll().
struct Initiator {
    explicit Initiator(EngineOptions options = {})
        : rig(withClient(std::move(options), client)) {
        rig.engine->start(0);
    }
    // Runs before the members are destroyed, so the client gets forget() while the engine is still
    // alive.
    ~Initiator() { client->forget(); }
    // Static because it runs while rig is still being built; it may use only its arguments, not
    // members of the fixture.
    static EngineOptions withClient(EngineOptions options,
                                    const std::shared_ptr<ScriptedClient>& client) {
        options.client = client;
        return options;
    }

    // Built from other at the time of the call, so a test that wants another id must change
    // other.id before start().
    Peer peer() const {
        Peer p;
        p.id = other.id;
        p.name = other.name;
        p.platform = "win";
        p.version = 1;
        p.minVersion = 1;
        p.pairing = true;
        p.endpoint = {"192.168.1.20", 25181};
        return p;
    }
    // An empty code asks for automatic pairing. The code is kept in typed before it is moved into
    // the engine, since challenge() and accept() need it later. The callback appends rather than
    // overwrites, so a test can see a result that comes twice or not at all.
    void start(std::string code = "123456") {
        typed = code;
        rig.engine->startPairing(peer(), std::move(code), [this](std::optional<RemoteReason> r) {
            results.push_back(std::move(r));
        });
    }
    std::size_t sentCount() const { return client->sent().size(); }
    // Returned as a copy: a completion may send the next request and so grow the client's list
    // while it is still running.
    ScriptedClient::Sent sent(std::size_t index) const { return client->sent().at(index); }
    ScriptedClient::Sent last() const { return client->sent().back(); }
    // Relies on the hello being the first request of the attempt, at index 0; value() throws if
    // the body doesn't decode.
    RemotePairHello hello() const {
        return RemoteJson::decode<RemotePairHello>(sent(0).body).value();
    }
    // The other computer's challenge to the hello, as it would answer with its code.
    RemotePairChallenge challenge(std::string_view code) const {
        // Needs start() first: it reads the hello that was sent, and whether typed is empty
        // decides if the challenge is made for automatic pairing.
        return other.challenge(hello(), rig.nowMs(), code, typed.empty());
    }
    void answer(std::size_t index, RemoteHTTPClient::Result result) {
        sent(index).completion(std::move(result));
    }
    // The hello answered with a good challenge; the poll's first query is out.
    RemotePairing::Secrets accept() {
        // The same challenge goes into the answer and into the secrets, so the returned values are
        // those the engine should reach by itself. On return the request list holds two entries,
        // the hello and the first status query.
        const auto c = challenge(typed);
        answer(0, jsonAnswer(200, c));
        return other.secrets(hello(), c, hello().ephI, typed);
    }
    void answerPoll(bool approved, bool rejected = false) {
        // Answers the newest request, so that must be a status query. After an approval the newest
        // is the finish, which tests answer through last().
        last().completion(jsonAnswer(200, RemotePairStatus{hello().session, approved, rejected}));
    }
    PairingState state() const { return rig.engine->pairingState(); }
    std::optional<std::string> failure() const { return state().failureMessage(); }

    // Must stay declared above rig: members are initialised in order of declaration, and the
    // constructor hands this pointer to rig's options.
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
    EngineRig rig;
    OtherComputer other;
    std::string typed;
    // One entry for each call of the start callback; an empty optional means that the start
    // succeeded.
    std::vector<std::optional<RemoteReason>> results;
};

// Gives success a printable name, so a failed comparison shows a readable text instead of an
// access to an empty optional.
std::string codeOf(const std::optional<RemoteReason>& reason) {
    return reason ? reason->code : "<success>";
}

} // namespace

TEST(RemoteEnginePairingInitiator, RefusalsBeforeAnythingIsSent) {
    // Each setUp runs on an engine that has already been started, and before the attempt. The code
    // cases show that the text is taken strictly: the full-width one has six characters that are
    // digits to a reader but not ASCII, and the leading space is not trimmed off.
    const struct {
        std::string_view name;
        std::function<void(Initiator&)> setUp;
        std::string code;
        std::string_view expected;
    } cases[] = {
        {"not running", [](Initiator& i) { i.rig.engine->stop(); }, "123456", "E_UNAVAILABLE"},
        {"already paired",
         [](Initiator& i) {
             ASSERT_TRUE(i.rig.engine->store().upsert(
                 pairRecord("c3c3", "另一台", RemoteRole::initiator, pairKey())));
         },
         "123456", "E_PEER_MISMATCH"},
        {"this computer", [](Initiator& i) { i.other.id = std::string(kLocalId); }, "123456",
         "E_PEER_MISMATCH"},
        {"five digits", [](Initiator&) {}, "12345", "E_PAIRING_CODE_INVALID"},
        {"seven digits", [](Initiator&) {}, "1234567", "E_PAIRING_CODE_INVALID"},
        {"full-width digits", [](Initiator&) {}, "１２３４５６", "E_PAIRING_CODE_INVALID"},
        {"letters", [](Initiator&) {}, "12345a", "E_PAIRING_CODE_INVALID"},
        {"a space", [](Initiator&) {}, " 123456", "E_PAIRING_CODE_INVALID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Initiator i;
        c.setUp(i);
        i.start(c.code);
        // The refusal arrives inside start() itself; no clock is advanced and no request is
        // answered.
        ASSERT_EQ(i.results.size(), 1u);
        EXPECT_EQ(codeOf(i.results[0]), c.expected);
        EXPECT_EQ(i.sentCount(), 0u);
        EXPECT_TRUE(i.rig.logs.named("nv.pair.hello.send").empty());
    }
}

TEST(RemoteEnginePairingInitiator, TheHelloAsSent) {
    // The first code begins with a zero, which would be lost if it were ever treated as a number.
    // The empty one is automatic pairing.
    for (const std::string code : {"012345", ""}) {
        SCOPED_TRACE(code);
        Initiator i;
        i.start(code);
        ASSERT_EQ(i.sentCount(), 1u);
        const auto sent = i.sent(0);
        EXPECT_EQ(sent.endpoint, (RemoteEndpoint{"192.168.1.20", 25181}));
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path, "/v1/pair/hello");
        EXPECT_EQ(sent.headers, (RemoteHTTPHeaders{{"Content-Type", "application/json"}}));
        EXPECT_EQ(sent.timeout, 10.0);
        const auto hello = i.hello();
        EXPECT_EQ(hello.v, 1);
        EXPECT_EQ(hello.minSupportedVersion, 1);
        EXPECT_EQ(hello.session.size(), 36u);
        EXPECT_EQ(hello.session, RemoteText::lowercased(hello.session));
        EXPECT_EQ(hello.ts, i.rig.nowMs());
        EXPECT_EQ(hello.from, (RemoteDevice{std::string(kLocalId), "客厅的电脑", "mac"}));
        EXPECT_EQ(hello.to.id, i.other.id);
        // The size is that of the decoded nonce; its text in the hello is longer.
        EXPECT_EQ(RemoteCrypto::base64URLDecode(hello.nonceI)->size(), 16u);
        EXPECT_FALSE(P256KeyValidation::validate(*RemoteCrypto::base64URLDecode(hello.ephI)));
        // With a typed code the field is left out altogether, not sent as false.
        EXPECT_EQ(hello.autoMode, code.empty() ? std::optional(true) : std::nullopt);
        EXPECT_EQ(hello.arb, 1);
        // The code is not in the hello: it enters only the confirm values.
        EXPECT_EQ(textOf(sent.body).find("012345"), std::string_view::npos);
        EXPECT_EQ(i.rig.logs.named("nv.pair.hello.send")[0].fields,
                  (LogFields{{"peer", "书房的电脑"}, {"endpoint", "192.168.1.20:25181"}}));
        // Sending the hello changes nothing visible yet: the callback and the new state wait for
        // the challenge.
        EXPECT_TRUE(i.results.empty());
        EXPECT_TRUE(i.state().is<PairingState::Idle>());
    }
}

TEST(RemoteEnginePairingInitiator, AnswersThatEndTheAttempt) {
    using Make = std::function<RemoteHTTPClient::Result(Initiator&)>;
    // Starts from a challenge that is right for the typed code and changes one field, so the
    // refusal comes from that field. The two time cases lie 1 ms beyond the limit: 60001 ms is
    // refused either way, while the test of an accepted challenge passes with 60000.
    const auto tweaked = [](std::function<void(RemotePairChallenge&)> tweak) -> Make {
        return [tweak](Initiator& i) {
            auto c = i.challenge(i.typed);
            tweak(c);
            return jsonAnswer(200, c);
        };
    };
    // An empty event means that no particular log entry is looked for. An event with empty fields
    // means that the entry must appear once but its contents are not compared here.
    const struct {
        std::string_view name;
        std::string code;
        Make answer;
        std::string_view expected;
        std::string_view event;
        LogFields fields;
    } cases[] = {
        {"time-out",
         "123456",
         [](Initiator&) { return RemoteClientError::timeout; },
         "E_PEER_OFFLINE",
         "nv.pair.hello.fail",
         {{"code", "pair_network_failed"}, {"endpoint", "192.168.1.20:25181"}}},
        {"refused",
         "123456",
         [](Initiator&) { return errorAnswer(403, RemoteErrorCode::pairingDisabled); },
         "E_PAIRING_DISABLED",
         "nv.pair.hello.fail",
         {{"code", "pair_rejected"}, {"status", "403"}, {"remote_code", "E_PAIRING_DISABLED"}}},
        {"refused in plain text",
         "123456",
         [](Initiator&) { return plainAnswer(502, "<html>bad gateway</html>"); },
         "E_INTERNAL",
         "nv.pair.hello.fail",
         {{"code", "pair_rejected"}, {"status", "502"}, {"remote_code", "E_INTERNAL"}}},
        {"not a challenge",
         "123456",
         [](Initiator&) { return plainAnswer(200, "{\"ok\":true}"); },
         "E_BAD_REQUEST",
         "nv.pair.challenge.fail",
         {{"code", "pair_challenge_decode"}}},
        {"a wrong code",
         "123456",
         [](Initiator& i) { return jsonAnswer(200, i.challenge("654321")); },
         "E_PAIRING_CODE_INVALID",
         "nv.pair.fingerprint.fail",
         {}},
        {"another session",
         "123456",
         tweaked([](RemotePairChallenge& c) { c.session = "other"; }),
         "E_BAD_REQUEST",
         "",
         {}},
        {"to another computer",
         "123456",
         tweaked([](RemotePairChallenge& c) { c.to.id = "d4d4"; }),
         "E_BAD_REQUEST",
         "",
         {}},
        {"from another computer",
         "123456",
         tweaked([](RemotePairChallenge& c) { c.from.id = "d4d4"; }),
         "E_BAD_REQUEST",
         "",
         {}},
        {"60001 ms late",
         "123456",
         tweaked([](RemotePairChallenge& c) { c.ts -= 60001; }),
         "E_BAD_REQUEST",
         "",
         {}},
        {"60001 ms early",
         "123456",
         tweaked([](RemotePairChallenge& c) { c.ts += 60001; }),
         "E_BAD_REQUEST",
         "",
         {}},
        {"a key off the curve",
         "123456",
         tweaked([](RemotePairChallenge& c) {
             // 65 bytes beginning with 0x04 is the right length and prefix for an uncompressed
             // P-256 point, so a check of the form alone would let this through; the coordinates
             // have to be tested against the curve.
             c.ephR = RemoteCrypto::base64URLEncode(Bytes(65, 0x04));
         }),
         "E_BAD_REQUEST",
         "",
         {}},
        {"automatic, no auto",
         "",
         tweaked([](RemotePairChallenge& c) { c.autoMode.reset(); }),
         "E_PAIRING_CODE_INVALID",
         "nv.pair.challenge.fail",
         {{"code", "pair_auto_unsupported"}, {"auto", "nil"}}},
        {"automatic, auto false",
         "",
         tweaked([](RemotePairChallenge& c) { c.autoMode = false; }),
         "E_PAIRING_CODE_INVALID",
         "nv.pair.challenge.fail",
         {{"code", "pair_auto_unsupported"}, {"auto", "false"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Initiator i;
        i.start(c.code);
        // The answer is made only now, after start(), because the challenge cases read the hello
        // that was just sent.
        i.answer(0, c.answer(i));
        ASSERT_EQ(i.results.size(), 1u);
        ASSERT_TRUE(i.results[0]);
        EXPECT_EQ(i.results[0]->code, c.expected);
        // This side's text, whatever the peer wrote.
        EXPECT_EQ(i.results[0]->message, RemoteCopy::message(c.expected));
        if (!c.event.empty()) {
            const auto logged = i.rig.logs.named(c.event);
            ASSERT_EQ(logged.size(), 1u);
            if (!c.fields.empty()) {
                EXPECT_EQ(logged[0].fields, c.fields);
            }
        }
        // The state shows the same text that the callback received.
        EXPECT_EQ(i.failure(), std::string(RemoteCopy::message(c.expected)));
        // The final failure is looked up in sharedLogs, while the event that explains it is looked
        // up in logs; the two are separate records.
        const auto failed = i.rig.sharedLogs.named("nv.pair.fail");
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].fields,
                  (LogFields{{"code", std::string(c.expected)}, {"retryable", "0"}}));
        EXPECT_EQ(i.sentCount(), 1u); // no poll
        EXPECT_TRUE(i.rig.engine->store().all().empty());
        // The attempt must be released on every one of these paths, otherwise the engine would
        // still count as busy.
        EXPECT_FALSE(i.rig.engine->isPairingBusy());
    }
}

TEST(RemoteEnginePairingInitiator, AWrongCodeLogsTheLocalCheckCode) {
    Initiator i;
    i.start("123456");
    const auto c = i.challenge("654321");
    i.answer(0, jsonAnswer(200, c));
    // The expected value uses the keys of the challenge but the code typed on this side, 123456,
    // not the 654321 that the challenge was made with. The logged check code is therefore what
    // this computer worked out itself.
    const auto local = i.other.secrets(i.hello(), c, i.hello().ephI, "123456").fingerprint;
    EXPECT_EQ(i.rig.logs.named("nv.pair.fingerprint.fail")[0].fields,
              (LogFields{{"code", "pair_fingerprint_mismatch"}, {"local", local}}));
}

TEST(RemoteEnginePairingInitiator, TheBodiesOfRefusalsAreCutAndEscapedInTheLog) {
    Initiator i;
    i.start();
    Bytes body(500, 'x');
    // A raw line break at the start would split the log entry if it were written as it came.
    body[0] = '\n';
    i.answer(0, RemoteHTTPClient::Response{400, body});
    const std::string message = *i.rig.logs.named("nv.pair.hello.fail")[0].message;
    const std::string prefix = "配对 hello 被拒 body=";
    EXPECT_TRUE(message.starts_with(prefix + "\\u000axxx"));
    EXPECT_EQ(message.size(), prefix.size() + 200);
}

TEST(RemoteEnginePairingInitiator, AcceptedChallengePollsUntilApprovedThenStores) {
    Initiator i;
    std::vector<PairingState> statesWhenTold;
    // Records the pairing state at the moment the observer is called, so that the order of the two
    // changes can be checked at the end.
    i.rig.engine->onPairedPeerChange = [&](const auto&) {
        statesWhenTold.push_back(i.rig.engine->pairingState());
    };
    i.start("123456");
    // At the limit of the clock rule.
    const auto c = i.other.challenge(i.hello(), i.rig.nowMs() + 60000, "123456", false);
    i.answer(0, jsonAnswer(200, c));
    const auto secrets = i.other.secrets(i.hello(), c, i.hello().ephI, "123456");
    ASSERT_EQ(i.results.size(), 1u);
    // Success here means that the challenge was accepted and the wait for the other user has
    // begun. The pairing itself is finished later and is not reported through this callback again.
    EXPECT_FALSE(i.results[0]);
    EXPECT_EQ(i.state(), PairingState(PairingState::InitiatorAwaitingFingerprint{
                             "书房的电脑", secrets.fingerprint, false}));
    EXPECT_EQ(i.rig.logs.named("nv.pair.challenge.ok")[0].fields,
              (LogFields{{"fingerprint", secrets.fingerprint}}));
    EXPECT_EQ(i.rig.logs.named("nv.pair.poll.start")[0].fields,
              (LogFields{{"session", i.hello().session}}));
    EXPECT_EQ(i.rig.logs.named("nv.pair.poll.send")[0].fields,
              (LogFields{{"endpoint", "192.168.1.20:25181"}}));
    EXPECT_TRUE(i.rig.engine->isPairingBusy());

    // One query at a time, the next 0.5 s after the answer; failures do not end the poll.
    ASSERT_EQ(i.sentCount(), 2u);
    EXPECT_EQ(i.last().path, "/v1/pair/status");
    EXPECT_EQ(RemoteJson::decode<RemotePairStatusQuery>(i.last().body),
              (RemotePairStatusQuery{i.hello().session}));
    // A pending answer: neither approved nor rejected. The two steps of 499 ms and 1 ms pin the
    // pause to exactly 500 ms after the answer.
    i.answerPoll(false);
    i.rig.main.advance(499ms);
    EXPECT_EQ(i.sentCount(), 2u);
    i.rig.main.advance(1ms);
    ASSERT_EQ(i.sentCount(), 3u);
    // A network error counts like a pending answer and the next query follows after the same
    // pause.
    i.last().completion(std::error_code(ECONNREFUSED, std::system_category()));
    i.rig.main.advance(500ms);
    ASSERT_EQ(i.sentCount(), 4u);
    i.last().completion(plainAnswer(200, "<html>"));
    // A status of 200 is not enough; the body has to decode as well. Such an answer is logged but
    // does not stop the poll.
    EXPECT_EQ(i.rig.logs.named("nv.pair.poll.fail").back().fields,
              (LogFields{{"code", "pair_status_decode"}, {"status", "200"}}));
    i.rig.main.advance(500ms);
    ASSERT_EQ(i.sentCount(), 5u);
    // Four queries have gone out by now, five requests less the hello, yet the send is logged only
    // for the first, which keeps a long wait from filling the log.
    EXPECT_EQ(i.rig.logs.named("nv.pair.poll.send").size(), 1u);

    // Approved: the finish goes at once.
    i.answerPoll(true);
    // No clock is advanced between the approval and this check, so the finish does not wait for
    // the next 500 ms tick.
    ASSERT_EQ(i.sentCount(), 6u);
    EXPECT_EQ(i.last().path, "/v1/pair/finish");
    const auto finish = RemoteJson::decode<RemotePairFinish>(i.last().body).value();
    EXPECT_EQ(finish.session, i.hello().session);
    EXPECT_EQ(finish.from.id, std::string(kLocalId));
    EXPECT_EQ(finish.to.id, i.other.id);
    EXPECT_EQ(finish.ts, i.rig.nowMs());
    EXPECT_EQ(finish.confirmI, RemoteCrypto::base64URLEncode(secrets.confirmI));
    // The acknowledgement has to carry the pair id derived from the shared key; with another id
    // nothing would be stored.
    i.last().completion(
        jsonAnswer(200, RemotePairAck{true, true, RemotePairing::pairId(secrets.pairKey)}));

    const auto record = i.rig.engine->store().recordForPeer(i.other.id).value();
    EXPECT_EQ(record.role, RemoteRole::initiator);
    EXPECT_EQ(record.peerName, "书房的电脑");
    EXPECT_EQ(record.peerPlatform, "win");
    EXPECT_EQ(record.pairId, RemotePairing::pairId(secrets.pairKey));
    EXPECT_EQ(record.keyData(), secrets.pairKey);
    // A new pairing starts its send and receive counters from nothing.
    EXPECT_EQ(record.sendEpoch, 0u);
    EXPECT_EQ(record.sendNext, 0u);
    EXPECT_EQ(record.recvEpoch, 0u);
    EXPECT_TRUE(record.recvLastSeq.empty());
    EXPECT_EQ(record.lastEndpoint, "192.168.1.20:25181");
    EXPECT_EQ(i.rig.engine->pairedPeer(), record);
    // The peer change is told once, while the state still says awaiting; Paired is set after it.
    // An observer that reads pairingState() in this callback sees the older state.
    ASSERT_EQ(statesWhenTold.size(), 1u);
    EXPECT_TRUE(statesWhenTold[0].is<PairingState::InitiatorAwaitingFingerprint>());
    EXPECT_EQ(i.state(), PairingState(PairingState::Paired{"书房的电脑"}));
    EXPECT_TRUE(i.rig.logs.named("nv.pair.finish.ok").empty());
    EXPECT_FALSE(i.rig.engine->isPairingBusy());
    // Ten seconds would be room for 20 more queries at 500 ms, so a poll left running would show.
    i.rig.main.advance(10s);
    EXPECT_EQ(i.sentCount(), 6u);
}

TEST(RemoteEnginePairingInitiator, ThePollEnds) {
    const std::string offline(RemoteCopy::message(RemoteErrorCode::peerOffline));
    {
        SCOPED_TRACE("120 queries unanswered");
        Initiator i;
        i.start();
        i.accept();
        // Each query is answered, but without a decision. Before round q there are 2 + q requests:
        // the hello, the first query and one more for each pause passed. In the last round, q =
        // 119, that is 121, and the pause after it sends nothing more, so the poll gives up after
        // 120 queries.
        for (int query = 0; query < 120; ++query) {
            ASSERT_EQ(i.sentCount(), 2u + query);
            i.answerPoll(false);
            i.rig.main.advance(500ms);
        }
        EXPECT_EQ(i.sentCount(), 121u);
        EXPECT_EQ(i.failure(), offline);
    }
    {
        // The peer's session expired: its own words for it, or these without a body.
        SCOPED_TRACE("410");
        for (const bool withBody : {true, false}) {
            Initiator i;
            i.start();
            i.accept();
            // Both forms must end with the same text, so the status 410 is enough by itself.
            i.last().completion(withBody ? errorAnswer(410, RemoteErrorCode::pairingExpired)
                                         : plainAnswer(410, ""));
            EXPECT_EQ(i.failure(), "配对码已过期，请在另一台电脑上重新生成。");
        }
    }
    {
        SCOPED_TRACE("refused by the other user");
        Initiator i;
        i.start();
        i.accept();
        i.answerPoll(false, true);
        EXPECT_EQ(i.failure(), "另一台电脑没打开配对入口。");
    }
    {
        SCOPED_TRACE("cancelled while a query waits");
        Initiator i;
        i.start();
        i.accept();
        // Answered, so that the next query is waiting on the timer and not on the network when the
        // cancel comes.
        i.answerPoll(false);
        i.rig.engine->cancelPairing();
        // Cleared after the cancel, so that anything found later must come from the timer that
        // should have been dropped.
        i.rig.logs.clear();
        i.rig.main.advance(1s);
        EXPECT_EQ(i.sentCount(), 2u);
        EXPECT_TRUE(i.rig.logs.all().empty());
        EXPECT_TRUE(i.state().is<PairingState::Idle>());
    }
}

TEST(RemoteEnginePairingInitiator, FinishAnswers) {
    using Answer = std::function<RemoteHTTPClient::Result(const RemotePairing::Secrets&)>;
    // Not every bad answer to the finish is final. A network failure, ok false and a 401 send this
    // side back to polling; a wrong pair id, a 500 from the peer and a failed store here end the
    // attempt.
    const struct {
        std::string_view name;
        Answer answer;
        bool brokenKeyring = false;
        std::optional<std::string_view> ends; // the code the attempt fails with; none: polls on
    } cases[] = {
        {"network failure", [](const auto&) { return RemoteClientError::timeout; }, false,
         std::nullopt},
        {"ok false",
         [](const auto& s) {
             // The pair id is right here, so ok alone decides.
             return jsonAnswer(200, RemotePairAck{false, false, RemotePairing::pairId(s.pairKey)});
         },
         false, std::nullopt},
        {"wrong confirmation",
         [](const auto&) { return errorAnswer(401, RemoteErrorCode::pairingCodeInvalid); }, false,
         std::nullopt},
        {"another pair id",
         [](const auto&) {
             return jsonAnswer(200, RemotePairAck{true, true, "0000000000000000"});
         },
         false, RemoteErrorCode::peerMismatch},
        {"the peer could not store",
         [](const auto&) { return errorAnswer(500, RemoteErrorCode::internal); }, false,
         RemoteErrorCode::internal},
        {"this side cannot store",
         [](const auto& s) {
             // A faultless acknowledgement, so that the only thing that can go wrong is the write
             // on this side.
             return jsonAnswer(200, RemotePairAck{true, true, RemotePairing::pairId(s.pairKey)});
         },
         true, RemoteErrorCode::internal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Initiator i;
        i.start();
        const auto secrets = i.accept();
        i.answerPoll(true);
        ASSERT_EQ(i.last().path, "/v1/pair/finish");
        // Switched on only for the answer to the finish, so the earlier steps run with a working
        // keyring.
        i.rig.credentials.setFailure(
            c.brokenKeyring ? std::optional(platform::CredentialError::unavailable) : std::nullopt);
        i.last().completion(c.answer(secrets));
        // Restored before the store and the entries are examined. They must be empty in every
        // case: a record that could not be saved must not remain in memory either.
        i.rig.credentials.setFailure(std::nullopt);
        EXPECT_TRUE(i.rig.engine->store().all().empty());
        EXPECT_TRUE(i.rig.credentials.entries().empty());
        EXPECT_FALSE(i.rig.engine->pairedPeer());
        const std::size_t sent = i.sentCount();
        // One poll pause: an attempt that goes on sends its next status query by now, and one that
        // has ended sends nothing.
        i.rig.main.advance(500ms);
        if (c.ends) {
            EXPECT_EQ(i.failure(), std::string(RemoteCopy::message(*c.ends)));
            EXPECT_EQ(i.sentCount(), sent);
        } else {
            EXPECT_TRUE(i.state().is<PairingState::InitiatorAwaitingFingerprint>());
            ASSERT_EQ(i.sentCount(), sent + 1);
            EXPECT_EQ(i.last().path, "/v1/pair/status");
        }
    }
    // A refusal says what came back.
    Initiator i;
    i.start();
    const auto secrets = i.accept();
    i.answerPoll(true);
    i.last().completion(
        jsonAnswer(200, RemotePairAck{false, false, RemotePairing::pairId(secrets.pairKey)}));
    // The HTTP status was 200, and the log still calls it a rejection because the body said ok
    // false.
    EXPECT_EQ(i.rig.logs.named("nv.pair.finish.fail")[0].fields,
              (LogFields{{"code", "pair_rejected"}, {"status", "200"}}));
}

TEST(RemoteEnginePairingInitiator, CancellingWhileTheHelloTravelsEndsSilently) {
    Initiator i;
    i.start();
    i.rig.engine->cancelPairing();
    // A good challenge that comes too late. The session was cancelled, so it is only logged as
    // expired: no callback, no state change and no status query.
    i.accept();
    EXPECT_TRUE(i.results.empty());
    EXPECT_EQ(i.rig.logs.named("nv.pair.hello.fail")[0].fields,
              (LogFields{{"code", "pair_session_expired"}, {"session", i.hello().session}}));
    EXPECT_TRUE(i.state().is<PairingState::Idle>());
    EXPECT_EQ(i.sentCount(), 1u);
}

TEST(RemoteEnginePairingInitiator, APeerThatStillKnowsAnOldPairingGetsTheNoticeFirst) {
    Initiator i;
    i.start();
    // A notice left from an earlier unpairing of this peer.
    ASSERT_TRUE(i.rig.engine->revokeStore().put(
        {1, i.other.id, i.other.name, "192.168.1.20:25181", "ZW52", i.rig.nowMs() / 1000.0, 0, 0}));
    // Starts at 0 so that the test also fails if the Failed state is never announced. Reading 2
    // inside the callback means that the hello and the revoke notice had both gone out before the
    // failure was told.
    std::size_t sentWhenFailed = 0;
    i.rig.engine->onPairingState = [&](const PairingState& state) {
        if (state.is<PairingState::Failed>()) {
            sentWhenFailed = i.sentCount();
        }
    };
    i.answer(0, errorAnswer(403, RemoteErrorCode::peerMismatch));
    EXPECT_EQ(sentWhenFailed, 2u);
    EXPECT_EQ(i.sent(1).path, "/v1/pair/revoke");
    EXPECT_EQ(i.failure(), "配对信息和这台设备对不上，请重新配对。");
}

TEST(RemoteEnginePairingInitiator, AHandshakeThatHangsEndsWithThePairingTimer) {
    Initiator i;
    i.start();
    i.accept(); // the query is never answered
    // No query is answered, so the limit of 120 queries cannot end this attempt. The pairing timer
    // does, at 599 s + 1 s = 600 s.
    i.rig.main.advance(599s);
    EXPECT_TRUE(i.state().is<PairingState::InitiatorAwaitingFingerprint>());
    i.rig.main.advance(1s);
    EXPECT_EQ(i.failure(), "未连接到另一台电脑，可重试。");
    // Unlike the failures that follow a refused hello, this entry has no retryable field.
    EXPECT_EQ(i.rig.sharedLogs.named("nv.pair.fail").back().fields,
              (LogFields{{"code", "E_PEER_OFFLINE"}}));
    EXPECT_FALSE(i.rig.engine->isPairingBusy());
}

TEST(RemoteEnginePairingInitiator, GivingUpLeavesARequestForThisSideAlone) {
    Initiator i;
    i.start();
    RemoteEngineTestAccess::awaitApproval(*i.rig.engine);
    // Puts a request from the other computer on screen while this side's hello is still
    // unanswered.
    i.rig.engine->setPairingState(
        PairingState::ResponderPendingApproval{"书房的电脑", "1 2", true});
    i.answer(0, RemoteClientError::timeout);
    // The caller still hears that its own attempt failed, but the state of the waiting request
    // must not be overwritten by Failed, or the user could no longer approve it. For the same
    // reason the failure is logged as nv.pair.start.fail and not as nv.pair.fail.
    EXPECT_EQ(codeOf(i.results[0]), "E_PEER_OFFLINE");
    EXPECT_TRUE(i.state().is<PairingState::ResponderPendingApproval>());
    EXPECT_EQ(i.rig.logs.named("nv.pair.start.fail")[0].fields,
              (LogFields{{"code", "E_PEER_OFFLINE"}}));
    EXPECT_TRUE(i.rig.sharedLogs.named("nv.pair.fail").empty());
}

TEST(RemoteEnginePairingInitiator, ThePeerKeepingTheInitiatorRoleLeavesThisSideIdleWithANotice) {
    Initiator i;
    i.start("");
    i.answer(0, errorAnswer(409, RemoteErrorCode::pairingPeerInitiating));
    EXPECT_EQ(codeOf(i.results[0]), "E_PAIRING_PEER_INITIATING");
    // This 409 is not shown as a failure: the callback gets the code, while the state goes back to
    // Idle and a notice tells the user that the other side is leading.
    EXPECT_TRUE(i.state().is<PairingState::Idle>());
    EXPECT_EQ(i.rig.engine->pairingNotice(), "另一台电脑也在发起，已自动转为等待对方确认。");
    const auto yielded = i.rig.sharedLogs.named("nv.pair.yield");
    ASSERT_EQ(yielded.size(), 1u);
    EXPECT_EQ(yielded[0].fields, (LogFields{{"code", "E_PAIRING_PEER_INITIATING"}}));
    EXPECT_EQ(yielded[0].level, LogLevel::info);
}

TEST(RemoteEnginePairingInitiator, ArbitrationWhenTheOtherHelloArrives) {
    // Stands for the same id as kLocalId in other letter case. The equal ids cases need both: two
    // ids that arbitration treats as equal, yet a peer that start() does not refuse as this
    // computer.
    const std::string upperLocal = "A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1";
    // The id that sorts first keeps the initiator role and answers the other hello with 409; the
    // one that sorts last yields and answers 200. With equal ids progress decides: a side that
    // already has its challenge keeps the role, one that has only sent its hello yields.
    const struct {
        std::string_view name;
        std::string localId;
        std::string peerId;
        bool accepted; // the local handshake already has its challenge
        bool arbitrates;
        int status;
        std::string_view event;
    } cases[] = {
        {"this id sorts first", std::string(kLocalId), std::string(kPeerId), false, true, 409,
         "nv.pair.arbitrate.keep"},
        {"this id sorts last", std::string(kPeerId), std::string(kLocalId), false, true, 200,
         "nv.pair.arbitrate.yield"},
        {"equal ids, hello only", upperLocal, std::string(kLocalId), false, true, 200,
         "nv.pair.arbitrate.yield"},
        {"equal ids, challenge accepted", upperLocal, std::string(kLocalId), true, true, 409,
         "nv.pair.arbitrate.keep"},
        {"no arbitration asked", std::string(kLocalId), std::string(kPeerId), false, false, 200,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Initiator i(EngineOptions{.id = c.localId});
        // Has to come before start(), which copies the id into the peer it asks to pair with.
        i.other.id = c.peerId;
        i.rig.engine->openCodeWindow();
        i.start("");
        if (c.accepted) {
            auto challenge = i.challenge("");
            // The engine runs under the id of the case here, and a challenge addressed to any
            // other id would be refused with E_BAD_REQUEST.
            challenge.to.id = c.localId;
            i.answer(0, jsonAnswer(200, challenge));
            ASSERT_TRUE(i.state().is<PairingState::InitiatorAwaitingFingerprint>());
        }
        // A second object with the same id plays the other computer as the asking side, with a
        // session of its own beside the one this side began.
        OtherComputer asking;
        asking.id = c.peerId;
        auto hello = asking.hello("their-session", i.rig.nowMs(), true);
        hello.to.id = c.localId;
        if (!c.arbitrates) {
            // Without the field there is no contest: this id sorts first and would have kept the
            // role, but the hello is answered with 200 like an ordinary one.
            hello.arb.reset();
        }
        Replies replies;
        i.rig.engine->handleRequest(jsonPost("/v1/pair/hello", hello), replies.reply());
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies.last().status, c.status);
        if (!c.event.empty()) {
            EXPECT_EQ(i.rig.logs.named(c.event).size(), 1u);
        }
        if (c.status == 409) {
            EXPECT_EQ(errorOf(replies.last())->error.code, "E_PAIRING_PEER_INITIATING");
            EXPECT_EQ(i.rig.logs.named("nv.pair.arbitrate.keep")[0].fields,
                      (LogFields{{"peer", "书房的电脑"}}));
            // The side that keeps the role goes on as before, so its user is told nothing.
            EXPECT_FALSE(i.rig.engine->pairingNotice());
        } else if (c.event == "nv.pair.arbitrate.yield") {
            EXPECT_EQ(i.rig.engine->pairingNotice(),
                      "另一台电脑也在发起，已自动转为等待对方确认。");
            EXPECT_TRUE(i.state().is<PairingState::ResponderPendingApproval>());
            // This side's own hello is no longer current when its answer comes.
            i.answer(0, errorAnswer(409, RemoteErrorCode::pairingPeerInitiating));
            EXPECT_TRUE(i.results.empty());
            EXPECT_TRUE(i.state().is<PairingState::ResponderPendingApproval>());
        }
    }
}

TEST(RemoteEnginePairingManualProbe, AnswersOfTheTypedAddress) {
    using Result = RemoteEngine::ManualProbeResult;
    {
        SCOPED_TRACE("not an address");
        Initiator i;
        std::vector<Result> results;
        // The address has no port, which is enough to refuse it before any request is made; the
        // result comes inside the call.
        i.rig.engine->probeManualEndpoint("192.168.1.8", [&](Result r) { results.push_back(r); });
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(std::get<RemoteReason>(results[0]).code, "E_DISCOVERY_FAILED");
        EXPECT_EQ(i.sentCount(), 0u);
        EXPECT_EQ(i.rig.logs.named("nv.pair.manual.fail")[0].message, "手动地址无效：192.168.1.8");
    }
    // The name carries a control character, 0x7f, which must be gone from the peer and from the
    // log. A hex escape runs on for as long as hex digits follow, so the character after it must
    // not be one of 0-9 or a-f.
    const RemoteInfo info{1, 1, std::string(kPeerId), "书房的\x7f电脑", "win", false};
    // An empty code marks the case that succeeds. The web page is 406 bytes long, so that its body
    // has to be cut for the log.
    const struct {
        std::string_view name;
        RemoteHTTPClient::Result answer;
        std::optional<std::string_view> code;
        std::string_view logCode;
    } cases[] = {
        {"nothing listens", std::error_code(ECONNREFUSED, std::system_category()), "E_PEER_OFFLINE",
         "pair_network_failed"},
        {"a web page", plainAnswer(200, "<html>" + std::string(400, 'x')), "E_DISCOVERY_FAILED",
         "pair_response_invalid"},
        // A computer that was reached and refused says why.
        {"a refusal", errorAnswer(404, RemoteErrorCode::notFound), "E_NOT_FOUND",
         "pair_response_invalid"},
        {"an address its server turns away", errorAnswer(403, RemoteErrorCode::notLocalTarget),
         "E_NOT_LOCAL_TARGET", "pair_response_invalid"},
        {"a computer with its entrance closed", jsonAnswer(200, info), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Initiator i;
        i.rig.engine->stop(); // works whether or not the engine runs
        std::vector<Result> results;
        // The spaces around the address are trimmed, unlike those around a pairing code; the
        // endpoint checked below has none.
        i.rig.engine->probeManualEndpoint(" 192.168.1.8:52101 ",
                                          [&](Result r) { results.push_back(r); });
        ASSERT_EQ(i.sentCount(), 1u);
        EXPECT_EQ(i.last().method, "GET");
        EXPECT_EQ(i.last().path, "/v1/info");
        EXPECT_TRUE(i.last().headers.empty());
        EXPECT_TRUE(i.last().body.empty());
        EXPECT_EQ(i.last().timeout, 10.0);
        i.answer(0, c.answer);
        ASSERT_EQ(results.size(), 1u);
        if (c.code) {
            EXPECT_EQ(std::get<RemoteReason>(results[0]).code, *c.code);
            const auto failed = i.rig.logs.named("nv.pair.manual.fail");
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_EQ(field(failed[0], "code"), std::string(c.logCode));
            // At most 200 bytes of the body may follow the prefix. The message is read without a
            // check, so every failing case must have one.
            EXPECT_LE(failed[0].message->size(),
                      std::string("手动探测响应异常 body=").size() + 200);
            // The checks below read a Peer, and std::get would throw on the reason held here.
            continue;
        }
        const auto& peer = std::get<Peer>(results[0]);
        EXPECT_EQ(peer.id, std::string(kPeerId));
        EXPECT_EQ(peer.name, "书房的电脑");
        EXPECT_EQ(peer.platform, "win");
        EXPECT_EQ(peer.version, 1);
        EXPECT_EQ(peer.minVersion, 1);
        // A closed entrance is no failure of the probe: the computer is returned and the flag
        // tells the caller that it does not take pairings now.
        EXPECT_FALSE(peer.pairing);
        // The info answer above sets neither of these, so they stay at zero and false.
        EXPECT_EQ(peer.revision, 0u);
        EXPECT_FALSE(peer.stateSupported);
        EXPECT_EQ(peer.endpoint, (RemoteEndpoint{"192.168.1.8", 52101}));
        EXPECT_EQ(i.rig.logs.named("nv.pair.manual.ok")[0].fields,
                  (LogFields{{"peer", "书房的电脑"},
                             {"endpoint", "192.168.1.8:52101"},
                             {"pairing", "false"}}));
    }
}
