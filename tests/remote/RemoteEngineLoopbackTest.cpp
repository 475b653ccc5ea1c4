// Two engines in one process, paired with matching records, talking over 127.0.0.1 through
// their real HTTP servers, clients and execution queues.

#include "remote/RemoteEngineTestSupport.h"
#include "support/RemoteStateQuery.h"

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::testing;
using namespace std::chrono_literals;
using Result = RemoteEngine::SendOpenResult;

namespace {

// Forwards to the real client and keeps every body it sent.
class CapturingClient final : public RemoteHTTPClient {
public:
    // The recorder sits in front of the real network path, so what it keeps are the exact bytes
    // handed to the HTTP client, whether or not the request then succeeds.
    void send(const RemoteEndpoint& endpoint, std::string method, std::string path,
              RemoteHTTPHeaders headers, Bytes body, double timeoutSeconds,
              Completion completion) const override {
        {
            // The lock covers only the copy and is released before the real send, so a completion
            // may call last() or count() without deadlocking on this mutex.
            std::lock_guard lock(mutex_);
            // This copy has to come before the std::move of body below, which leaves the parameter
            // without its contents.
            bodies_.push_back(body);
        }
        RemoteHTTPClient::send(endpoint, std::move(method), std::move(path), std::move(headers),
                               std::move(body), timeoutSeconds, std::move(completion));
    }
    // Returns a copy, so the caller's bytes stay valid when a later send grows the vector. At
    // least one body must have been sent, since back() has no meaning on an empty vector.
    Bytes last() const {
        std::lock_guard lock(mutex_);
        return bodies_.back();
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return bodies_.size();
    }

private:
    // Both members are mutable because the overridden send() is const yet has to record.
    mutable std::mutex mutex_;
    mutable std::vector<Bytes> bodies_;
};

// A door executeOpen waits at until the test opens it.
class Gate {
public:
    // Announces the arrival before blocking, so the test can tell that the code under test is
    // really inside the call. Once the gate is open, later callers pass straight through; nothing
    // closes it again.
    void wait() {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    // Gives up after 10 seconds and returns false, so a call that never reaches the gate fails the
    // test instead of hanging it.
    bool waitForArrival() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return arrived_; });
    }
    // Opening twice is harmless, which lets a test open the gate itself and TearDown open it
    // again.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    // One condition variable serves both directions: arrivals wake the test and opening wakes the
    // blocked callers. That is why notify_all is used and each wait checks its own flag.
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

class RemoteEngineLoopbackTest : public ::testing::Test {
protected:
    // Members are initialized in declaration order, so client exists before a takes its shared
    // reference to it. Only a sends through the capturing client; what b sends is not recorded.
    RemoteEngineLoopbackTest()
        : client(std::make_shared<CapturingClient>())
        , a(EngineOptions{.realTime = true, .client = client})
        , b(EngineOptions{.realTime = true, .id = std::string(kPeerId), .name = "书房的电脑"}) {}

    // Both stores get the same key under opposite roles, and each record names the other side. The
    // endpoints can be set only after both servers listen, because each engine needs the port the
    // other one was given.
    void SetUp() override {
        const Bytes key = pairKey();
        ASSERT_TRUE(a.engine->store().upsert(
            pairRecord(std::string(kPeerId), "书房的电脑", RemoteRole::initiator, key)));
        ASSERT_TRUE(b.engine->store().upsert(
            pairRecord(std::string(kLocalId), "客厅的电脑", RemoteRole::responder, key)));
        for (auto* rig : {&a, &b}) {
            // The rig pointer is captured by value because the loop variable changes between the
            // two engines. The request is recorded before the gate, so executedBy() already counts
            // an open that is still blocked there.
            rig->engine->executeOpen = [this, rig](const RemoteOpenRequest& request) {
                {
                    std::lock_guard lock(mutex);
                    executed[rig].push_back(request);
                }
                // Only b ever waits; opens that a executes run through even when a gate is set.
                if (rig == &b && gate) {
                    gate->wait();
                }
                return RemoteOpenOutcome::success(request.action, "行情软件", request.code);
            };
            // Port 0 lets the system pick a free port, so the chosen one is known only once
            // listenPort() has a value.
            rig->engine->start(0);
            ASSERT_TRUE(eventually([&] { return rig->engine->listenPort().has_value(); }));
        }
        ASSERT_TRUE(a.engine->setManualEndpoint("127.0.0.1:" + std::to_string(port(b))));
        ASSERT_TRUE(b.engine->setManualEndpoint("127.0.0.1:" + std::to_string(port(a))));
    }

