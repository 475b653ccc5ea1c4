// The asked side of pairing: the code window, the hello's checks, the challenge, the status
// polls, the local user's answer and the finish, on a manual clock and main queue.

#include "core/LogEventFormatter.h"
#include "remote/RemotePairingTestSupport.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::testing;
using namespace std::chrono_literals;

namespace {

// One started engine whose code window the other computer talks to.
struct Responder {
    // Starting is required before anything else: an engine that isn't running refuses to open a
    // code window. The requests in these tests go straight to handleRequest, so the port it
    // listens on is not needed.
    explicit Responder(std::string instance = {})
        : rig(EngineOptions{
              .client = client, .instance = std::move(instance), .random = draws.source()}) {
        rig.engine->start(0);
    }

    // The value() throws when the engine refuses the window, as it does while stopped or already
    // paired, so a test with a wrong setup ends here instead of going on with an empty code.
    std::string openWindow() { return rig.engine->openCodeWindow().value(); }
    // Hands the request to the engine without a socket. The answer is read as soon as
    // handleRequest returns, so the handler must reply exactly once and before returning; a reply
    // deferred to the main queue would fail here.
    Answer post(RemoteHTTPRequest request) {
        Replies replies;
        rig.engine->handleRequest(std::move(request), replies.reply());
        EXPECT_EQ(replies.size(), 1u);
        return replies.last();
    }
    // The content type is a parameter because the hello is refused with 415 unless it is JSON. The
    // status and finish helpers below send an empty one, and their requests are still taken.
    Answer hello(const RemotePairHello& hello, std::string contentType = "application/json") {
        return post(jsonPost("/v1/pair/hello", hello, std::move(contentType)));
    }
    Answer status(std::string session) {
        return post(jsonPost("/v1/pair/status", RemotePairStatusQuery{std::move(session)}, ""));
    }
    Answer finish(const RemotePairFinish& finish) {
        return post(jsonPost("/v1/pair/finish", finish, ""));
    }
    // The time stamp comes from the engine's own clock, so the skew is zero unless a test shifts
    // ts. Building it again for the same session at the same clock time gives a hello that still
    // fits the finish.
    RemotePairHello helloNow(std::string session = "session-1", bool autoMode = false) const {
        return other.hello(std::move(session), rig.nowMs(), autoMode);
    }
    // The hello accepted; the confirm value its finish must carry.
    Bytes accept(const RemotePairHello& hello, const std::string& code) {
        // The parameter hides the member function of the same name, hence the explicit this.
        const auto answer = this->hello(hello);
        EXPECT_EQ(answer.status, 200);
        const auto challenge = RemoteJson::decode<RemotePairChallenge>(answer.body).value();
        // The other computer derives its secrets from its own hello, the challenge with the
        // engine's ephemeral key, and the code. A wrong code therefore shows up only as a confirm
        // value that does not match, never as an error here.
        return other.secrets(hello, challenge, challenge.ephR, code).confirmI;
    }
    PairingState state() const { return rig.engine->pairingState(); }

    // The draws and the client must stay declared before the rig: members are constructed in
    // declaration order, and the rig's initialiser uses both.
    ScriptedDraws draws;
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
    EngineRig rig;
    OtherComputer other;
};

std::string codeOf(const Answer& answer) {
    const auto body = errorOf(answer);
    return body ? body->error.code : "<no error body>";
}

// Reads the latest record of that event. With no such record the result is nullopt, which lets a
// test expect that nothing was rejected; clear the log first where earlier records would count.
std::optional<std::string> loggedCode(const LogRecorder& logs, std::string_view event) {
    const auto records = logs.named(event);
    return records.empty() ? std::nullopt : field(records.back(), "code");
}

} // namespace

// The two refusals differ: a stopped engine stays Idle, while one that already holds a pairing
// goes to Failed, with a message for the user and an error in the log.
TEST(RemoteEngineCodeWindow, OpensOnlyWhileRunningAndUnpaired) {
    EngineRig stopped;
    EXPECT_FALSE(stopped.engine->openCodeWindow());
    EXPECT_TRUE(stopped.engine->pairingState().is<PairingState::Idle>());

    Responder r;
    ASSERT_TRUE(r.rig.engine->store().upsert(
        pairRecord(r.other.id, r.other.name, RemoteRole::responder, pairKey())));
    EXPECT_FALSE(r.rig.engine->openCodeWindow());
    const std::string mismatch = "配对信息和这台设备对不上，请重新配对。";
    EXPECT_EQ(r.state(), PairingState(PairingState::Failed{mismatch}));
    // This failure is looked up in the shared log, whereas the handshake's own events are read
    // from the rig's log in the other tests.
    const auto failed = r.rig.sharedLogs.named("nv.pair.fail");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].fields, (LogFields{{"code", "E_PEER_MISMATCH"}}));
    EXPECT_EQ(failed[0].level, LogLevel::error);
    EXPECT_EQ(failed[0].message, mismatch);
}

