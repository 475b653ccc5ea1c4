#pragma once

// The cross-device engine: it answers the protocol's HTTP routes and advertises this computer,
// browses for the others, carries out the jumps the paired computer hands over and hands jumps
// to it, each sealed with the pair key. One engine lives for the life of the process.
//
// Threads: the owner's calls and discovery on the main queue; the router and every request
// handler on the HTTP server's thread; each outgoing request's answer on its own client thread;
// incoming opens, one at a time, on the execution queue "dev.nerevo.remote.execute". Callbacks
// run on the thread that caused them. Work that outlives a call holds the engine weakly.

#include "core/LogLevel.h"
#include "platform/Clock.h"
#include "platform/CredentialStore.h"
#include "platform/DnsServiceDiscovery.h"
#include "platform/NetworkInterfaces.h"
#include "platform/Queues.h"
#include "remote/RemoteBytes.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemoteDiscovery.h"
#include "remote/RemoteEndpoint.h"
#include "remote/RemoteErrors.h"
#include "remote/RemoteHTTPClient.h"
#include "remote/RemoteHTTPServer.h"
#include "remote/RemoteMessages.h"
#include "remote/RemotePairStore.h"
#include "remote/RemotePairing.h"
#include "remote/RemotePairingMessages.h"
#include "remote/RemotePairingState.h"
#include "remote/RemoteRevokeStore.h"
#include "remote/RemoteStateProbeMapping.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nerevo {

// What the application reports after carrying out an incoming open or hint; the engine copies
// it unchanged into its answer.
struct RemoteOpenOutcome {
    bool ok = false;
    std::optional<std::string> effectiveAction{}; // "open" or "hint"
    std::optional<RemoteOpened> opened{};
    std::optional<RemoteReason> reason{};

    static RemoteOpenOutcome success(std::string effectiveAction, std::string app,
                                     std::string windowTitle);
    static RemoteOpenOutcome failure(std::string_view code, bool retryable);
    bool operator==(const RemoteOpenOutcome&) const = default;
};

// The engine's time rules in one place.
struct RemoteEngineTimes {
    // How far a request's or an answer's `ts` may be from now, in milliseconds.
    static constexpr std::int64_t clockSkewMs = 300000;
    static constexpr double completedResponseTTL = RemoteProtocol::completedResponseTTL;
    static constexpr double sameStockWindow = RemoteProtocol::sameStockWindow;
    static constexpr double sendOpenDefaultTimeout = 10.0;
    static constexpr double pairingTTL = RemoteProtocol::pairingTTL;
    // Stored unpair notices: retried this often while any is left, each at most once per
    // spacing, with this HTTP time-out.
    static constexpr double revokeRetryInterval = 30.0;
    static constexpr double revokeAttemptSpacing = 5.0;
    static constexpr double revokeTimeout = 3.0;
    // Pairing: how far a hello's or a challenge's `ts` may be from now, in milliseconds; the
    // responder's waits for its user and for the finish; the initiator's status poll.
    static constexpr std::int64_t pairingClockSkewMs = 60000;
    static constexpr double approvalTimeout = 60.0;
    static constexpr double finishTimeout = 30.0;
    static constexpr double lockoutDuration = 300.0;
    static constexpr int lockoutFailures = 3;
    static constexpr double pollInterval = 0.5;
    static constexpr int lastPollAttempt = 119; // 120 queries
};

// What the engine runs on. Everything referenced must outlive the engine.
struct RemoteEngineServices {
    platform::MainQueue& main;
    platform::CredentialStore& credentials;
    // Advertises the server and browses for peers.
    platform::DnsServiceDiscovery& dnssd;
    const platform::Clock& clock = platform::systemClock();
    std::shared_ptr<const RemoteHTTPClient> client = std::make_shared<RemoteHTTPClient>();
    const platform::NetworkInterfaces& interfaces = platform::systemNetworkInterfaces();
    // The stores' folder; none: RemoteRecordDirectory::url().
    std::optional<std::filesystem::path> storeDirectory{};
    RemoteStoreLog storeLog = sharedRemoteStoreLog();
    // Where incoming opens run; none: a serial queue "dev.nerevo.remote.execute" of its own.
    std::unique_ptr<platform::SerialQueue> executionQueue{};
    RemoteHTTPServerLimits serverLimits{};
    // The shared log the pairing-state changes go to; none: NerevoLog.
    std::function<void(const LogRecord&)> sharedLog{};
    // Pairing codes, nonces and session ids; none: RemoteCrypto::randomBytes.
    RemoteCrypto::RandomSource random{};
};