    // Runs before the fixture's members are destroyed. If an assertion ended the test early, this
    // frees an executeOpen still blocked at the gate, so that the engines can finish their work.
    void TearDown() override {
        if (gate) {
            gate->open();
        }
    }

    // Needs a live engine that is already listening, since both the engine pointer and the
    // optional are dereferenced. A test that releases the engine has to take the port first.
    static std::uint16_t port(const EngineRig& rig) { return *rig.engine->listenPort(); }
    static RemoteEndpoint endpointOf(const EngineRig& rig) { return {"127.0.0.1", port(rig)}; }

    static Result sendAndWait(RemoteEngine& engine, RemoteEngine::SendOpen arguments) {
        // The promise is shared with the completion because this function may return on timeout
        // first; a completion that comes later then still has a promise to set.
        auto promise = std::make_shared<std::promise<Result>>();
        auto future = promise->get_future();
        engine.sendOpen(std::move(arguments),
                        [promise](Result result) { promise->set_value(std::move(result)); });
        if (future.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "no completion";
            return RemoteReason::make("no completion");
        }
        return future.get();
    }

    // Same waiting scheme as sendAndWait(): a timeout records a failure and yields a default
    // probe, so the caller's comparison still runs.
    static RemotePeerProbe probe(RemoteEngine& engine) {
        auto promise = std::make_shared<std::promise<RemotePeerProbe>>();
        auto future = promise->get_future();
        engine.probePeer(true, [promise](RemotePeerProbe result) { promise->set_value(result); });
        if (future.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "no probe result";
            return {};
        }
        return future.get();
    }

    // Posts raw envelope bytes to the peer's /v1/open.
    RemoteHTTPClient::Response post(const EngineRig& peer, Bytes body) const {
        // Unlike the helpers above, the promise lives on the stack and is captured by reference.
        // That holds because get() blocks until the completion has delivered; the 5-second request
        // timeout is what bounds the wait.
        std::promise<RemoteHTTPClient::Result> promise;
        auto future = promise.get_future();
        direct.send(endpointOf(peer), "POST", "/v1/open",
                    {{"Content-Type", std::string(RemoteEnvelope::contentType)}}, std::move(body),
                    5.0, [&](RemoteHTTPClient::Result r) { promise.set_value(std::move(r)); });
        const auto result = future.get();
        const auto* response = std::get_if<RemoteHTTPClient::Response>(&result);
        // A result that is not a response becomes a default Response, so callers can check the
        // status without handling a second type.
        return response ? *response : RemoteHTTPClient::Response{};
    }

    // An open request from a to b, sealed by a at its next send position.
    Bytes sealedOpen(std::string id, std::string code = "600519") {
        // Sealing takes a sequence number even if the envelope is never posted: two calls in a row
        // give numbers n and n + 1. The peer's record must still be in a's store, because it is
        // dereferenced here.
        RemoteOpenRequest request;
        request.id = std::move(id);
        request.ts = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
        request.from = a.engine->identity().device();
        request.to = RemoteDeviceRef{std::string(kPeerId)};
        request.origin = RemoteDeviceRef{std::string(kLocalId)};
        request.code = std::move(code);
        request.market = "cn";
        request.action = "open";
        const auto text = RemoteJson::encode(request).value();
        return a.engine
            ->sealEnvelope(bytesOf(text), *a.engine->store().recordForPeer(kPeerId), "req")
            .value();
    }

    // Takes the lock because executeOpen writes the map from the engines' own threads. Indexing
    // creates an empty entry for an engine that has run nothing, giving 0.
    std::size_t executedBy(const EngineRig& rig) {
        std::lock_guard lock(mutex);
        return executed[&rig].size();
    }

    // Before the engines, whose execution queues use them until they are gone.
    std::mutex mutex;
    std::map<const EngineRig*, std::vector<RemoteOpenRequest>> executed;
    // Null unless a test sets it, in which case opens run without waiting. Set it before sending
    // the first open, because executeOpen reads the pointer without taking the mutex.
    std::unique_ptr<Gate> gate;
    std::shared_ptr<CapturingClient> client;
    // The test's own requests, outside either engine.
    RemoteHTTPClient direct;
    EngineRig a;
    EngineRig b;
};