TEST(RemoteEngineCodeWindow, CodesAreSixDigitsAndEachOpenDrawsAnew) {
    Responder r("second");
    // Four draws serve three codes. 0 is padded to 000000 and 999999 is the largest code.
    // 4294000000 is the largest multiple of a million within 32 bits; values from there on would
    // make the low codes slightly likelier, so it is discarded. 123456789 modulo 1000000 then
    // gives 456789.
    for (const std::uint32_t draw : {0u, 999999u, 4294000000u, 123456789u}) {
        r.draws.push(draw);
    }
    EXPECT_EQ(r.openWindow(), "000000");
    const auto first = r.state();
    EXPECT_EQ(r.openWindow(), "999999");
    EXPECT_EQ(r.openWindow(), "456789"); // the draw at the limit was drawn again
    // The lifetime counts from the latest opening: each new code gets the full 600 seconds.
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderCode{
                             "456789", r.rig.clock.now() + std::chrono::seconds(600)}));
    EXPECT_NE(first, r.state());
    EXPECT_EQ(r.rig.logs.named("nv.pair.session.open").size(), 3u);
    // The test instance says how long the code is, and nothing logs the code itself.
    const auto selfcheck = r.rig.logs.named("nv.pair.code.selfcheck");
    ASSERT_EQ(selfcheck.size(), 3u);
    EXPECT_EQ(selfcheck[0].fields, (LogFields{{"len", "6"}}));
    EXPECT_FALSE(selfcheck[0].message);
    // Each record is formatted as a whole line, so the code would be found in a field as well as
    // in a message.
    for (const auto* logs : {&r.rig.logs, &r.rig.sharedLogs}) {
        for (const auto& record : logs->all()) {
            const std::string line = LogEventFormatter::format(
                record.level, record.event, record.fields, record.message.value_or(""));
            EXPECT_EQ(line.find("456789"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(r.rig.engine->bonjourTXT().at("pairing"), "1");
    // The engine's own TXT record is right as soon as the window opens, but the published
    // advertisement may follow later, so it is polled for.
    ASSERT_TRUE(eventually([&] {
        const auto published = r.rig.dnssd.advertisements();
        return !published.empty() &&
               published.back().service.txt.find("pairing=1") != std::string::npos;
    }));
}

// Advancing the main queue moves the clock along with the timers: after 599 s the first code has 1
// s left, and at exactly 600 s the timer replaces it. The second renewal shows that the timer is
// set again each time, without anyone reopening the window.
TEST(RemoteEngineCodeWindow, AnUnusedCodeIsRenewedWhenItRunsOut) {
    Responder r;
    r.draws.push(111111);
    r.draws.push(222222);
    r.draws.push(333333);
    EXPECT_EQ(r.openWindow(), "111111");
    r.rig.main.advance(599s);
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderCode{
                             "111111", r.rig.clock.now() + std::chrono::seconds(1)}));
    r.rig.main.advance(1s);
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderCode{
                             "222222", r.rig.clock.now() + std::chrono::seconds(600)}));
    r.rig.main.advance(600s);
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderCode{
                             "333333", r.rig.clock.now() + std::chrono::seconds(600)}));
}

// An idle window draws a new code on every opening. With a request waiting, opening hands back the
// running code and changes no state, since the handshake under way was derived from that code.
TEST(RemoteEngineCodeWindow, AWaitingRequestKeepsTheWindow) {
    Responder r;
    const std::string code = r.openWindow();
    r.accept(r.helloNow(), code);
    const auto waiting = r.state();
    ASSERT_TRUE(waiting.is<PairingState::ResponderPendingApproval>());
    EXPECT_EQ(r.rig.engine->openCodeWindow(), code);
    EXPECT_EQ(r.state(), waiting);
    const auto kept = r.rig.logs.named("nv.pair.session.keep");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].message, "保留进行中的配对会话，不重置配对码");
}