// The log fields of a refused open request: never the code itself, only its market and length.
namespace RemoteRejectLog {
LogFields fields(std::string_view market, std::size_t codeLength, std::string_view requestId);
// "cn", "hk" and "us" as they are, "empty" for the empty text, "other" for anything else.
std::string_view marketLabel(std::string_view market);
} // namespace RemoteRejectLog

class RemoteEngine : public std::enable_shared_from_this<RemoteEngine> {
public:
    using PairingState = RemotePairingState;
    using Times = RemoteEngineTimes;
    using Reply = RemoteHTTPServer::Reply;
    using Peer = RemoteDiscovery::Peer;
    using TimePoint = std::chrono::system_clock::time_point;

    enum class RemoteUnpairResult { delivered, unconfirmed, unreachable };
    enum class PairingArbitration { none, keepInitiator, yieldToPeer };

    // One jump handed to the paired computer.
    struct SendOpen {
        std::string code{};
        std::string market{}; // a wire market: "cn", "hk" or "us"
        std::string name{};
        RemoteAction action = RemoteAction::open;
        double timeout = Times::sendOpenDefaultTimeout;
        std::optional<std::string> requestId{}; // none: a new lower-case UUID
        std::optional<std::int64_t> ts{};       // none: now, in milliseconds since 1970
    };
    // The peer's answer (whatever its `ok` says), or why there is none that can be used.
    using SendOpenResult = std::variant<RemoteOpenResponse, RemoteReason>;
    using SendOpenCompletion = std::function<void(SendOpenResult)>;
    using ProbeCompletion = std::function<void(RemotePeerProbe)>;
    using UnpairCompletion = std::function<void(RemoteUnpairResult)>;
    // Nothing: the challenge was accepted and the approval poll runs; else why the attempt ended.
    using StartPairingCompletion = std::function<void(std::optional<RemoteReason> failure)>;
    // The stored pair record, or why the finish did not store one.
    using FinishResult = std::variant<RemotePairRecord, RemoteReason>;
    using FinishCompletion = std::function<void(FinishResult)>;
    // The computer at a typed address, as discovery would have reported it.
    using ManualProbeResult = std::variant<Peer, RemoteReason>;
    using ManualProbeCompletion = std::function<void(ManualProbeResult)>;

    static constexpr std::string_view yieldNotice = "另一台电脑也在发起，已自动转为等待对方确认。";

    static constexpr std::string_view executionQueueLabel = "dev.nerevo.remote.execute";
    static constexpr std::string_view exclusiveUseProblem =
        "启动失败：另一个禾鸢进程正在使用这份配对记录";

    // Creates the engine; nothing is started or read from disk. The engine is torn down on the
    // main thread (the HTTP server first): when the last reference goes elsewhere, the teardown
    // is posted to the main queue.
    static std::shared_ptr<RemoteEngine> create(RemoteIdentity identity, std::string instanceSuffix,
                                                RemoteEngineServices services);

    // Installed by the application right after creation, before start.
    std::function<void(const PairingState&)> onPairingState;
    std::function<void(const std::vector<Peer>&)> onPeersChange;
    std::function<void(const std::optional<RemotePairRecord>&)> onPairedPeerChange;
    std::function<void(const std::string&)> onDiscoveryError;
    std::function<void(const LogRecord&)> onLog;
    // Carries out an accepted open or hint, on the execution queue; may block it meanwhile.
    std::function<RemoteOpenOutcome(const RemoteOpenRequest&)> executeOpen;
    // The local quote application's state, asked on the server's thread.
    std::function<std::optional<RemoteQuoteState>()> stateProvider;
    // The peer address the user typed; asked on the sending thread.
    std::function<std::string()> manualEndpointProvider;
    // Published as TXT "r"; the application sets it once, before start.
    std::uint32_t bonjourRevision = 1;
    double pairingTTL = Times::pairingTTL;
    // Seconds between the retries of stored unpair notices.
    double revokeRetryInterval = Times::revokeRetryInterval;