// value() throws on a body that is not an envelope, which fails the test at that point.
RemoteEnvelope decodeEnvelope(const Bytes& body) {
    return RemoteJson::decode<RemoteEnvelope>(body).value();
}

Bytes encodeEnvelope(const RemoteEnvelope& envelope) {
    const auto text = RemoteJson::encode(envelope).value();
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST_F(RemoteEngineLoopbackTest, OpenHintAndStateBothWays) {
    const auto opened =
        sendAndWait(*a.engine, {.code = "600519", .market = "cn", .name = "贵州茅台"});
    const auto* response = std::get_if<RemoteOpenResponse>(&opened);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->ok);
    EXPECT_EQ(response->effectiveAction, "open");
    EXPECT_EQ(response->from.id, kPeerId);
    EXPECT_EQ(response->opened, (RemoteOpened{"行情软件", "600519"}));

    // The action is echoed by executeOpen, so "hint" in the answer shows that it travelled to b
    // and back. A hint goes through executeOpen just like an open, hence the count of 2 for b
    // below.
    const auto hinted = sendAndWait(
        *a.engine,
        {.code = "700", .market = "hk", .name = "腾讯控股", .action = RemoteAction::hint});
    ASSERT_TRUE(std::holds_alternative<RemoteOpenResponse>(hinted));
    EXPECT_EQ(std::get<RemoteOpenResponse>(hinted).effectiveAction, "hint");

    const auto back = sendAndWait(*b.engine, {.code = "AAPL", .market = "us", .name = "苹果"});
    ASSERT_TRUE(std::holds_alternative<RemoteOpenResponse>(back));
    EXPECT_EQ(std::get<RemoteOpenResponse>(back).from.id, kLocalId);
    ASSERT_EQ(executedBy(b), 2u);
    // Index 1 is the hint, the second request b ran. It was sent as "700" for market hk and
    // arrives padded to five digits as "00700".
    EXPECT_EQ(executed[&b][1].code, "00700");
    ASSERT_EQ(executedBy(a), 1u);

    // Set on b alone, so the two probes below cover both a peer that reports its state and one
    // that cannot.
    b.engine->stateProvider = [] {
        return std::optional(RemoteQuoteState{"app", true, true, "行情软件"});
    };
    EXPECT_EQ(probe(*a.engine), (RemotePeerProbe{true, PeerQuoteState::readyApp, std::nullopt}));
    // No provider on that side: reachable, its state unknown.
    EXPECT_EQ(probe(*b.engine), RemotePeerProbe::reachableQuoteUnknown());
    // The one entry comes from b's own probe of a: a reachable peer counts as ok even when its
    // quote state is unknown.
    EXPECT_EQ(b.logs.named("nv.remote.probe.ok").size(), 1u);
}

TEST_F(RemoteEngineLoopbackTest, CapturedEnvelopeSentAgainIsAReplayAndRunsOnce) {
    ASSERT_TRUE(std::holds_alternative<RemoteOpenResponse>(
        sendAndWait(*a.engine, {.code = "600519", .market = "cn"})));
    // The last body a sent is the open just answered. Posting those bytes unchanged through the
    // separate client leaves the envelope valid in every respect but its already used number.
    const auto replayed = post(b, client->last());
    EXPECT_EQ(replayed.status, 401);
    EXPECT_EQ(RemoteJson::decode<RemoteErrorBody>(replayed.body)->error.code,
              RemoteErrorCode::replay);
    EXPECT_EQ(executedBy(b), 1u);
}