// Each row starts from an acceptable hello and spoils something. Rows with two faults fix the
// order of the checks, because the answer names the one found first: own id before version, an
// existing pairing with another computer before the missing window, and clock skew before the
// target.
TEST(RemoteEnginePairingResponder, HelloChecksInTheirOrder) {
    using Setup = std::function<void(Responder&)>;
    using Tweak = std::function<void(RemotePairHello&)>;
    const Setup window = [](Responder& r) { r.openWindow(); };
    const Setup pairedWithOther = [](Responder& r) {
        // A failing ASSERT returns from this lambda only, not from the test, so the row would
        // still run and fail on its answer.
        ASSERT_TRUE(r.rig.engine->store().upsert(
            pairRecord("c3c3", "另一台", RemoteRole::responder, pairKey())));
    };
    const Setup pairedWithSame = [](Responder& r) {
        ASSERT_TRUE(r.rig.engine->store().upsert(
            pairRecord(r.other.id, r.other.name, RemoteRole::responder, pairKey())));
    };
    const Setup expiredWhileInitiating = [](Responder& r) {
        r.openWindow();
        // Moves the clock but not the main queue, so the renewal timer does not fire and the
        // window keeps its expired code. Advancing the queue by 600 s would have put a fresh code
        // in its place.
        r.rig.clock.advance(600s);
        RemoteEngineTestAccess::awaitFingerprint(*r.rig.engine);
    };
    const Tweak none = [](RemotePairHello&) {};
    // The defaults describe an accepted hello, so such rows give just a setup and a tweak. The
    // code is what the other computer is told; logCode is the finer reason kept in the local log,
    // where one answer such as E_PAIRING_DISABLED can have several causes.
    const struct Case {
        std::string_view name;
        Setup setup;
        Tweak tweak;
        std::string contentType = "application/json";
        int status = 200;
        std::string_view code = "";
        std::string_view logCode = "";
        LogFields more = {};
    } cases[] = {
        {"charset parameter", window, none, "application/json; charset=utf-8"},
        {"plain text", window, none, "text/plain", 415, "E_UNSUPPORTED_MEDIA"},
        {"no content type", window, none, "", 415, "E_UNSUPPORTED_MEDIA"},
        {"own id before the version", window,
         [](RemotePairHello& h) {
             // Version 2 alone would give 426; the 403 shows that the own id is noticed first.
             h.from.id = std::string(kLocalId);
             h.v = 2;
         },
         "application/json", 403, "E_PEER_MISMATCH", "pair_same_device"},
        {"version 2",
         window,
         [](RemotePairHello& h) { h.v = 2; },
         "application/json",
         426,
         "E_VERSION_UNSUPPORTED",
         "pair_version_unsupported",
         {{"version", "2"}}},
        {"minimum version 2",
         window,
         [](RemotePairHello& h) { h.minSupportedVersion = 2; },
         "application/json",
         426,
         "E_VERSION_TOO_OLD",
         "pair_client_too_old",
         {{"min_version", "2"}}},
        {"paired with another computer",
         pairedWithOther,
         none,
         "application/json",
         403,
         "E_PEER_MISMATCH",
         "pair_already_paired",
         {{"peer", "另一台"}}},
        {"paired with this one, no window", pairedWithSame, none, "application/json", 403,
         "E_PAIRING_DISABLED", "pair_window_closed"},
        {"no window", [](Responder&) {}, none, "application/json", 403, "E_PAIRING_DISABLED",
         "pair_window_closed"},
        {"expired while initiating", expiredWhileInitiating, none, "application/json", 410,
         "E_PAIRING_EXPIRED", "pair_code_expired"},
        {"60000 ms ahead", window, [](RemotePairHello& h) { h.ts += 60000; }},
        {"60000 ms behind", window, [](RemotePairHello& h) { h.ts -= 60000; }},
        {"60001 ms ahead",
         window,
         [](RemotePairHello& h) { h.ts += 60001; },
         "application/json",
         401,
         "E_CLOCK_SKEW",
         "pair_clock_skew",
         {{"skew_ms", "60001"}}},
        {"60001 ms behind",
         window,
         [](RemotePairHello& h) { h.ts -= 60001; },
         "application/json",
         401,
         "E_CLOCK_SKEW",
         "pair_clock_skew",
         {{"skew_ms", "-60001"}}},
        {"skew before target",
         window,
         [](RemotePairHello& h) {
             // Both faults are refused on their own: 90000 ms is beyond the 60000 allowed, and the
             // target is not this device. The 401 shows that the clock is checked first.
             h.ts += 90000;
             h.to.id = "d4d4";
         },
         "application/json",
         401,
         "E_CLOCK_SKEW",
         "pair_clock_skew",
         {{"skew_ms", "90000"}}},
        {"another target", window, [](RemotePairHello& h) { h.to.id = "d4d4"; }, "application/json",
         403, "E_NOT_LOCAL_TARGET", "pair_target_mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Responder r;
        c.setup(r);
        // The setup logs pairing events too; without clearing them the counts below would not be
        // those of this hello alone.
        r.rig.logs.clear();
        // The manual clock stands still from here to the check, so a shifted ts arrives as exactly
        // that skew. The limit is inclusive: 60000 ms either way passes and 60001 does not. The
        // logged skew is the hello's time minus the local one, hence negative for a sender that is
        // behind.
        auto hello = r.helloNow();
        c.tweak(hello);
        const auto answer = r.hello(hello, c.contentType);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.headers,
                  (RemoteHTTPHeaders{{"Content-Type", "application/json; charset=utf-8"}}));
        if (c.status == 415) {
            // Nothing of pairing; the engine's own start may still be logging from its threads.
            for (const auto& record : r.rig.logs.all()) {
                EXPECT_FALSE(record.event.starts_with("nv.pair.")) << record.event;
            }
            continue;
        }
        // A hello that gets past the content type is logged as received even when a later check
        // refuses it.
        ASSERT_EQ(r.rig.logs.named("nv.pair.hello.recv").size(), 1u);
        if (c.status == 200) {
            EXPECT_TRUE(r.state().is<PairingState::ResponderPendingApproval>());
            continue;
        }
        const auto body = errorOf(answer).value();
        EXPECT_EQ(body.error.code, c.code);
        // Only the version errors tell the other side which versions are spoken here; the other
        // refusals must leave both fields out.
        EXPECT_EQ(body.current.has_value(), c.status == 426);
        EXPECT_EQ(body.minSupported.has_value(), c.status == 426);
        const auto rejected = r.rig.logs.named("nv.pair.hello.reject");
        ASSERT_EQ(rejected.size(), 1u);
        // The reason comes first and the row's extra fields follow it, for example
        // code=pair_clock_skew and then skew_ms=60001.
        LogFields expected{{"code", std::string(c.logCode)}};
        expected.insert(expected.end(), c.more.begin(), c.more.end());
        EXPECT_EQ(rejected[0].fields, expected);
        // A refused hello must not reach the arbitration between two initiators, which matters
        // most for the row where this engine is itself initiating.
        EXPECT_TRUE(r.rig.logs.named("nv.pair.arbitrate.keep").empty());
        EXPECT_FALSE(r.state().is<PairingState::ResponderPendingApproval>());
    }
}