    // Lifecycle, on the main thread. Once stop returns, the server's thread calls none of the
    // owner's handlers any more (it waits for one such call in progress).
    void start(std::optional<std::uint16_t> port = std::nullopt);
    void stop();
    // The end of the engine's work, on the main thread, before its owner lets it go: it stops,
    // the answers of outgoing requests still to come are dropped (their completions released
    // here, never run) and so are the opens waiting on the execution queue, and it waits for an
    // answer being handled and an open under way. Afterwards no other thread calls the owner's
    // handlers or holds the engine; requests asked for later are dropped unsent.
    void shutdown();
    void updateIdentity(RemoteIdentity identity);
    // While running, a fresh scan of the local network.
    void restartDiscovery();
    // Why discovery cannot find anyone (its error text), until it is started again.
    std::optional<std::string> discoveryProblem() const;

    // The router, on the server's thread: every parsed request once.
    void handleRequest(RemoteHTTPRequest request, Reply reply);
    RemoteTXT bonjourTXT() const;
    // The only way the pairing state changes; logs a change of name and always tells
    // onPairingState.
    void setPairingState(PairingState state);
    // This computer's addresses that a peer may come in from (the server's local-peer rule),
    // with the listening port, for manual pairing; "—" without any.
    std::string localEndpointText() const;
    // Stores (or, blank, clears) the typed address of the pair record.
    bool setManualEndpoint(std::string_view text);
    // Discovery's change handler, on the main thread.
    void peersDidChange(const std::vector<Peer>& peers);

    // "host:port", "[v6]:port" or "v6:port" (split at the last colon); surrounding blanks are
    // trimmed, line breaks are not.
    static std::optional<RemoteEndpoint> endpointFromText(std::string_view text);
    static std::optional<std::string> endpointText(const RemoteEndpoint& endpoint);
    // The smaller id (in lower case) keeps the initiator role when both sides initiate.
    static PairingArbitration arbitration(std::string_view localId, std::string_view peerId,
                                          bool enabled, bool peerArbitrates, bool localInitiating);
    // "禾鸢 · <name> · <first 8 characters of the id>".
    static std::string serviceName(const RemoteIdentity& identity);

    // Serving sealed requests, on the server's thread.
    void handleOpenRequest(RemoteHTTPRequest request, Reply reply);
    void handleStateRequest(RemoteHTTPRequest request, Reply reply);
    // The envelope JSON of a message sealed for the record's peer at the next send position.
    RemoteCryptoResult<Bytes> sealEnvelope(ByteView plaintext, const RemotePairRecord& record,
                                           std::string_view type);
    RemoteOpenResponse makeOpenResponse(const RemoteOpenRequest& request,
                                        const RemoteOpenOutcome& outcome) const;

    // Sending. The completion runs at most once: synchronously for failures found before
    // anything is sent, else on the request's client thread; never after the engine is gone.
    void sendOpen(SendOpen arguments, SendOpenCompletion completion);
    std::optional<RemoteEndpoint> resolveEndpoint(const std::string& peerId);
    // The local unpairing once the peer answers that it no longer knows the pairing of the
    // record (as it was when the request left); a newer pairing with the peer stays.
    void handlePeerDroppedPairing(const RemotePairRecord& record);
    // Drops every pairing handshake in progress (not the pairing state).
    void clearPairingSessions();
    // The peer's code and retryable flag with this side's text for the code; "E_INTERNAL" for a
    // body that is not an error body.
    static RemoteReason reasonFromErrorBody(ByteView body);
    // The peer's own text of an error body, made safe for a log line; empty when there is none.
    static std::string peerMessageForLog(ByteView body);
    // At most 200 bytes of whole characters, control characters escaped as \u00XX.
    static std::string logSafe(std::string_view text);