TEST_F(RemoteEngineLoopbackTest, TamperedEnvelopesAreRefusedAndRunNothing) {
    // One envelope is sealed up front and each case alters a copy, so a refusal can be traced to
    // the single field changed.
    const auto original = decodeEnvelope(sealedOpen("req-1"));
    // The fields seq, epoch and kid travel outside ct. Changing seq or epoch must still make
    // decryption fail, while an unknown kid is refused with 403 because no pairing matches it.
    struct Case {
        std::string_view name;
        std::function<void(RemoteEnvelope&)> change;
        int status;
        std::string_view code;
    } cases[] = {
        {"ct byte",
         [](RemoteEnvelope& e) {
             auto bytes = RemoteCrypto::base64URLDecode(e.ct).value();
             // Flips one bit of the decoded bytes and encodes them again, so the text stays valid
             // base64url of the same length and the refusal comes from decryption, not from
             // parsing.
             bytes.back() ^= 0x80;
             e.ct = RemoteCrypto::base64URLEncode(bytes);
         },
         401, RemoteErrorCode::decryptFailed},
        {"seq", [](RemoteEnvelope& e) { e.seq += 1; }, 401, RemoteErrorCode::decryptFailed},
        {"epoch", [](RemoteEnvelope& e) { e.epoch += 1; }, 401, RemoteErrorCode::decryptFailed},
        {"kid", [](RemoteEnvelope& e) { e.kid = std::string(16, '0'); }, 403,
         RemoteErrorCode::unknownPeer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto envelope = original;
        c.change(envelope);
        const auto answer = post(b, encodeEnvelope(envelope));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(RemoteJson::decode<RemoteErrorBody>(answer.body)->error.code, c.code);
    }
    EXPECT_EQ(executedBy(b), 0u);
    // The untouched envelope still goes through: nothing above used up its number.
    EXPECT_EQ(post(b, encodeEnvelope(original)).status, 200);
    // The count goes from 0 to 1, so only the untouched envelope reached executeOpen.
    EXPECT_EQ(executedBy(b), 1u);
}

TEST_F(RemoteEngineLoopbackTest, RequestsArrivingInReverseOrderAreBothTaken) {
    const Bytes first = sealedOpen("req-1", "600519");
    const Bytes second = sealedOpen("req-2", "000001");
    // Checks the premise of the test: with numbers n and n + 1, posting second before first really
    // is a reversal.
    ASSERT_EQ(decodeEnvelope(second).seq, decodeEnvelope(first).seq + 1);
    EXPECT_EQ(post(b, second).status, 200);
    EXPECT_EQ(post(b, first).status, 200);
    // Number n was accepted late, after n + 1, but only once. The receiver therefore has to
    // remember individual numbers and not just the highest one seen.
    EXPECT_EQ(post(b, first).status, 401);
    EXPECT_EQ(executedBy(b), 2u);
}

TEST_F(RemoteEngineLoopbackTest, EngineReleasedWhileItsOpenRunsIsTornDownAfterwards) {
    gate = std::make_unique<Gate>();
    auto promise = std::make_shared<std::promise<Result>>();
    auto answered = promise->get_future();
    a.engine->sendOpen({.code = "600519", .market = "cn"},
                       [promise](Result result) { promise->set_value(std::move(result)); });
    // Ensures the open is running before the reference is dropped; otherwise the engine could go
    // before the request got to its queue.
    ASSERT_TRUE(gate->waitForArrival());

    // Observes the engine's lifetime without extending it.
    const std::weak_ptr<RemoteEngine> weak = b.engine;
    // The running open keeps the engine alive, so the weak pointer must not have expired yet.
    b.engine.reset(); // while executeOpen blocks on its queue
    EXPECT_FALSE(weak.expired());
    gate->open();
    // The teardown is posted a moment after the last reference goes.
    ASSERT_TRUE(eventually([&] { return weak.expired() && b.main.pendingTasks() > 0; }));
    ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(std::holds_alternative<RemoteOpenResponse>(answered.get())); // answered in full
    EXPECT_EQ(executedBy(b), 1u);
    EXPECT_EQ(b.main.runPending(), 1); // the teardown
}

TEST_F(RemoteEngineLoopbackTest, EngineReleasedWhileItsRequestIsInFlightHearsNothing) {
    gate = std::make_unique<Gate>();
    // Stays false throughout: the completion belongs to an engine that is gone by the time the
    // answer arrives.
    std::atomic<bool> completed{false};
    a.engine->sendOpen({.code = "600519", .market = "cn"},
                       [&completed](Result) { completed = true; });
    ASSERT_TRUE(gate->waitForArrival());
    a.engine.reset();
    gate->open();
    ASSERT_TRUE(eventually([&] { return !b.engine->store().all().empty() && executedBy(b) == 1; }));
    // b answers; a's client thread finds no engine.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(completed);
}

TEST_F(RemoteEngineLoopbackTest, EngineReleasedWhileAHandlerRunsOnTheServerThread) {
    gate = std::make_unique<Gate>();
    // Blocks the state handler itself instead of an open. The empty optional means no state to
    // report, and the request is still answered with 200.
    b.engine->stateProvider = [this] {
        gate->wait();
        return std::optional<RemoteQuoteState>();
    };
    std::promise<test::StateAnswer> promise;
    auto future = promise.get_future();
    test::queryPeerState(direct, *a.engine, *a.engine->store().recordForPeer(kPeerId),
                         endpointOf(b), "state-1",
                         std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count(),
                         [&](test::StateAnswer answer) { promise.set_value(std::move(answer)); });
    ASSERT_TRUE(gate->waitForArrival());
    const std::weak_ptr<RemoteEngine> weak = b.engine;
    // Taken while the engine still exists, and used again at the end to ask the same port once the
    // server is closed.
    const auto port = endpointOf(b);
    b.engine.reset(); // the handler holds the last reference
    gate->open();
    // The teardown is posted a moment after the last reference goes.
    ASSERT_TRUE(eventually([&] { return weak.expired() && b.main.pendingTasks() > 0; }));
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get().status, 200);
    // The teardown waits for the main queue, and there it closes the server.
    EXPECT_EQ(b.main.runPending(), 1);
    std::promise<test::StateAnswer> after;
    test::queryPeerState(direct, *a.engine, *a.engine->store().recordForPeer(kPeerId), port,
                         "state-2", 0,
                         [&](test::StateAnswer answer) { after.set_value(std::move(answer)); });
    // The same port that answered 200 before the teardown now gives status 0.
    EXPECT_EQ(after.get_future().get().status, 0);
}