TEST(RemoteEnginePairingResponder, UndecodableHelloIsLoggedCutAndEscaped) {
    Responder r;
    r.openWindow();
    // The helper supplies only the path and headers here; its body is replaced by 300 bytes that
    // are not JSON, the first of them a control character.
    auto request = jsonPost("/v1/pair/hello", RemotePairStatusQuery{"x"});
    request.body.assign(300, 'a');
    request.body[0] = '\x01';
    const auto answer = r.post(request);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(codeOf(answer), "E_BAD_REQUEST");
    const auto failed = r.rig.logs.named("nv.pair.hello.fail");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].fields, (LogFields{{"code", "pair_hello_decode"}, {"from", "127.0.0.1"}}));
    const std::string prefix = "配对 hello 解析失败 body=";
    ASSERT_TRUE(failed[0].message->starts_with(prefix + "\\u0001aaa"));
    EXPECT_EQ(failed[0].message->size(), prefix.size() + 200);
}

TEST(RemoteEnginePairingResponder, AcceptedHelloWaitsForTheUserThenTheFinishPairs) {
    Responder r;
    const std::string code = r.openWindow();
    std::vector<std::optional<RemotePairRecord>> told;
    std::vector<PairingState> states;
    // The state is captured inside the callback, because by the time the finish has returned the
    // engine is already in Paired and the order could no longer be seen.
    r.rig.engine->onPairedPeerChange = [&](const auto& record) {
        told.push_back(record);
        states.push_back(r.rig.engine->pairingState());
    };
    auto hello = r.helloNow();
    // The name comes from the other computer and carries a control character. It must be gone
    // wherever the name is used: in the state shown, the log fields and the stored record.
    hello.from.name = "书房的\x01电脑";
    const auto answer = r.hello(hello);
    ASSERT_EQ(answer.status, 200);
    const auto challenge = RemoteJson::decode<RemotePairChallenge>(answer.body).value();
    EXPECT_EQ(challenge.session, hello.session);
    EXPECT_EQ(challenge.to.id, r.other.id);
    EXPECT_EQ(challenge.from, (RemoteDevice{std::string(kLocalId), "客厅的电脑", "mac"}));
    EXPECT_EQ(challenge.ts, r.rig.nowMs());
    EXPECT_FALSE(challenge.autoMode);
    EXPECT_EQ(RemoteCrypto::base64URLDecode(challenge.nonceR)->size(), 16u);
    // The challenge proves the code shown here.
    const auto secrets = r.other.secrets(hello, challenge, challenge.ephR, code);
    EXPECT_EQ(challenge.confirmR, RemoteCrypto::base64URLEncode(secrets.confirmR));
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderPendingApproval{
                             "书房的电脑", secrets.fingerprint, false}));
    EXPECT_EQ(*field(r.rig.logs.named("nv.pair.challenge.send")[0], "fingerprint"),
              secrets.fingerprint);
    EXPECT_EQ(r.rig.logs.named("nv.pair.hello.recv")[0].fields,
              (LogFields{{"peer", "书房的电脑"},
                         {"auto", "0"},
                         {"from", "127.0.0.1"},
                         {"session", "session-1"}}));
    EXPECT_TRUE(r.rig.engine->isPairingBusy());

    // Before approval the finish is refused and counts nothing.
    const auto early = r.finish(r.other.finish(hello, secrets.confirmI));
    EXPECT_EQ(early.status, 403);
    EXPECT_EQ(codeOf(early), "E_PAIRING_DISABLED");
    EXPECT_EQ(loggedCode(r.rig.logs, "nv.pair.finish.reject"), "pair_not_approved");

    const auto unapproved = RemoteJson::decode<RemotePairStatus>(r.status("session-1").body);
    // The first flag says approved and the second refused. Both are false while the user has not
    // answered, so the other computer keeps polling.
    EXPECT_EQ(unapproved, (RemotePairStatus{"session-1", false, false}));
    r.rig.engine->approvePendingPairing();
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderAwaitingFinish{"书房的电脑",
                                                                            secrets.fingerprint}));
    const auto approved = RemoteJson::decode<RemotePairStatus>(r.status("session-1").body);
    EXPECT_EQ(approved, (RemotePairStatus{"session-1", true, false}));

    // This is the same finish that was refused before approval. That it passes now shows the early
    // attempt neither used up the session nor changed its secrets.
    const auto done = r.finish(r.other.finish(hello, secrets.confirmI));
    ASSERT_EQ(done.status, 200);
    const auto ack = RemoteJson::decode<RemotePairAck>(done.body).value();
    // The pair id is computed from the pair key, so both sides can arrive at the same id on their
    // own.
    EXPECT_EQ(ack, (RemotePairAck{true, true, RemotePairing::pairId(secrets.pairKey)}));
    const auto record = r.rig.engine->store().recordForPeer(r.other.id).value();
    EXPECT_EQ(record.peerName, "书房的电脑");
    EXPECT_EQ(record.peerPlatform, "win");
    EXPECT_EQ(record.pairId, ack.pairId);
    EXPECT_EQ(record.keyData(), secrets.pairKey);
    EXPECT_EQ(record.role, RemoteRole::responder);
    // A new pairing starts its sequence numbers afresh, with nothing sent and nothing received.
    EXPECT_EQ(record.sendNext, 0u);
    EXPECT_TRUE(record.recvLastSeq.empty());
    EXPECT_EQ(record.createdAt, 1767225600.0);
    // The asked side was contacted and has learnt no address at which to reach the other computer;
    // only the initiator knows one from the start.
    EXPECT_FALSE(record.lastEndpoint);
    EXPECT_EQ(told, (std::vector<std::optional<RemotePairRecord>>{record}));
    EXPECT_TRUE(states[0].is<PairingState::ResponderAwaitingFinish>()); // told before `paired`
    EXPECT_EQ(r.state(), PairingState(PairingState::Paired{"书房的电脑"}));
    EXPECT_EQ(r.rig.engine->pairedPeer(), record);
    EXPECT_FALSE(r.rig.engine->isPairingBusy());
    EXPECT_EQ(r.rig.engine->bonjourTXT().at("pairing"), "0");
    EXPECT_EQ(r.rig.logs.named("nv.pair.finish.ok")[0].fields,
              (LogFields{{"peer", "书房的电脑"}, {"pair_id", ack.pairId}}));
    // The window is gone with the handshake.
    EXPECT_EQ(r.status("session-1").status, 410);
    // The code's renewal, the wait for the user and the wait for the finish each run on a timer.
    // One left behind could later put a paired engine back to showing a code.
    EXPECT_EQ(r.rig.main.activeTimers(), 0u);
}

