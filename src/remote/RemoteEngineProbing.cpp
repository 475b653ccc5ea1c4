// Asking the paired computer for its quote state before a jump: the short-lived cache, the sealed
// state request and its answer, and one retry after a rescan of the local network.

#include "remote/RemoteEngine.h"
#include "remote/RemoteEnvelope.h"
#include "remote/RemoteText.h"

#include <algorithm>

namespace nerevo {

namespace {

using Rules = PeerProbeRules;

// The result is signed: 12.5 s against 10 s gives 2.5, and swapped arguments give -2.5, so the
// later point must come first.
double secondsBetween(RemoteEngine::TimePoint later, RemoteEngine::TimePoint earlier) {
    return std::chrono::duration<double>(later - earlier).count();
}

platform::Duration delayOf(double seconds) {
    return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
}

} // namespace

// Callers start at attempt 1; attempt 2 is reached only through the rescan set up in
// handleProbeTransportFailure. The completion can run before this returns, for example on a cache
// hit or with no pairing, or later from the response callback.
void RemoteEngine::probePeer(bool force, ProbeCompletion completion) {
    sendStateProbe(force, 1, std::move(completion));
}

// Returns the last outcome whatever its age and sends nothing, unlike freshCachedProbe. The peer
// comes from pairedPeer_, or from the first stored record while that is unset. No peer or no entry
// gives nullopt.
std::optional<RemotePeerProbe> RemoteEngine::cachedPeerProbe() {
    std::lock_guard lock(stateLock_);
    std::optional<std::string> peerId;
    if (pairedPeer_) {
        peerId = pairedPeer_->peerId;
    } else if (const auto records = store_.all(); !records.empty()) {
        peerId = records.front().peerId;
    }
    if (!peerId) {
        return std::nullopt;
    }
    const auto cached = probeCache_.find(*peerId);
    return cached == probeCache_.end() ? std::nullopt : std::optional(cached->second.first);
}

// Age is counted from the moment the outcome was cached. An entry exactly peerProbeCacheLifetime
// old is already stale; it is left in the map until cacheProbe overwrites it.
std::optional<RemotePeerProbe> RemoteEngine::freshCachedProbe(const std::string& peerId) const {
    const TimePoint now = clock_.now();
    std::lock_guard lock(stateLock_);
    const auto cached = probeCache_.find(peerId);
    if (cached == probeCache_.end() ||
        secondsBetween(now, cached->second.second) >= Rules::peerProbeCacheLifetime) {
        return std::nullopt;
    }
    return cached->second.first;
}

// Keeps one entry per peer, a pair of the outcome and its time. Failures are stored here too, so
// an unreachable peer is also answered from the cache while the entry is fresh.
void RemoteEngine::cacheProbe(const std::string& peerId, const RemotePeerProbe& probe) {
    const TimePoint now = clock_.now();
    std::lock_guard lock(stateLock_);
    probeCache_.insert_or_assign(peerId, std::pair(probe, now));
}

// Each early exit calls the completion itself and returns; past sendRequest that duty moves to the
// response callback. The completion is therefore moved only once, when the pending probe is built.
void RemoteEngine::sendStateProbe(bool force, int attempt, ProbeCompletion completion) {
    // The monotonic clock measures the elapsed time that is logged, so a change of the system time
    // can't distort it. Cache ages use clock_.now() instead.
    const auto startedAt = clock_.monotonicNow();
    const std::optional<std::string> requestId = RemoteCrypto::randomUUID();
    const auto records = store_.all();
    if (records.empty()) {
        completion(RemotePeerProbe::unreachable(RemoteReason::make(RemoteErrorCode::notPaired)));
        return;
    }
    const RemotePairRecord record = records.front();
    // Forcing skips only this cache read. The check for an unsupported state request below still
    // applies, and outcomes are still written to the cache.
    if (!force) {
        if (const auto cached = freshCachedProbe(record.peerId)) {
            completion(*cached);
            return;
        }
    }
    // A peer that discovery doesn't list leaves this false and is asked anyway; only a listed peer
    // that says it lacks the state request is skipped.
    bool stateUnsupported = false;
    {
        // The lock ends with this block because cacheProbe below takes stateLock_ itself.
        std::lock_guard lock(stateLock_);
        const auto seen = std::find_if(peers_.begin(), peers_.end(),
                                       [&](const Peer& peer) { return peer.id == record.peerId; });
        stateUnsupported = seen != peers_.end() && !seen->stateSupported;
    }
    if (stateUnsupported) {
        const auto probe = RemotePeerProbe::reachableQuoteUnknown();
        cacheProbe(record.peerId, probe);
        completion(probe);
        return;
    }
    const auto endpoint = resolveProbeEndpoint(record, attempt);
    if (!endpoint) {
        // This outcome isn't cached, so the next probe looks for an address again instead of
        // repeating the failure for the cache lifetime.
        completion(RemotePeerProbe::unreachable(RemoteReason::make(RemoteErrorCode::peerOffline)));
        return;
    }
    RemoteStateRequest request;
    request.id = requestId.value_or("");
    request.ts = nowMs();
    request.from = identity().device();
    request.to = RemoteDeviceRef{record.peerId};
    // Failures chain through here: no request id means no text, and no text means a cryptoFailure
    // result, so the single check on sealed covers all three steps.
    const auto text = requestId ? RemoteJson::encode(request) : std::nullopt;
    auto sealed = text ? sealEnvelope(bytesOf(*text), record, "req")
                       : RemoteCryptoResult<Bytes>(RemoteCryptoError::cryptoFailure);
    if (!sealed) {
        completion(RemotePeerProbe::reachableQuoteUnknown());
        return;
    }
    log("nv.remote.probe.send", {{"rid", request.id},
                                 {"peer", record.peerId},
                                 {"attempt", std::to_string(attempt)},
                                 {"endpoint", endpointText(*endpoint).value_or("-")}});
    // The record travels by value, so the answer is opened with the same key and checked against
    // the same peer the request was sealed for, even if the pairing changes while the request is
    // in flight.
    PendingProbe pending{request.id, attempt, record, *endpoint, startedAt, std::move(completion)};
    sendRequest(
        *endpoint, "POST", "/v1/state",
        {{"Content-Type", std::string(RemoteEnvelope::contentType)}}, std::move(sealed).value(),
        Rules::peerProbeTimeout,
        [weak = weak_from_this(), pending = std::move(pending)](RemoteHTTPClient::Result result) {
            // The callback holds the engine only weakly: a request in flight doesn't keep it
            // alive, and an answer that comes after its end is dropped.
            if (const auto self = weak.lock()) {
                self->handleStateResponse(pending, std::move(result));
            }
        });
}

std::optional<RemoteEndpoint> RemoteEngine::resolveProbeEndpoint(const RemotePairRecord& record,
                                                                 int attempt) {
    if (attempt < 2) {
        return resolveEndpoint(record.peerId);
    }
    // The retry after a rescan: where discovery now sees the peer, else the default port of the
    // host it was last seen on (it may have lost its old port).
    {
        std::lock_guard lock(stateLock_);
        for (const auto& peer : peers_) {
            if (peer.id == record.peerId) {
                // handleStateResponse erased this entry when the first attempt failed, so the
                // address discovery reports now is put back for later lookups.
                endpointCache_.insert_or_assign(peer.id, peer.endpoint);
                return peer.endpoint;
            }
        }
    }
    if (const auto stored = store_.recordForPeer(record.peerId); stored && stored->lastEndpoint) {
        if (auto endpoint = endpointFromText(*stored->lastEndpoint)) {
            // Only the port is replaced. A peer last seen on some host at port 50123 is tried on
            // that same host at defaultPort.
            endpoint->port = RemoteProtocol::defaultPort;
            return endpoint;
        }
    }
    return resolveEndpoint(record.peerId);
}

// An answer must pass two gates: it opens with the pairing's key for the recorded role, and its
// ids match this exchange. Failing either gives nullopt, and the caller isn't told which one.
std::optional<RemoteStateResponse>
RemoteEngine::openStateResponse(const PendingProbe& probe,
                                const RemoteHTTPClient::Response& answer) {
    const auto plaintext = openSealedAnswer(answer.body, probe.record.key, probe.record.role);
    if (!plaintext) {
        return std::nullopt;
    }
    auto response = RemoteJson::decode<RemoteStateResponse>(*plaintext);
    // An answer counts only for this exchange: from the peer, to this computer, for this request.
    if (!response || response->from.id != probe.record.peerId || response->to.id != identity().id ||
        response->id != probe.requestId) {
        return std::nullopt;
    }
    return response;
}

// A transport failure leaves the completion to handleProbeTransportFailure; an HTTP answer of any
// status ends the probe here, even when its body can't be opened.
void RemoteEngine::handleStateResponse(const PendingProbe& probe, RemoteHTTPClient::Result result) {
    const std::string elapsed = RemoteText::fixed(
        std::chrono::duration<double>(clock_.monotonicNow() - probe.startedAt).count(), 2);
    const std::string attempt = std::to_string(probe.attempt);
    const std::string& peerId = probe.record.peerId;
    const auto* answer = std::get_if<RemoteHTTPClient::Response>(&result);
    if (!answer) {
        log("nv.remote.probe.fail", {{"code", "transport"},
                                     {"rid", probe.requestId},
                                     {"elapsed_s", elapsed},
                                     {"attempt", attempt}});
        {
            std::lock_guard lock(stateLock_);
            // The address that just failed must go before the retry picks a new one.
            endpointCache_.erase(peerId);
        }
        // Rescans and their timers live on the main thread.
        main_.async([weak = weak_from_this(), probe] {
            if (const auto self = weak.lock()) {
                self->handleProbeTransportFailure(probe);
            }
        });
        return;
    }
    std::optional<RemoteStateResponse> response;
    std::optional<RemoteReason> reason;
    // With status 200 and a body that doesn't open, both response and reason stay empty, and the
    // mapping has to decide from the status alone.
    if (answer->status == 200) {
        response = openStateResponse(probe, *answer);
    } else {
        reason = reasonFromErrorBody(answer->body);
        if (RemoteStateProbeMapping::peerDroppedPairing(answer->status, reason)) {
            handlePeerDroppedPairing(probe.record);
        }
    }
    const RemotePeerProbe outcome =
        RemoteStateProbeMapping::probe(answer->status, response, reason);
    const std::string endpoint = endpointText(probe.endpoint).value_or("-");
    log("nv.remote.probe.ok", {{"rid", probe.requestId},
                               {"status", std::to_string(answer->status)},
                               {"elapsed_s", elapsed},
                               {"reachable", outcome.reachable ? "true" : "false"},
                               {"quote", std::string(toRaw(outcome.quote))},
                               {"attempt", attempt},
                               {"endpoint", endpoint}});
    // Only an answer the peer sealed proves it lives at the address tried: the owner of a
    // default port may be anyone, this very instance included.
    if (probe.attempt >= 2 && response && endpoint != "-" &&
        probe.record.lastEndpoint != endpoint && store_.updateLastEndpoint(peerId, endpoint)) {
        // Reached only after a second attempt whose sealed answer came from an address that
        // differs from the stored one. The record is read back so that pairedPeer_ carries the new
        // address as well.
        const auto fresh = store_.recordForPeer(peerId);
        {
            std::lock_guard lock(stateLock_);
            pairedPeer_ = fresh;
        }
        log("nv.remote.endpoint.update",
            {{"peer", peerId}, {"from", probe.record.lastEndpoint.value_or("-")}, {"to", endpoint}},
            "重试成功，已刷新对端地址");
    }
    // Cached before the completion runs, so a completion that asks cachedPeerProbe already finds
    // this outcome.
    cacheProbe(peerId, outcome);
    probe.completion(outcome);
}

// Runs on the main thread, since the rediscovery fields used here and below are read and written
// without stateLock_. Either a rescan takes over the completion, or the peer is reported
// unreachable at once.
void RemoteEngine::handleProbeTransportFailure(const PendingProbe& probe) {
    const TimePoint now = clock_.now();
    const std::optional<double> sinceLast =
        lastRediscoveryAt_ ? std::optional(secondsBetween(now, *lastRediscoveryAt_)) : std::nullopt;
    // The order matters: startPeerRediscovery has side effects and may run only once the rule has
    // allowed it. If a rescan is already under way it returns false, and this probe ends as
    // unreachable instead of waiting.
    if (Rules::shouldRediscoverPeer(probe.attempt, sinceLast) &&
        startPeerRediscovery(probe.record.peerId, probe.requestId,
                             [weak = weak_from_this(), completion = probe.completion](bool) {
                                 if (const auto self = weak.lock()) {
                                     // The flag from the rescan is ignored: attempt 2 is sent
                                     // whether the peer was found or the wait ran out, as
                                     // resolveProbeEndpoint can still fall back to the stored
                                     // host. Forcing keeps an older cached outcome from answering
                                     // in its place.
                                     self->sendStateProbe(true, 2, completion);
                                 }
                             })) {
        return;
    }
    const auto outcome =
        RemotePeerProbe::unreachable(RemoteReason::make(RemoteErrorCode::peerOffline));
    cacheProbe(probe.record.peerId, outcome);
    probe.completion(outcome);
}

// True means the continuation will be called by finishPeerRediscovery; false means it never will,
// so the caller must finish its own work.
bool RemoteEngine::startPeerRediscovery(const std::string& peerId, const std::string& requestId,
                                        std::function<void(bool)> continuation) {
    // The stored continuation doubles as the mark that a rescan is running, which limits rescans
    // to one at a time.
    if (rediscoveryCompletion_) {
        return false;
    }
    const TimePoint now = clock_.now();
    // This time outlives the rescan because handleProbeTransportFailure uses it to space rescans;
    // rediscoveryStartedAt_ is cleared at the end and only serves the logged wait.
    lastRediscoveryAt_ = now;
    rediscoveryStartedAt_ = now;
    rediscoveryPeerId_ = peerId;
    rediscoveryCompletion_ = std::move(continuation);
    // The timer bounds the wait: if the peer doesn't show up within rediscoveryWaitDelay, the
    // rescan ends with false and the retry still goes ahead.
    rediscoveryWaiter_ =
        main_.after(delayOf(Rules::rediscoveryWaitDelay), [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->finishPeerRediscovery(false);
            }
        });
    log("nv.remote.probe.retry",
        {{"code", "endpoint_stale"},
         {"rid", requestId},
         {"peer", peerId},
         {"wait_s", RemoteText::fixed(Rules::rediscoveryWaitDelay, 1)}},
        "对端地址可能过期，已重扫局域网");
    // Stopping reports an empty list first; only a list that holds the peer ends the wait.
    restartDiscovery();
    return true;
}

void RemoteEngine::finishPeerRediscovery(bool rediscovered) {
    if (!rediscoveryCompletion_) {
        return; // the other ending came first
    }
    // The fields are emptied before the continuation runs. A second ending then finds nothing to
    // do, and the continuation itself could start another rescan.
    auto continuation = std::exchange(rediscoveryCompletion_, nullptr);
    std::exchange(rediscoveryWaiter_, {}).cancel();
    const auto peerId = std::exchange(rediscoveryPeerId_, std::nullopt);
    const auto startedAt = std::exchange(rediscoveryStartedAt_, std::nullopt);
    const double waited = startedAt ? secondsBetween(clock_.now(), *startedAt) : 0.0;
    std::optional<std::string> endpoint;
    if (peerId) {
        if (const auto record = store_.recordForPeer(*peerId)) {
            endpoint = record->lastEndpoint;
        }
    }
    log("nv.remote.probe.retry.result",
        {{"code", rediscovered ? "rediscovered" : "rediscover_timeout"},
         {"peer", peerId.value_or("-")},
         {"endpoint", endpoint.value_or("-")},
         {"wait_s", RemoteText::fixed(waited, 2)}});
    continuation(rediscovered);
}

} // namespace nerevo