// The owner quits with two sends in flight: the answer of the first is being handled, the
// second still waits at the peer. Shutdown waits for the first and drops the second, so that
// what the owner frees next is never reached; a send asked for afterwards does not go out.
TEST_F(RemoteEngineLoopbackTest, ShutdownWaitsForTheAnswerBeingHandledAndDropsTheRest) {
    // The gates first and second hold b's executeOpen, chosen by stock code, and handling holds
    // a's completion for the first send.
    Gate first, second, handling;
    // Whatever happens, no thread is left waiting at a gate that goes with the test.
    struct OpenAtEnd {
        std::vector<Gate*> gates;
        // Declared after the gates, so it is destroyed before them and opens them while they still
        // exist. This also covers an early return from a failed assertion.
        ~OpenAtEnd() {
            for (Gate* gate : gates) {
                gate->open();
            }
        }
    } openAtEnd{{&first, &second, &handling}};
    std::atomic<int> executed{0};
    // Replaces the callback installed by SetUp, so the fixture's map stays empty here and the
    // local counter is used instead.
    b.engine->executeOpen = [&](const RemoteOpenRequest& request) {
        ++executed;
        (request.code == "600519" ? first : second).wait();
        return RemoteOpenOutcome::success(request.action, "行情软件", request.code);
    };
    std::atomic<bool> firstDone{false};
    std::atomic<bool> laterRan{false};
    // What the second completion reaches, freed once the engine has shut down.
    auto owner = std::make_unique<std::string>("owner");
    a.engine->sendOpen({.code = "600519", .market = "cn"}, [&](Result) {
        handling.wait();
        // Leaves a gap between the gate opening and the flag being set. A shutdown that returned
        // without waiting for the completion would find firstDone still false.
        std::this_thread::sleep_for(50ms);
        firstDone = true;
    });
    ASSERT_TRUE(first.waitForArrival());
    // The raw pointer is held on purpose: it does not keep the string alive, so the completion
    // must never run after owner is reset.
    a.engine->sendOpen({.code = "600000", .market = "cn"}, [&laterRan, held = owner.get()](Result) {
        laterRan = true;
        held->append(" reached"); // freed by then: ASan would say so
    });
    // b answers the first; a's client thread is inside its completion. The second waits at b.
    first.open();
    ASSERT_TRUE(handling.waitForArrival());
    // Checked only after first was opened, so the test works even if b runs its opens one at a
    // time.
    ASSERT_TRUE(second.waitForArrival());
    // A second thread has to open the gate because shutdown() blocks this one. The 100 ms give
    // shutdown time to start waiting; with the 50 ms in the completion, it should return after
    // about 150 ms.
    std::thread opener([&] {
        std::this_thread::sleep_for(100ms);
        handling.open();
    });
    a.engine->shutdown();
    EXPECT_TRUE(firstDone) << "shutdown returned while an answer was being handled";
    const std::size_t sent = client->count();
    a.engine->sendOpen({.code = "000001", .market = "cn"}, [&](Result) { laterRan = true; });
    EXPECT_EQ(client->count(), sent) << "nothing goes out after shutdown";

    // Expiry is checked at once, without eventually(): after shutdown the test's reference must be
    // the last one.
    const std::weak_ptr<RemoteEngine> weak = a.engine;
    a.engine.reset();
    EXPECT_TRUE(weak.expired()) << "no thread of the engine holds it";
    owner.reset();
    // b answers the second open now; a's client thread finds its completion dropped.
    second.open();
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(laterRan);
    // The third send was refused after shutdown, so b ran only the opens for 600519 and 600000.
    EXPECT_EQ(executed, 2);
    EXPECT_EQ(a.main.pendingTasks(), 0u) << "nothing left for the main queue";
    // Only EXPECT checks stand between starting this thread and joining it. An ASSERT there could
    // return early and destroy a joinable std::thread, which terminates the process.
    opener.join();
}