TEST(RemoteEnginePairingResponder, AutomaticRequestStillWaitsAndExpiresUnanswered) {
    Responder r;
    const std::string code = r.openWindow();
    // Taken before the hello arrives, to show later that the request neither extended nor
    // restarted the code's lifetime.
    const auto expiry = r.rig.clock.now() + 600s;
    const auto hello = r.helloNow("session-1", true);
    const auto answer = r.hello(hello);
    const auto challenge = RemoteJson::decode<RemotePairChallenge>(answer.body).value();
    EXPECT_EQ(challenge.autoMode, true);
    // An automatic request has no code typed in, so both sides derive their secrets from an empty
    // one, even though the window is showing a code.
    const auto secrets = r.other.secrets(hello, challenge, challenge.ephR, "");
    EXPECT_EQ(challenge.confirmR, RemoteCrypto::base64URLEncode(secrets.confirmR));
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderPendingApproval{
                             "书房的电脑", secrets.fingerprint, true}));
    // The user has 60 seconds to answer: at 59 the request still waits, and at 60 it is dropped.
    r.rig.main.advance(59s);
    EXPECT_TRUE(r.state().is<PairingState::ResponderPendingApproval>());
    r.rig.main.advance(1s);
    // Back to the code, which still has its lifetime; the poll hears the session has expired,
    // not that anyone refused.
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderCode{code, expiry}));
    const auto polled = r.status("session-1");
    EXPECT_EQ(polled.status, 410);
    EXPECT_EQ(codeOf(polled), "E_PAIRING_EXPIRED");
    r.rig.engine->approvePendingPairing(); // nothing waits any more
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderCode{code, expiry}));
    // The code still takes a new request.
    r.accept(r.helloNow("session-2"), code);
    EXPECT_TRUE(r.state().is<PairingState::ResponderPendingApproval>());
}