    // Probing the paired computer's state before a jump. The completion runs at most once:
    // synchronously when the answer is known without asking, on the request's client thread
    // for an answer, on the main thread after a failed attempt; never after the engine is gone.
    void probePeer(bool force, ProbeCompletion completion);
    // The last probe of the paired peer at any age, without any network work.
    std::optional<RemotePeerProbe> cachedPeerProbe();
    // One attempt (1, or 2 for the retry after a rescan).
    void sendStateProbe(bool force, int attempt, ProbeCompletion completion);
    std::optional<RemotePeerProbe> freshCachedProbe(const std::string& peerId) const;
    std::optional<RemoteEndpoint> resolveProbeEndpoint(const RemotePairRecord& record, int attempt);
    // Ends a rescan (the first of the peer showing up and the time-out); on the main thread.
    void finishPeerRediscovery(bool rediscovered);

    // Unpairing, on the main thread: the local pairing goes at once, the peer is told with a
    // sealed notice kept and retried until it is acknowledged, refused or too old. The
    // completion runs exactly once.
    void unpair(UnpairCompletion completion = {});
    // Posts the peer's stored notice.
    void deliverRevoke(const std::string& peerId, Bytes envelope, UnpairCompletion completion);
    std::optional<RemoteEndpoint> revokeEndpoint(const RemoteRevokeTombstone& tombstone);
    void scheduleRevokeRetry();
    void stopRevokeTimerIfIdle();
    // Sends every stored notice that is due; nothing while a pairing handshake runs.
    void resumePendingRevokes();
    // A handshake in progress: a pending approval, an initiator handshake, or a code window
    // that has a session or was approved.
    bool isPairingBusy() const;
    // A notice from the paired computer, on the server's thread.
    void handleRevokeRequest(RemoteHTTPRequest request, Reply reply);

    // The pairing code window, on the main thread: opens one with a fresh code (or keeps the one
    // whose handshake is under way) and gives the current code; nothing while not running or
    // paired. The pairing timer renews an unused code and ends a handshake that hangs.
    std::optional<std::string> openCodeWindow(std::optional<std::string> code = std::nullopt);
    void armPairingTimer(double seconds);
    void pairingTimerFired();
    // Ends any pairing in progress in either role; the state becomes idle.
    void cancelPairing();
    // The open code window's code and expiry, whatever the pairing state shows meanwhile (a
    // failed attempt of this side's own leaves the window open).
    std::optional<PairingState::ResponderCode> openCode() const;

    // The responder, on the server's thread: a hello answered with a challenge, the initiator's
    // status polls and its finish.
    void handlePairHello(RemoteHTTPRequest request, Reply reply);
    void handlePairStatus(RemoteHTTPRequest request, Reply reply);
    void handlePairFinish(RemoteHTTPRequest request, Reply reply);
    // The local user's answer to the waiting request, on the main thread; nothing without one.
    void approvePendingPairing();
    void rejectPendingPairing();
    // The responder's timer bodies, on the main queue.
    void approvalTimedOut();
    void finishTimedOut();

    // The initiator: sends the hello to the peer with the code its screen shows ("" pairs
    // without a code). The completion runs once: synchronously for a refusal before anything is
    // sent, else on the answer's client thread; never when the attempt was superseded or
    // cancelled first, or the engine is gone.
    void startPairing(Peer peer, std::string code, StartPairingCompletion completion);
    // Gives up the initiator's attempt (the responder's request, when one waits, stays).
    void failInitiator(const RemoteReason& reason);
    // One status query of the accepted handshake; the poll goes on by itself.
    void pollPairStatus(std::string session, Peer peer, int attempt);
    // The finish of the accepted handshake and the stored record.
    void sendFinish(FinishCompletion completion);
    // Asks a typed address who is there (GET /v1/info). The completion runs exactly once:
    // synchronously for text that is not an address, else on the client's thread.
    void probeManualEndpoint(std::string text, ManualProbeCompletion completion);
    // A one-line notice for the pairing window (why this side turned responder), or nothing.
    std::optional<std::string> pairingNotice() const;