TEST(RemoteEngineLoopbackUnpair, NoticeToAStoppedPeerArrivesOnceItIsBack) {
    // The unpairing side runs on manual time, so that its 30 s retry needs no waiting.
    EngineRig a;
    EngineRig b(EngineOptions{.realTime = true, .id = std::string(kPeerId), .name = "书房的电脑"});
    const Bytes key = pairKey();
    ASSERT_TRUE(a.engine->store().upsert(
        pairRecord(std::string(kPeerId), "书房的电脑", RemoteRole::initiator, key)));
    ASSERT_TRUE(b.engine->store().upsert(
        pairRecord(std::string(kLocalId), "客厅的电脑", RemoteRole::responder, key)));
    b.engine->start(0);
    ASSERT_TRUE(eventually([&] { return b.engine->listenPort().has_value(); }));
    // Remembered so that b can come back on the same port, the one a's manual endpoint points to.
    const std::uint16_t port = *b.engine->listenPort();
    ASSERT_TRUE(a.engine->setManualEndpoint("127.0.0.1:" + std::to_string(port)));
    std::vector<std::optional<RemotePairRecord>> told;
    b.engine->onPairedPeerChange = [&](const auto& record) { told.push_back(record); };

    b.engine->stop();
    // Starts at -1 to mark that no answer has come yet; the completion overwrites it with the
    // result's number.
    std::atomic<int> result{-1};
    a.engine->unpair([&](RemoteEngine::RemoteUnpairResult r) { result = static_cast<int>(r); });
    ASSERT_TRUE(eventually([&] { return result != -1; }));
    EXPECT_EQ(result, static_cast<int>(RemoteEngine::RemoteUnpairResult::unreachable));
    // Unpairing takes effect locally even though the peer is unreachable. The record is gone at
    // once, and the tombstone carries the undelivered notice, with the failed first try counted as
    // 1.
    EXPECT_TRUE(a.engine->store().all().empty());
    ASSERT_TRUE(a.engine->revokeStore().tombstone(kPeerId));
    EXPECT_EQ(a.engine->revokeStore().tombstone(kPeerId)->attempts, 1);
    EXPECT_TRUE(b.engine->store().recordForPeer(kLocalId)); // not told yet

    b.engine->start(port);
    ASSERT_TRUE(eventually([&] { return b.engine->listenPort() == port; }));
    // Manual time moves only here, so the retry falls due after b is listening again.
    a.main.advance(30s);
    // The tombstone goes before the delivery is logged.
    ASSERT_TRUE(eventually([&] {
        // The emptiness check comes before back() in the condition, as the log entry may not exist
        // yet on the first polls. The message is compared too, to wait for the entry that reports
        // delivery.
        const auto ok = a.logs.named("nv.pair.revoke.ok");
        return a.engine->revokeStore().all().empty() && !ok.empty() &&
               ok.back().message == "解除配对通知已送达";
    }));
    EXPECT_TRUE(a.credentials.entries().empty()); // the kept key went with the tombstone
    EXPECT_TRUE(b.engine->store().all().empty());
    EXPECT_TRUE(b.credentials.entries().empty());
    EXPECT_FALSE(b.engine->pairedPeer());
    ASSERT_FALSE(told.empty());
    // The owner of b learns of the unpairing through a last notification that carries no record.
    EXPECT_EQ(told.back(), std::nullopt);
    EXPECT_EQ(b.logs.named("nv.pair.revoke.recv").size(), 1u);
    b.engine->stop();
}