TEST(RemoteEnginePairingResponder, RefusalKeepsShowingTheCodeUntilItRunsOut) {
    Responder r;
    r.draws.push(424242);
    // The second draw is for the renewal at the end; the refusal and the reopening in between must
    // not use it up.
    r.draws.push(515151);
    const std::string code = r.openWindow();
    const auto expiry = r.rig.clock.now() + 600s;
    r.rig.main.advance(100s);
    r.accept(r.helloNow(), code);
    r.rig.logs.clear();
    r.rig.engine->rejectPendingPairing();
    EXPECT_EQ(r.rig.logs.named("nv.pair.approve.reject")[0].fields,
              (LogFields{{"code", "pair_user_rejected"}, {"peer", "书房的电脑"}}));
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderCode{code, expiry}));
    // A refused session is kept so that the next poll can hear of the refusal, unlike one that ran
    // out, whose poll gets 410.
    EXPECT_EQ(RemoteJson::decode<RemotePairStatus>(r.status("session-1").body),
              (RemotePairStatus{"session-1", false, true}));
    // The window keeps its session: the same code, the state left alone.
    EXPECT_EQ(r.rig.engine->openCodeWindow(), code);
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderCode{code, expiry}));
    // A refusal with nothing waiting does nothing.
    r.rig.logs.clear();
    r.rig.engine->rejectPendingPairing();
    r.rig.engine->approvePendingPairing();
    EXPECT_TRUE(r.rig.logs.all().empty());
    // At the end of its lifetime the code is renewed.
    r.rig.main.advance(499s);
    // 100 s before the request and 499 s since make 599, so the refusal did not restart the
    // lifetime. One second later the new code runs for 600 s from the old expiry.
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderCode{code, expiry}));
    r.rig.main.advance(1s);
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderCode{"515151", expiry + 600s}));
}

TEST(RemoteEnginePairingResponder, ARepeatedHelloKeepsTheSecretsTheFinishIsCheckedAgainst) {
    Responder r;
    const std::string code = r.openWindow();
    const auto hello = r.helloNow();
    const Bytes confirm = r.accept(hello, code);
    const auto waiting = r.state();
    // The same session again, with another key: refused before the window is touched.
    OtherComputer again;
    // This hello carries the same session name but keys of its own, so taking it would replace the
    // secrets that the first challenge was built on.
    const auto repeat = r.hello(again.hello("session-1", r.rig.nowMs()));
    EXPECT_EQ(repeat.status, 409);
    EXPECT_EQ(codeOf(repeat), "E_PAIRING_BUSY");
    EXPECT_EQ(loggedCode(r.rig.logs, "nv.pair.hello.reject"), "pair_pending_exists");
    EXPECT_EQ(r.state(), waiting);
    r.rig.engine->approvePendingPairing();
    // And once approved: the window stays approved.
    EXPECT_EQ(r.hello(again.hello("session-1", r.rig.nowMs())).status, 409);
    EXPECT_EQ(RemoteJson::decode<RemotePairStatus>(r.status("session-1").body)->approved, true);
    // The confirm value belongs to the first hello. Had either repeat replaced the window's
    // secrets, this would be answered with 401.
    EXPECT_EQ(r.finish(r.other.finish(hello, confirm)).status, 200);
    EXPECT_TRUE(r.state().is<PairingState::Paired>());
}

TEST(RemoteEnginePairingResponder, AnotherSessionIsBusyWhileOneWaitsAndReplacesAStaleOne) {
    Responder r;
    const std::string code = r.openWindow();
    r.accept(r.helloNow("session-1"), code);
    const auto busy = r.hello(r.helloNow("session-2"));
    EXPECT_EQ(busy.status, 409);
    EXPECT_EQ(codeOf(busy), "E_PAIRING_BUSY");
    // The session in the log is the one that holds the window, not the one turned away.
    EXPECT_EQ(r.rig.logs.named("nv.pair.hello.reject").back().fields,
              (LogFields{{"code", "pair_session_busy"}, {"session", "session-1"}}));
    r.rig.engine->rejectPendingPairing();
    // Refused: a new request replaces it.
    const Bytes confirm = r.accept(r.helloNow("session-2"), code);
    // The refused session could be polled until now; once replaced it is unknown.
    EXPECT_EQ(r.status("session-1").status, 410);
    r.rig.engine->approvePendingPairing();
    EXPECT_EQ(r.finish(r.other.finish(r.helloNow("session-2"), confirm)).status, 200);
}