    bool isRunning() const;
    std::optional<std::uint16_t> listenPort() const;
    RemoteIdentity identity() const;
    std::vector<Peer> peers() const;
    std::optional<RemotePairRecord> pairedPeer() const;
    PairingState pairingState() const;
    const std::string& instanceSuffix() const { return instanceSuffix_; }
    RemotePairStore& store() { return store_; }
    RemoteRevokeStore& revokeStore() { return revokeStore_; }

private:
    // Tests set up the handshake state that the rules about pairings in progress look at.
    friend struct RemoteEngineTestAccess;

    struct Deleter {
        void operator()(RemoteEngine* engine) const;
    };

    // A finished open answer kept for repeats.
    struct CachedResponse {
        std::string hash{};
        RemoteOpenResponse response{};
        TimePoint at{};
    };
    // A request that waits for an identical or same-stock one that is executing.
    struct Waiter {
        std::function<void(const RemoteOpenResponse&)> respond;
        std::optional<std::string> dedupeOf{};
    };
    // The pairing code window of the responder.
    struct ResponderWindow {
        std::string code{};
        TimePoint expiresAt{};
        std::optional<std::string> session{};
        std::optional<RemotePairHello> hello{};
        std::optional<RemotePairChallenge> challenge{};
        std::optional<RemotePairing::Secrets> secrets{};
        std::optional<RemoteDevice> peer{};
        int failures = 0;
        std::optional<TimePoint> lockedUntil{};
        bool approved = false;
        bool rejected = false;
        // The last answer to the session's status polls (approved, rejected): each query is
        // logged in detail, a changed answer at info.
        std::optional<std::pair<bool, bool>> toldStatus{};

        // Ready for a new handshake; the code, its expiry and a lockout stay.
        void clearHandshake() {
            session.reset();
            hello.reset();
            challenge.reset();
            secrets.reset();
            peer.reset();
            failures = 0;
            approved = false;
            rejected = false;
            toldStatus.reset();
        }
    };
    // The hello this side has sent and not settled.
    struct OutgoingPairing {
        std::string session{};
        std::string peerId{};
        std::string peerName{};
    };
    // The initiator's accepted handshake.
    struct InitiatorPending {
        Peer peer{};
        RemotePairHello hello{};
        RemotePairChallenge challenge{};
        RemotePairing::Secrets secrets{};
    };
    // An incoming pairing request waiting for the local user.
    struct PendingApproval {
        RemotePairHello hello{};
        RemotePairChallenge challenge{};
        RemotePairing::Secrets secrets{};
    };
    // A refusal of a sealed request before it is accepted.
    struct Refusal {
        int status = 0;
        std::string code{};
        std::optional<std::string> id{};
        bool versions = false; // the body carries current and minSupported
        // What the reject log may say of the request (empty before it was decoded).
        std::string market{};
        std::size_t codeLength = 0;
    };
    // A request that is executing, and those waiting for its answer.
    struct InFlight {
        std::string hash{};
        std::vector<Waiter> waiters{};
    };
    template <class Inner>
    struct Opened {
        RemotePairRecord record;
        Inner request;
    };

    RemoteEngine(RemoteIdentity identity, std::string instanceSuffix,
                 RemoteEngineServices services);
    ~RemoteEngine();

    void startDiscovery();
    // endpointFromText without the trimming.
    static std::optional<RemoteEndpoint> parseEndpoint(std::string_view text);
    void log(std::string_view event, LogFields fields,
             std::optional<std::string> message = std::nullopt) const;
    void log(LogLevel level, std::string_view event, LogFields fields,
             std::optional<std::string> message = std::nullopt) const;

    // Serving.
    template <class Inner>
    std::variant<Refusal, Opened<Inner>> openSealedRequest(const RemoteHTTPRequest& request);
    void refuse(const Refusal& refusal, const Reply& reply, bool logRejects) const;
    void executeDeduplicated(RemoteOpenRequest request, RemotePairRecord record, Reply reply);
    void performOpen(const RemoteOpenRequest& request, const RemotePairRecord& record,
                     const std::string& requestKey, const std::string& hash, const Reply& reply);
    Waiter makeWaiter(std::string dedupeOf, RemotePairRecord record, Reply reply);
    void replySealed(const Reply& reply, const RemotePairRecord& record,
                     const RemoteOpenResponse& response);
    static void replyError(const Reply& reply, int status, std::string_view code,
                           std::optional<std::string> id, bool versions = false);