TEST(RemoteEnginePairingResponder, ABadEphemeralKeyKeepsTheSessionUntilReplaced) {
    Responder r;
    const std::string code = r.openWindow();
    auto hello = r.helloNow("session-1");
    // The text is valid base64url, so what fails is the key itself and not its decoding.
    hello.ephI = RemoteCrypto::base64URLEncode(Bytes(65, 0x04));
    const auto answer = r.hello(hello);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(codeOf(answer), "E_BAD_REQUEST");
    // The hello had passed the checks that log a rejection; the key fails only afterwards, when
    // the session has already been taken in.
    EXPECT_TRUE(r.rig.logs.named("nv.pair.hello.reject").empty());
    EXPECT_TRUE(r.rig.engine->isPairingBusy()); // the window took the session
    EXPECT_TRUE(r.state().is<PairingState::ResponderCode>());
    // Another session replaces it as stale.
    r.accept(r.helloNow("session-2"), code);
    EXPECT_TRUE(r.state().is<PairingState::ResponderPendingApproval>());
}

TEST(RemoteEnginePairingResponder, ThreeWrongConfirmationsLockTheWindow) {
    Responder r;
    const std::string code = r.openWindow();
    const auto hello = r.helloNow();
    r.accept(hello, code);
    r.rig.engine->approvePendingPairing();
    const Bytes wrong(32, 0x55);
    // Each wrong confirmation gets the same answer, and only the local log counts them. The third
    // one drops the session, which is why a fourth finds nothing to check against.
    for (int failures = 1; failures <= 3; ++failures) {
        const auto answer = r.finish(r.other.finish(hello, wrong));
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(codeOf(answer), "E_PAIRING_CODE_INVALID");
        EXPECT_EQ(
            r.rig.logs.named("nv.pair.finish.reject").back().fields,
            (LogFields{{"code", "pair_confirm_failed"}, {"failures", std::to_string(failures)}}));
    }
    EXPECT_EQ(r.finish(r.other.finish(hello, wrong)).status, 410); // the session is gone
    r.rig.main.advance(30s); // the finish wait ends: the window is no longer approved
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderCode{code, r.rig.clock.now() + 570s}));
    // With the 30 s above this is 299 s after the third failure, one second short of the
    // five-minute lockout. The new session would be accepted otherwise, so the 429 comes from the
    // lockout alone.
    r.rig.main.advance(269s);
    const auto locked = r.hello(r.helloNow("session-2"));
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(codeOf(locked), "E_PAIRING_LOCKED");
    EXPECT_EQ(errorOf(locked)->error.message, "配对失败太多次，请等 5 分钟再试。");
    // Only a new window ends the lockout early.
    EXPECT_NE(r.openWindow(), code);
    EXPECT_EQ(r.hello(r.helloNow("session-3")).status, 200);
}

TEST(RemoteEnginePairingResponder, TheFinishWaitEndsBackAtTheCode) {
    Responder r;
    const std::string code = r.openWindow();
    const auto expiry = r.rig.clock.now() + 600s;
    r.accept(r.helloNow(), code);
    r.rig.engine->approvePendingPairing();
    // The finish has 30 seconds from the approval. The code was not used up by the attempt and
    // keeps its original expiry.
    r.rig.main.advance(30s);
    EXPECT_EQ(r.state(), PairingState(PairingState::ResponderCode{code, expiry}));
    EXPECT_EQ(r.status("session-1").status, 410);
    EXPECT_EQ(r.rig.logs.named("nv.pair.status.miss")[0].fields,
              (LogFields{{"session", "session-1"}}));
    EXPECT_FALSE(r.rig.engine->isPairingBusy());

    // The handshake outlives its code (no pairing timer ends it); the time-out then opens a
    // new code.
    Responder late;
    late.draws.push(1);
    late.draws.push(2);
    const std::string first = late.openWindow();
    // The code has 20 s left when the request comes in. After 29 s more, 609 s have passed and the
    // handshake still stands; at 610 s the finish wait ends, the old code is long expired, and
    // 000002 starts with a full 600 s.
    late.rig.main.advance(580s);
    late.accept(late.helloNow(), first);
    late.rig.engine->approvePendingPairing();
    late.rig.main.advance(29s);
    EXPECT_TRUE(late.state().is<PairingState::ResponderAwaitingFinish>());
    late.rig.main.advance(1s);
    EXPECT_EQ(late.state(),
              PairingState(PairingState::ResponderCode{"000002", late.rig.clock.now() + 600s}));
}

TEST(RemoteEnginePairingResponder, StatusOfAnUnknownOrUnreadableQuery) {
    Responder r;
    r.openWindow();
    // A session never seen gets the same answer as one that has run out.
    EXPECT_EQ(r.status("nobody").status, 410);
    auto request = jsonPost("/v1/pair/status", RemotePairStatusQuery{"x"}, "");
    request.body = {'{'};
    const auto answer = r.post(request);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(codeOf(answer), "E_BAD_REQUEST");
}

TEST(RemoteEnginePairingResponder, StopDropsTheWaitingRequest) {
    Responder r;
    // The compiler may evaluate the two arguments in either order. That does no harm: the hello
    // does not depend on the window, and both are done before accept sends anything.
    r.accept(r.helloNow(), r.openWindow());
    ASSERT_TRUE(r.rig.engine->isPairingBusy());
    r.rig.engine->stop();
    // Restarting must not bring the old request back. The approval further down can therefore only
    // apply to the second session.
    r.rig.engine->start(0);
    EXPECT_FALSE(r.rig.engine->isPairingBusy());
    r.openWindow();
    EXPECT_EQ(r.hello(r.helloNow("session-2")).status, 200);
    r.rig.engine->approvePendingPairing();
    EXPECT_TRUE(r.state().is<PairingState::ResponderAwaitingFinish>());
}

TEST(RemoteEnginePairingResponder, AFailedSaveKeepsNothingAndPairingWorksAgain) {
    Responder r;
    std::string code = r.openWindow();
    auto hello = r.helloNow();
    Bytes confirm = r.accept(hello, code);
    r.rig.engine->approvePendingPairing();
    // Set after the approval, because it is the finish that saves the key.
    r.rig.credentials.setFailure(platform::CredentialError::unavailable);
    const auto answer = r.finish(r.other.finish(hello, confirm));
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(codeOf(answer), "E_INTERNAL");
    // The record and its key are stored in different places; a failed save must leave nothing in
    // either, or a pairing without a key would remain.
    EXPECT_TRUE(r.rig.engine->store().all().empty());
    EXPECT_TRUE(r.rig.credentials.entries().empty());
    EXPECT_FALSE(r.rig.engine->pairedPeer());
    EXPECT_TRUE(r.state().is<PairingState::Failed>());

    r.rig.credentials.setFailure(std::nullopt);
    // Opening the window also leads out of Failed, so the user can try again without restarting
    // the engine.
    code = r.openWindow();
    hello = r.helloNow("session-2");
    confirm = r.accept(hello, code);
    r.rig.engine->approvePendingPairing();
    EXPECT_EQ(r.finish(r.other.finish(hello, confirm)).status, 200);
    EXPECT_EQ(r.rig.engine->store().all().size(), 1u);
}

// All rows share one approved session, so each refusal must leave it intact for the next. Nor may
// they count as wrong confirmations: after three of those the session would be gone, and the
// fourth row would get 410 instead of 403.
TEST(RemoteEnginePairingResponder, FinishChecks) {
    Responder r;
    const std::string code = r.openWindow();
    const auto hello = r.helloNow();
    const Bytes confirm = r.accept(hello, code);
    r.rig.engine->approvePendingPairing();
    const struct {
        std::string_view name;
        std::function<void(RemotePairFinish&)> tweak;
        int status;
        std::string_view code;
        std::string_view logCode;
    } cases[] = {
        {"version 2", [](RemotePairFinish& f) { f.v = 2; }, 426, "E_VERSION_UNSUPPORTED", ""},
        {"other session", [](RemotePairFinish& f) { f.session = "session-9"; }, 410,
         "E_PAIRING_EXPIRED", "pair_session_expired"},
        {"other target", [](RemotePairFinish& f) { f.to.id = "d4d4"; }, 403, "E_PEER_MISMATCH",
         "pair_peer_mismatch"},
        {"other sender", [](RemotePairFinish& f) { f.from.id = "d4d4"; }, 403, "E_PEER_MISMATCH",
         "pair_peer_mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise a row that expects no logged reason could find the one from an earlier row.
        r.rig.logs.clear();
        auto finish = r.other.finish(hello, confirm);
        c.tweak(finish);
        const auto answer = r.finish(finish);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(codeOf(answer), c.code);
        // An empty logCode means that no reason is logged at all, as for the version error.
        EXPECT_EQ(loggedCode(r.rig.logs, "nv.pair.finish.reject"),
                  c.logCode.empty() ? std::nullopt : std::optional(std::string(c.logCode)));
    }
    // The unspoilt finish still pairs, which proves that the approval and the secrets survived the
    // refusals.
    EXPECT_EQ(r.finish(r.other.finish(hello, confirm)).status, 200);
}