    // Sending.
    struct PendingSend {
        std::string requestId;
        RemotePairRecord record; // as it was when the request left
        std::chrono::steady_clock::time_point startedAt;
        SendOpenCompletion completion;
    };
    void handleOpenResponse(const PendingSend& send, RemoteHTTPClient::Result result);
    SendOpenResult openResponse(const PendingSend& send,
                                const RemoteHTTPClient::Response& response);
    // The plaintext of the peer's sealed answer to a message sent under the key (base64url) in
    // this side's role: the envelope's kid is the key's and it opens as the peer's "resp".
    static std::optional<Bytes> openSealedAnswer(ByteView body, std::string_view key,
                                                 RemoteRole role);

    // Probing.
    struct PendingProbe {
        std::string requestId;
        int attempt = 1;
        RemotePairRecord record; // as it was when the request left
        RemoteEndpoint endpoint;
        std::chrono::steady_clock::time_point startedAt;
        ProbeCompletion completion;
    };
    void handleStateResponse(const PendingProbe& probe, RemoteHTTPClient::Result result);
    std::optional<RemoteStateResponse> openStateResponse(const PendingProbe& probe,
                                                         const RemoteHTTPClient::Response& answer);
    void handleProbeTransportFailure(const PendingProbe& probe);
    bool startPeerRediscovery(const std::string& peerId, const std::string& requestId,
                              std::function<void(bool)> continuation);
    void cacheProbe(const std::string& peerId, const RemotePeerProbe& probe);

    // Unpairing.
    struct PendingRevoke {
        RemoteRevokeTombstone tombstone;
        bool stored = true; // false: one delivery from memory, never retried
        UnpairCompletion completion;
    };
    void deliver(PendingRevoke revoke, Bytes envelope);
    void handleRevokeResponse(const PendingRevoke& revoke, RemoteHTTPClient::Result result);
    // Counts a failed attempt and arms the retry timer (stored notices only).
    void retryRevokeLater(const PendingRevoke& revoke);
    // The local end of a pairing, whoever ended it: record, cached endpoint, handshakes, state
    // and TXT record (the caller logs and tells onPairedPeerChange).
    void removePairingLocally(const std::string& peerId);

    // Pairing.
    struct PendingHello {
        Peer peer;
        std::string code; // "" without a code; only ever in memory
        RemotePairHello hello;
        RemoteCrypto::EphemeralKey key;
        StartPairingCompletion completion;
    };
    void handleHelloResponse(const PendingHello& pending, RemoteHTTPClient::Result result);
    bool validateChallenge(const RemotePairChallenge& challenge,
                           const RemotePairHello& hello) const;
    void handlePairStatusResponse(const std::string& session, const Peer& peer, int attempt,
                                  RemoteHTTPClient::Result result);
    void pollAgain(std::string session, Peer peer, int attempt);
    void handleFinishResponse(const InitiatorPending& pending, const FinishCompletion& completion,
                              RemoteHTTPClient::Result result);
    void handleManualInfoResponse(const RemoteEndpoint& endpoint,
                                  const ManualProbeCompletion& completion,
                                  RemoteHTTPClient::Result result);
    // Cancels the timer in the field and schedules the body on the main queue in its place.
    void armTimer(platform::CancelToken RemoteEngine::*timer, double seconds,
                  void (RemoteEngine::*body)());
    // Back to showing the open window's code (after a refusal or a time-out), with the pairing
    // timer armed for the rest of its life; idle without a window.
    void showKeptCode();
    // "nv.pair.fail" on the shared log, then the failed state with the code's text.
    void failPairing(const RemoteReason& reason, bool withRetryable);
    void writeSharedLog(LogLevel level, std::string_view event, LogFields fields,
                        std::optional<std::string> message = std::nullopt) const;
    // Clears every handshake in progress and its timers; true when a code window was open.
    bool dropPairingSessions();
    // "连接超时", "对端的回答无法读取" or the connection error's text.
    static std::string transportFailureText(const RemoteHTTPClient::Result& result);

    // One request to a peer through the client; its completion runs on the client's thread
    // unless the engine has shut down by then.
    void sendRequest(const RemoteEndpoint& endpoint, std::string method, std::string path,
                     RemoteHTTPHeaders headers, Bytes body, double timeoutSeconds,
                     RemoteHTTPClient::Completion completion);
    // What shutdown() closes: the completions of requests in flight, and a count of the work
    // running on other threads (an answer being handled, an open under way).
    struct WorkGate {
        std::mutex mutex;
        std::condition_variable idle;
        bool closed = false;
        int running = 0;
        std::uint64_t lastId = 0;
        std::map<std::uint64_t, RemoteHTTPClient::Completion> waiting;

        // Work that may begin runs between enter() (false once closed) and leave().
        bool enter() {
            std::lock_guard lock(mutex);
            if (closed) {
                return false;
            }
            ++running;
            return true;
        }
        void leave() {
            std::lock_guard lock(mutex);
            if (--running == 0) {
                idle.notify_all();
            }
        }
        // The completion of a request in flight, taken out to run; none once dropped.
        RemoteHTTPClient::Completion take(std::uint64_t id) {
            std::lock_guard lock(mutex);
            const auto found = waiting.find(id);
            if (found == waiting.end()) {
                return {};
            }
            RemoteHTTPClient::Completion completion = std::move(found->second);
            waiting.erase(found);
            if (completion) {
                ++running; // left by the caller once it has run
            }
            return completion;
        }
    };

    std::int64_t nowMs() const;
    double nowSeconds() const;
    bool withinClockSkew(std::int64_t ts, std::int64_t limitMs = Times::clockSkewMs) const;

    platform::MainQueue& main_;
    const platform::Clock& clock_;
    const std::shared_ptr<const RemoteHTTPClient> client_;
    const platform::NetworkInterfaces& interfaces_;
    const std::function<void(const LogRecord&)> sharedLog_;
    const RemoteCrypto::RandomSource random_;
    const std::string instanceSuffix_;
    RemotePairStore store_;
    RemoteRevokeStore revokeStore_;
    const std::shared_ptr<WorkGate> work_;
    std::unique_ptr<platform::SerialQueue> executionQueue_;
    std::unique_ptr<RemoteDiscovery> discovery_;
    // Last, so that it goes first: nothing its handlers use may go before it.
    std::unique_ptr<RemoteHTTPServer> server_;

    // The engine's one lock, held only for the reads and writes of the fields below; the stores
    // lock themselves and are taken after it.
    mutable std::mutex stateLock_;
    RemoteIdentity identity_;
    std::vector<Peer> peers_;
    std::optional<RemotePairRecord> pairedPeer_;
    PairingState pairingState_;
    std::optional<std::uint16_t> listenPort_;
    bool isRunning_ = false;
    std::map<std::string, RemoteEndpoint> endpointCache_;
    std::optional<std::string> discoveryProblem_;
    std::optional<ResponderWindow> responderWindow_;
    std::optional<InitiatorPending> initiatorPending_;
    // The last status answer the initiator's poll heard (approved, rejected), for its log.
    std::optional<std::pair<bool, bool>> heardStatus_;
    std::optional<OutgoingPairing> outgoingPairing_;
    std::optional<PendingApproval> pendingApproval_;
    std::optional<std::string> pairingNotice_;
    bool arbitrationEnabled_ = true;
    platform::CancelToken pairingTimer_;
    platform::CancelToken approvalTimer_;
    platform::CancelToken finishTimer_;
    platform::CancelToken revokeTimer_;
    std::map<std::string, CachedResponse> completed_;
    std::map<std::string, InFlight> inFlight_;
    std::map<std::string, std::pair<std::string, TimePoint>> stockRecent_;
    std::map<std::string, std::pair<RemotePeerProbe, TimePoint>> probeCache_;

    // Main thread only.
    std::optional<std::string> rediscoveryPeerId_;
    std::optional<TimePoint> rediscoveryStartedAt_;
    platform::CancelToken rediscoveryWaiter_;
    std::function<void(bool)> rediscoveryCompletion_;
    std::optional<TimePoint> lastRediscoveryAt_;
};

} // namespace nerevo
